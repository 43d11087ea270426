#include "server/game/room_lifecycle.h"

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/rooms.h"
#include "server/game/holding.h"

namespace ploverly {

void cancel_game_tasks(Room& room) { room.game->cancel_tasks(); }

void drop_game(Room& room) {
  // The notice comes down with the game it was put up for.
  clear_hold(room);
  GamePtr old = std::move(room.game);
  room.game = std::make_shared<Game>();
  old->dropped = true;
  // Whatever of it wakes before then finds a game the room no longer plays.
  old->cancel_tasks_soon();
  // A pause goes with its game; the screens showing it are told.
  if (old->paused) {
    const Json m{{"type", "resumed"}};
    to_host(room, m);
    to_all_players(room, m);
  }
}

void close_room(const RoomPtr& room) {
  if (!room) return;
  qnlog::event("room.closed", {{"room", room->code},
                               {"state", room->state},
                               {"players", connected_players(*room).size()}});
  // Every game task, not only the question clock and the reveal wait: a
  // room that is gone has no round left to run.
  cancel_game_tasks(*room);
  runtime::cancel_and_clear(room->host_gone_task);
  const Json bye{{"type", "host_left"}};
  auto text = frame(bye);
  for (const auto& p : connected_players(*room)) _safe_send(p->ws, text);
  // Only this very room leaves the registry, never a newer one under its code.
  if (ROOMS().is_registered(*room)) ROOMS().remove(room->code);
}

}  // namespace ploverly
