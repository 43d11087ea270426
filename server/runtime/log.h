#pragma once
// The two log channels. `server_log()` carries the HTTP server's own lines and
// the game server's warnings (the control panel shows it); `game_log()` is the
// logger "ploverly.game" that writes the game log file once it is set up.
// Neither ever throws into its caller: spdlog swallows sink errors.
#include <memory>

#include <spdlog/spdlog.h>

namespace ploverly {

std::shared_ptr<spdlog::logger> server_log();
std::shared_ptr<spdlog::logger> game_log();

}  // namespace ploverly
