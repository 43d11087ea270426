#include "server/game/install_hooks.h"

#include "server/core/game_hooks.h"
#include "server/game/catchup.h"

namespace ploverly {

void install_game_hooks() {
  auto& hooks = game_hooks();
  hooks.resync_host = [](const RoomPtr& room) { return resync_host(room); };
}

}  // namespace ploverly
