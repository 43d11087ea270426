#pragma once
// The heartbeat: every few seconds every screen hears that its link is
// alive, the server notices phones going quiet and announces departures and
// returns on the big screen. Also the round-trip sampling and the rule that
// halts a game whose every phone has been gone for a while.
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"
#include "server/runtime/task.h"

namespace ploverly {

/// Period of the heartbeat loop, seconds.
inline constexpr double HEARTBEAT_SECS = 4.0;
/// How often phones are expected to send `beat` (not timed by the server).
inline constexpr double PLAYER_BEAT_SECS = 2.0;
/// How long a game with nobody connected is held before it is halted.
inline constexpr double EMPTY_GRACE_SECONDS = 90.0;
/// Round-trip samples at or above this many milliseconds are discarded.
inline constexpr double RTT_WINDOW_MS = 10000.0;

/// Start the heartbeat loop unless one is already pending on the running
/// loop (so a server stopped and started again gets a fresh one).
void ensure_heartbeat();
/// The recorded heartbeat task (tests look at it).
runtime::Task& heartbeat_task();

/// {"type":"hb","t": wall seconds (int), "ms": monotonic milliseconds (int)}.
Json heartbeat_message();
/// One heartbeat cycle over every room: the heartbeat to the host and every
/// connected player, then the presence watch. Failures stay per socket/room.
/// Yields to the loop after every SEND_CHUNK screens.
runtime::awaitable<void> _heartbeat_tick();
/// The loop: wait HEARTBEAT_SECS, tick, forever; only cancellation ends it.
runtime::awaitable<void> _heartbeat_loop();

/// Compare each player's presence with what was last announced; announce
/// "away" and "back" to the host, log them and add live notes.
void _watch_presence(Room& room);

/// Take a round-trip sample from a phone's message (`hb_ms` echoed back):
/// keep the smallest sample in 0 <= rtt < RTT_WINDOW_MS.
void _note_rtt(Player& player, const Json& msg);

/// Start the empty-room grace timer (not between games, not twice).
void schedule_empty_halt(const RoomPtr& room);
/// The timer: after EMPTY_GRACE_SECONDS halt the game if the room is still
/// registered, in the same generation, in a game, and nobody is connected.
runtime::awaitable<void> _empty_grace_timer(RoomPtr room, int gen);
/// Call the empty-room timer off (a phone joined).
void cancel_empty_halt(Room& room);


}  // namespace ploverly
