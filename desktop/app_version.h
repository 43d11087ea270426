#pragma once
// The program's version: one text for the game server and both desktop
// programs (window titles, the server's version route, the update check).
namespace ploverly {

inline constexpr const char* APP_VERSION = "1.47.6";

}  // namespace ploverly
