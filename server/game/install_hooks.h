#pragma once

namespace ploverly {

/// Plug the game flow's handlers into the connections' dispatch (see
/// server/core/game_hooks.h). Called once when the application is created.
void install_game_hooks();

}  // namespace ploverly
