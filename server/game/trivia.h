#pragma once
// One trivia question from the moment it is shown until the room moves on:
// the option shuffle, serving, the question clock, answers and the 50/50,
// the reveal with speed and streak scoring, and the result-screen wait that
// every result screen of the game shares.
#include <optional>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Seconds a question clock waits for somebody able to answer before it runs on.
inline constexpr double MAX_STALL_WAIT = 25.0;
/// The question clock's tick, seconds.
inline constexpr double QUESTION_TICK = 0.25;
/// Round trips above this (ms) count as this much for the answer-time allowance.
inline constexpr double RTT_ALLOWANCE_CAP_MS = 1000.0;
/// Sent when a 50/50 is asked for on a two-option question.
inline constexpr const char* LIFELINE_TWO_OPTIONS = "Save it — there are only two answers on this one!";

/// The `question_time` setting in seconds (default 20), at least 1 and
/// limited like every timer length (timing.h).
double question_secs(const Room& room);

/// Move the open question's start on by `secs` (a pause, or a clock standing
/// still with nobody to answer): the answers already in move with it, so the
/// time that came after an answer is never taken off that answer's time, and
/// only the time after it stood still is taken off the answers still to come.
void _shift_question_start(Room& room, double secs);
/// The `reveal_time` setting in seconds (default 6), limited the same way.
double reveal_secs(const Room& room);
/// Seconds of the current question still to run, as the clock sees it
/// (`question_time` less the time since `q_start`, at least 0).
double question_time_left(const Room& room);

/// Put question `position` of the room's order on every screen and start its
/// clock. Cancels a pending reveal wait and clears a pause.
void serve_trivia(const RoomPtr& room, int position);

/// Make the current question the game's open phase: moves are counted from
/// here, and a kick or a drop re-checks its early close.
void open_question_phase(Room& room);

/// The host's "question" for the current question with `time` and
/// `answered`/`players` as given (serving and the host's catch-up share it).
/// The right answer is never part of it.
Json question_for_host(const Room& room, double time, int answered, int players);
/// A phone's "question" for the current question.
Json question_for_player(const Room& room, const Player& player, double time, double lock);

/// The phone's "answer": one per player per question, while it is open and
/// not paused; a choice outside the options or removed by the 50/50 is ignored.
runtime::awaitable<void> record_answer(const RoomPtr& room, const PlayerPtr& player, int choice);
/// The phone's "lifeline" with kind "5050".
runtime::awaitable<void> use_5050(const RoomPtr& room, const PlayerPtr& player);
/// Close and score the current question (wager questions by stake);
/// does nothing unless the room is still in "question".
runtime::awaitable<void> reveal(const RoomPtr& room);

/// When this player's answer counts as given: now, less half the round trip
/// (capped) in online mode.
double _answered_at(const Room& room, const Player& player);

/// The question clock for question `index` (runs `duration`, or the whole
/// `question_time` when none); holds while nobody can answer, at most
/// MAX_STALL_WAIT; reveals when time is up.
runtime::awaitable<void> _question_timer(RoomPtr room, int index, std::optional<double> duration = std::nullopt);
/// Replace the room's `timer_task` by a new question clock.
void start_question_clock(const RoomPtr& room, std::optional<double> duration = std::nullopt);
/// The reveal wait: `_wait_or_skip` for `delay` (default `reveal_time`), then
/// the next step if the room is still on that reveal and not paused.
runtime::awaitable<void> _reveal_timer(RoomPtr room, int index, std::optional<double> delay = std::nullopt);
/// Replace the room's `reveal_task` by a new reveal wait.
void start_reveal_wait(const RoomPtr& room, std::optional<double> delay = std::nullopt);

/// Wait on a result screen for `seconds`: the host's "next" (`skip_wait`)
/// ends it at once; "extend_reveal" (`hold_extra`) stretches it, by at most
/// MAX_REVEAL_HOLD in total. Every bonus round's result screen uses it.
runtime::awaitable<void> _wait_or_skip(RoomPtr room, double seconds);

/// Shuffle the current question's options (and option pictures) when
/// `shuffle_answers` is on; True/False questions keep their order.
void _shuffle_current(Room& room);
/// The same for a bonus item (options and answer only), in place; returns it.
Json& shuffle_item_options(Room& room, Json& item);

}  // namespace ploverly
