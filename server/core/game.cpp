#include "server/core/game.h"

#include <algorithm>

namespace ploverly {

Task Game::spawn(runtime::awaitable<void> work, std::string name) {
  // A dropped game starts nothing: whatever asks is a straggler of it.
  if (dropped) return Task();
  // Finished tasks are let go as new ones come, so a long game keeps only
  // the handful that can still be running.
  std::erase_if(tasks_, [](const Task& t) { return t.done(); });
  // The work may run at once, up to its first wait, and end this very game
  // on the way (a game over, a restart): keep it alive until we are back.
  const std::shared_ptr<Game> self = shared_from_this();
  Task t = runtime::spawn(std::move(work), std::move(name));
  if (dropped)
    t.cancel();  // the game ended before its own task was counted
  else if (t)
    tasks_.push_back(t);
  return t;
}

void Game::cancel_tasks() {
  // Cancelling can run other code of the game; work from a copy.
  const std::vector<Task> all = std::move(tasks_);
  tasks_.clear();
  for (auto t : all) runtime::cancel_and_clear(t);
  for (Task* t : {&timer_task, &reveal_task, &hold_task, &potato.fuse_task, &potato.hold_task,
                  &potato.watch_task})
    runtime::cancel_and_clear(*t);
}

std::size_t Game::live_tasks() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done(); }));
}

}  // namespace ploverly
