/*
 * Drops a game in progress and returns the room to the lobby, logging the step first, while the
 * game still holds it, then telling the host and pushing the lobby.
 */
#include "server/game/halt.h"

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/lobby.h"
#include "server/game/room_lifecycle.h"
#include "server/runtime/task.h"

namespace ploverly {

void halt_game(const RoomPtr& room, const std::string& reason) {
  if (!room) return;
  if (between_games(room->state)) {
    drop_game(*room);
    return;
  }
  game_warn("room {}: GAME HALTED ({}) at step {}/{}", room->code, reason, room->game->step,
            room->game->plan.size());
  room->gen += 1;
  runtime::cancel_and_clear(room->start_task);
  drop_game(*room);
  room->state = "lobby";
  // A failed message must not stop the lobby push.
  try {
    to_host(*room, Json{{"type", "aborted"}, {"reason", reason}});
  } catch (...) {
  }
  try {
    push_lobby(room);
  } catch (...) {
  }
}

}  // namespace ploverly
