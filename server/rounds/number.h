#pragma once
// Guess the Number: one question whose answer is a number. Every player
// types a guess (and may change it until the round closes); the guesses are
// then scored by how close they came, in bands scaled to the size of the
// answer, so being near a large answer counts as much as being near a small
// one, and a guess that is far off scores nothing.
#include <optional>
#include <string>
#include <utility>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double NUMBER_TIME = 30.0;         ///< default of the number_secs setting
inline constexpr double NUMBER_RESULT_MIN_SECS = 5.0;  ///< the result stays at least this long
/// The largest guess taken, either way. Past it a number's whole digits are
/// no longer exact, and nothing a quiz asks comes near it.
inline constexpr double NUMBER_GUESS_MAX = 1e15;

/// Points and reason for `guess` against `answer`, by the closeness bands.
std::pair<int, std::string> _number_award(double answer, double guess);

/// A number as the screens show it: a whole value without a decimal point,
/// any other rounded to 2 decimals; anything that is not a number in its
/// own text form.
std::string _fmt_num(const Json& value);
std::string _fmt_num(double value);

/// The item's answer as a number: a number, or text that reads as one
/// ("1_000" as well); none when it is neither.
std::optional<double> number_answer(const Json& item);

/// Open the round on `number_q`: the rules card, then the guessing phase on
/// the number_secs clock. False when the item has no usable answer.
runtime::awaitable<bool> start_number(RoomPtr room);

/// A phone's guess. Taken only while guessing is open and only when it is a
/// finite number within NUMBER_GUESS_MAX; a later guess replaces the earlier.
runtime::awaitable<void> record_number_guess(const RoomPtr& room, const PlayerPtr& player, double value);

/// Close and score the round; nothing unless guessing is open.
runtime::awaitable<void> number_result(RoomPtr room);

}  // namespace ploverly
