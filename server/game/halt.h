#pragma once
// Halting a game: back to the lobby, scores kept.
#include <string>

#include "server/core/room.h"

namespace ploverly {

/// Stop the game and return the room to the lobby, keeping scores; tells the
/// host {"type":"aborted","reason"} and pushes the lobby. The game is dropped
/// whole, every task of it with it; between games calling it is harmless.
void halt_game(const RoomPtr& room, const std::string& reason = "empty");

}  // namespace ploverly
