#include "server/game/room_lifecycle.h"

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/rooms.h"

namespace ploverly {

void cancel_game_tasks(Room& room) {
  // The pending hold too: it only compares the room's state, so one left
  // over from a game that was replaced would close the new game's question.
  for (Task* t : {&room.game->timer_task, &room.game->reveal_task, &room.game->potato.fuse_task,
                  &room.game->potato.hold_task, &room.game->potato.watch_task, &room.game->hold_task})
    runtime::cancel_and_clear(*t);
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
