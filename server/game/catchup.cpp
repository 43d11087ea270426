#include "server/game/catchup.h"

#include "server/core/delivery.h"
#include "server/core/lobby.h"

namespace ploverly {

runtime::awaitable<void> resync_host(const RoomPtr& room) {
  if (!room) co_return;
  const bool mid_game = !between_games(room->state);
  push_lobby(room, /*resume=*/mid_game, /*host_only=*/mid_game);
  if (room->state == "lobby") co_return;
  if (room->state == "over") {
    if (room->last_over.is_object()) to_host(*room, room->last_over);
    co_return;
  }
  to_host(*room, Json{{"type", "host_resumed"}});
}

}  // namespace ploverly
