#pragma once
// Creating the game server's HTTP application, once per process: the
// folders, the content folder, the quiz packs, themes and game log, then
// every route, the start-up hook and the WebSocket endpoints.
#include <memory>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::net {

/// Every HTTP response gets these, replacing any value already there.
inline constexpr const char* NO_CACHE_CONTROL = "no-store, no-cache, must-revalidate, max-age=0";
inline constexpr const char* NO_CACHE_PRAGMA = "no-cache";

/// Builds the application in the fixed order. Throws std::runtime_error when
/// the pages' static folder is missing (the server cannot run without it).
std::unique_ptr<App> create_app(const NetSettings& settings = {});

/// Whether any open room is in online mode (reachable from outside the LAN).
bool any_room_online();

}  // namespace ploverly::net
