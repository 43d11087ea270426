#pragma once
// Bringing a screen that came back to the room's current screen.
#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// A host that resumed or adopted a room: the lobby (mid-game as a resume, to
/// the host only, so the phones stay where they are), the last results after
/// a game, an open question again with the time it has left, and
/// "host_resumed" during a game.
runtime::awaitable<void> resync_host(const RoomPtr& room);

/// A phone that joined during a game or rejoined outside the lobby: the open
/// question with the time left (and its locked answer), or "wait"; then what
/// it missed.
runtime::awaitable<void> resync_player(const RoomPtr& room, const PlayerPtr& player);

/// "missed" to a player who missed at least one round while away: the away
/// summary, the points credited at par, and where they stand now.
runtime::awaitable<void> tell_them_what_they_missed(const RoomPtr& room, const PlayerPtr& player);

/// The label a returning host is shown for a room state ("the quiz",
/// "Slow Reveal", ...; "the game" for any other).
const char* round_label(const std::string& state);

}  // namespace ploverly
