#pragma once
// Lie Detector: a true but unlikely fact with a blank. Everybody writes a
// believable fake answer, then everybody picks which option is the truth
// from the real answer, the lies (never their own) and, when fewer than four
// options would show, the item's ready-made decoys. Spotting the truth pays,
// and so does fooling others.
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Defaults of the `lie_write_secs` and `lie_pick_secs` settings.
inline constexpr double LIE_WRITE_TIME = 45.0;
inline constexpr double LIE_PICK_TIME = 30.0;
/// The submission id of the real answer among the options.
inline constexpr const char* TRUTH_SID = "TRUTH";
inline constexpr int LIE_TRUTH_POINTS = 500;
/// Paid to a lie's author for every player who picked it.
inline constexpr int LIE_FOOL_POINTS = 250;
/// Longest lie kept, in characters.
inline constexpr std::size_t LIE_MAX_CHARS = 60;
/// Decoys are added only while fewer options than this would show.
inline constexpr std::size_t LIE_OPTIONS_WANTED = 4;
/// The minimum time a result stays up before it moves on by itself.
inline constexpr double LIE_RESULT_MIN_SECS = 6.0;

inline constexpr const char* LIE_EMPTY = "Type something first — anything believable!";
inline constexpr const char* LIE_IS_TRUTH = "That's the real answer! Try inventing something else.";

/// Open the writing phase. The round's starter: true once writing is open,
/// false when the item has no fact or no answer.
runtime::awaitable<bool> start_lie(RoomPtr room);

/// A phone's "lie_submit" during writing: trimmed, cut to LIE_MAX_CHARS; an
/// empty text or the real answer is refused with a reason; a later lie
/// replaces the earlier one.
runtime::awaitable<void> record_lie(RoomPtr room, PlayerPtr player, std::string text);

/// Build the options (truth, lies in submission order, decoys while short
/// of LIE_OPTIONS_WANTED), shuffle them and open picking. Does nothing
/// unless the room is still writing.
runtime::awaitable<void> begin_lie_pick(RoomPtr room);

/// A phone's "lie_pick": the first pick of an option on offer that is not
/// the player's own lie.
runtime::awaitable<void> record_lie_pick(RoomPtr room, PlayerPtr player, std::string sid);

/// Score, record the highlight and show the result; once only.
runtime::awaitable<void> lie_result(RoomPtr room);

/// The options of a picking phase, in offered (unshuffled) order, from the
/// item, the lies and the room's decoys; fills `room.game->lie.decoys`.
Json _lie_options(Room& room);

}  // namespace ploverly
