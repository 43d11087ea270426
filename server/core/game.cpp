#include "server/core/game.h"

#include <algorithm>

#include "server/core/room.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"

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

void Game::cancel_tasks_soon() {
  if (!runtime::current_loop()) {
    cancel_tasks();
    return;
  }
  runtime::spawn(
      [](std::shared_ptr<Game> g) -> runtime::awaitable<void> {
        co_await runtime::yield();
        g->cancel_tasks();
      }(shared_from_this()),
      "end of a game's tasks");
}

std::size_t Game::live_tasks() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done(); }));
}

// Below this many, every move counts the room again: cheap at the end of a
// phase, and it catches a player who went quiet without telling anyone.
constexpr std::size_t RECOUNT_AT = 2;

void MoveCount::open(const Room& room) {
  moved_.clear();
  counted_ = 0;
  waiting_ = count_answering(room);
}

bool MoveCount::note(const Room& room, const Player& player) {
  if (!moved_.insert(player.pid).second) return false;
  if (counts_as_answering(room, player)) {
    ++counted_;
    if (waiting_ > 0) --waiting_;
  }
  return true;
}

bool MoveCount::everyone(const Room& room) {
  if (waiting_ > RECOUNT_AT) return false;
  return recount(room);
}

bool MoveCount::recount(const Room& room) {
  std::size_t n = 0, moved = 0;
  const double now = runtime::wall();
  for (const auto& p : room.players) {
    if (!counts_as_answering(room, *p, now)) continue;
    if (moved_.count(p->pid))
      ++moved;
    else
      ++n;
  }
  waiting_ = n;
  counted_ = moved;
  return n == 0;
}

}  // namespace ploverly
