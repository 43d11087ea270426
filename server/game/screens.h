#pragma once
// The two read-only screens that follow a room: the audience's scoreboard
// ("/ws/scoreboard") and the quizmaster's live view ("/ws/live"). Neither can
// change anything in the game.
#include <string>

#include "server/core/connection.h"
#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Seconds between two live snapshots.
inline constexpr double LIVE_TICK = 0.7;
/// How long a screen may take to name its room.
inline constexpr double SCREEN_FIRST_MESSAGE_SECS = 20.0;
/// A scoreboard with this much still to be sent to it is dropped rather than
/// let it hold up the room's memory (the others go on).
inline constexpr std::size_t SPECTATOR_BACKLOG_MAX = 1u << 20;

inline constexpr const char* NO_SUCH_ROOM = "No game with that code.";
/// The live view shows right answers: a screen without the host's
/// credential is told so and shown nothing.
inline constexpr const char* LIVE_NEEDS_HOST =
    "The quizmaster's view shows the answers, so it needs the host's permission: open it from the big "
    "screen's \"Quizmaster's view\" link, or give the room's host PIN.";

/// The "scoreboard" message.
Json scoreboard_snapshot(const Room& room);
/// One snapshot to every open scoreboard of the room, serialised once.
/// Scoreboards that failed or fell too far behind are dropped.
void push_scoreboard(Room& room);
/// The "live" message.
Json live_snapshot(const Room& room);
/// What is on the big screen now, with the tally of answers (null when
/// there is nothing to show).
Json _live_question(const Room& room);

runtime::awaitable<void> scoreboard_endpoint(Socket ws);
runtime::awaitable<void> live_endpoint(Socket ws);

}  // namespace ploverly
