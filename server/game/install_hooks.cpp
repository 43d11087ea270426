#include "server/game/install_hooks.h"

#include <atomic>

#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/game/catchup.h"
#include "server/game/sequence.h"

namespace ploverly {

namespace {

// A host command whose part of the game is not built yet: it does nothing,
// and the game log says so once rather than leaving the host guessing.
GameHooks::Fn<> not_available_yet(const char* what) {
  auto said = std::make_shared<std::atomic<bool>>(false);
  return [what, said](const RoomPtr& room) -> runtime::awaitable<void> {
    if (!said->exchange(true))
      game_warn("room {}: {} is not available yet in this version", room ? room->code : "?", what);
    co_return;
  };
}

}  // namespace

void install_game_hooks() {
  auto& hooks = game_hooks();
  hooks.resync_host = [](const RoomPtr& room) { return resync_host(room); };
  hooks.start_game = [](const RoomPtr& room) { return start_game(room); };
  hooks.next_question = [](const RoomPtr& room) { return next_question(room); };
  hooks.pause_game = not_available_yet("pausing the game");
  hooks.resume_game = not_available_yet("resuming the game");
  hooks.restart = not_available_yet("restarting the game");
}

}  // namespace ploverly
