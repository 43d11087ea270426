#pragma once
// Slow Reveal: a picture clears a stage at a time on the server's clock,
// with a list of possible answers under it. Each player has one guess,
// locked at once; a right guess is worth more the less of the picture was
// uncovered when it came in. Guesses in the first moments are refused so that
// tapping blindly at once does not pay. Every stage is made here and sent as
// it is reached; the clear picture leaves the server only at the last stage.
#include <string>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr int REVEAL_MAX = 1000;          ///< a right guess at 0 % uncovered
inline constexpr int REVEAL_MIN = 220;           ///< a right guess at 100 % uncovered
inline constexpr double REVEAL_LOCKOUT = 0.12;   ///< guesses before this fraction are refused
inline constexpr double REVEAL_GRACE = 1.5;      ///< seconds after the reveal time before the close
inline constexpr int REVEAL_EARLY_PCT = 20;      ///< a right guess at this percentage or less is a highlight
inline constexpr double REVEAL_RESULT_MIN_SECS = 6.0;
inline constexpr const char* REVEAL_TOO_EARLY = "Hold on — wait for a bit more of the picture!";

/// Fraction of the picture uncovered now, 0..1; 1 before the picture is sent.
double _reveal_pct(const Room& room);
/// Points for a right guess made at `fraction` uncovered.
int _reveal_award(double fraction);

/// Show the card, make the picture's stages and open the guessing; false
/// (before anything is shown) when the item cannot be played.
runtime::awaitable<bool> start_reveal(RoomPtr room);

/// A phone's guess: the first valid option index after the lockout is final.
runtime::awaitable<void> record_reveal_answer(const RoomPtr& room, const PlayerPtr& player, int choice);

/// Close and report the round; nothing unless the room is in "reveal_guess".
runtime::awaitable<void> reveal_result(RoomPtr room);

}  // namespace ploverly
