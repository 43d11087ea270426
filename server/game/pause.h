#pragma once
// Pausing a trivia question or its reveal, and resuming it with exactly the
// time that was left. Bonus rounds cannot be paused.
#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// The host's "pause", and a host page dropping mid-game. Harmless twice.
runtime::awaitable<void> pause_game(const RoomPtr& room);
/// The host's "resume": the question clock restarts with the time left and
/// the pause costs nobody points; a reveal gets its whole wait again.
runtime::awaitable<void> resume_game(const RoomPtr& room);

}  // namespace ploverly
