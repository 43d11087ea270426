/*
 * Runs a slow-clearing picture question from its checks to its payout. start_reveal vets the item,
 * makes the coarse pictures, shows the card, then opens the guess phase and spawns a clock that
 * raises the stage number and sends each new picture. record_reveal_answer scores a guess by the
 * time elapsed and stores it, and reveal_result stops the clock, sorts the guesses and reports
 * them. All of them share game->reveal_round, whose start time drives the percentage, the award
 * and the seconds left. The item has to be in its q before start_reveal is called.
 */
#include "server/rounds/reveal.h"

#include <algorithm>
#include <cmath>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/highlights.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/moves.h"
#include "server/rounds/reveal_picture.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

// Both state names also appear as plain strings in the reveal entry of round_table.cpp, for its
// labels and its live question, so a change here has to be made there too.
const char* const REVEAL_GUESS_STATE = "reveal_guess";
const char* const REVEAL_RESULT_STATE = "reveal_result";

double reveal_span(const Room& r) { return rsecs(r, "reveal_secs"); }

// Clamped first, so a stray fraction cannot show as less than 0 or more than 100. In the default
// rounding mode halves go to the even number: 0.125 gives 12, not 13.
int reveal_whole_pct(double fraction) { return static_cast<int>(std::nearbyint(100.0 * std::clamp(fraction, 0.0, 1.0))); }

const Json& reveal_options(const Json& item) { return msg::field(item, "options"); }

// An answer that does not read as an integer becomes -1. reveal_playable rejects that value, and
// it can never equal a recorded choice, since those are 0 or more.
int reveal_right(const Json& item) { return msg::as_int32(msg::field(item, "answer")).value_or(-1); }

std::string reveal_option_text(const Json& item, int i) {
  const Json& opts = reveal_options(item);
  if (!opts.is_array() || i < 0 || static_cast<std::size_t>(i) >= opts.size()) return "";
  return msg::as_text(opts[static_cast<std::size_t>(i)]);
}

// The later code leans on this check: an image string, at least two options and a right index
// inside them. With options of size 4, answers 0 to 3 pass and 4 is refused.
bool reveal_playable(const Json& item) {
  if (!item.is_object() || !msg::field(item, "image").is_string()) return false;
  const Json& opts = reveal_options(item);
  const int right = reveal_right(item);
  return opts.is_array() && opts.size() >= 2 && right >= 0 && static_cast<std::size_t>(right) < opts.size();
}

// An item without a pack, or with an id that find_pack does not know, gives an empty name rather
// than a failure.
std::string reveal_pack(const Json& item) {
  const std::string id = msg::as_text(msg::field(item, "pack"));
  if (id.empty()) return "";
  if (const Json* pack = content::find_pack(id)) return msg::as_text(msg::field(*pack, "name"));
  return "";
}

bool reveal_mirrored(const Room& r) { return setting_on(r, "reveal_to_phones", false); }

/// The picture as far as it has cleared: a coarse stage, or the clear
/// picture once the last stage is reached.
std::string reveal_stage_image(const Room& r) {
  const auto& st = r.game->reveal_round;
  // With 8 stages, numbers 0 to 7 pick a coarse picture. Number 8 is one past the end and falls
  // through to the item's own clear image, so the clock's last step needs no special case.
  if (st.stage >= 0 && static_cast<std::size_t>(st.stage) < st.stages.size())
    return st.stages[static_cast<std::size_t>(st.stage)];
  return msg::as_text(msg::field(st.q, "image"));
}

/// Seconds of the reveal still to run (0 in the grace after it).
double reveal_secs_left(const Room& r) {
  const auto& st = r.game->reveal_round;
  if (!st.started) return 0.0;
  return std::max(0.0, reveal_span(r) - (runtime::mono() - *st.started));
}

// The part common to host and phones. It is built from the current state at each call, so a screen
// that joins halfway gets the present stage and the remaining seconds. The image is added only on
// request, which keeps it off phones that do not mirror the picture.
Json reveal_prompt_for(const Room& r, bool with_image) {
  const auto& st = r.game->reveal_round;
  Json m{{"type", "reveal_prompt"},
         {"text", msg::as_text(msg::field(st.q, "text"))},
         {"options", reveal_options(st.q)},
         {"pack", reveal_pack(st.q)},
         // `time` is the whole reveal, `secs` what is left of it: the same
         // on the live prompt, less for a screen that comes back.
         {"time", reveal_span(r)},
         {"secs", std::round(reveal_secs_left(r))},
         {"lockout", REVEAL_LOCKOUT},
         {"stage", st.stage},
         {"stages", static_cast<int>(st.stages.size())},
         {"pct", reveal_whole_pct(_reveal_pct(r))}};
  if (with_image) m["image"] = reveal_stage_image(r);
  return m;
}

Json reveal_host_prompt(const Room& r, double) {
  Json m = reveal_prompt_for(r, true);
  m["answered"] = static_cast<int>(r.game->reveal_round.answers.size());
  m["players"] = connected_count(r);
  return m;
}

Json reveal_phone_prompt(const Room& r, const Player& p, double) {
  Json m = reveal_prompt_for(r, reveal_mirrored(r));
  // A player who has already guessed gets the locked choice back, so a reconnected phone can show
  // it; without a stored guess the move field is left out.
  const Json& mine = msg::field(r.game->reveal_round.answers, p.pid.c_str());
  if (mine.is_object())
    m["move"] = Json{{"choice", mine["choice"]}, {"pct", reveal_whole_pct(mine["pct"].get<double>())}};
  return m;
}

// The host gets every stage. Phones get this message only while mirroring is on, otherwise they
// hear nothing as the picture clears.
void send_reveal_stage(Room& r) {
  const auto& st = r.game->reveal_round;
  Json m{{"type", "reveal_stage"},
         {"stage", st.stage},
         {"stages", static_cast<int>(st.stages.size())},
         {"pct", reveal_whole_pct(_reveal_pct(r))},
         {"secs", std::round(reveal_secs_left(r))},
         {"image", reveal_stage_image(r)}};
  to_host(r, m);
  if (reveal_mirrored(r)) to_all_players(r, m);
}

/// Moves the picture on: stage k of n is reached k/n of the way through the
/// reveal time, the clear picture (stage n) at its end.
awaitable<void> _reveal_stage_clock(RoomPtr room, GamePtr game) {
  const auto& st = game->reveal_round;
  const int n = static_cast<int>(st.stages.size());
  const double total = reveal_span(*room);
  for (int k = 1; k <= n; ++k) {
    if (!st.started) co_return;
    // Each wait is measured from the start of the reveal, not from the previous stage, so late
    // wake-ups do not add up. With 8 stages over 24 seconds, stage 1 is due at 3 s and stage 8 at
    // 24 s; a stage already overdue is sent without sleeping.
    const double wait = *st.started + total * k / n - runtime::mono();
    if (wait > 0) co_await runtime::sleep(wait);
    // Checked again after each sleep, because the game may have been replaced or the guessing
    // closed meanwhile. Without it an old clock could send pictures into a later phase.
    if (!room->plays(game) || !kit::phase_in(*room, REVEAL_GUESS_STATE)) co_return;
    game->reveal_round.stage = k;
    send_reveal_stage(*room);
  }
}

awaitable<void> after_reveal_result(RoomPtr room) { co_await next_question(room); }

}  // namespace

double _reveal_pct(const Room& room) {
  const auto& st = room.game->reveal_round;
  // No start time, or a reveal time of zero or less, counts as fully uncovered. The second case
  // also avoids a division by zero, and a right guess then earns the minimum.
  if (!st.started) return 1.0;
  const double total = reveal_span(room);
  if (total <= 0) return 1.0;
  return std::clamp((runtime::mono() - *st.started) / total, 0.0, 1.0);
}

// Falls in a straight line from REVEAL_MAX to REVEAL_MIN: half uncovered gives 1000 - 780 × 0.5 =
// 610, and a guess right at the lockout of 0.12 gives 906.4, rounded to 906.
int _reveal_award(double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  return static_cast<int>(std::nearbyint(REVEAL_MAX - (REVEAL_MAX - REVEAL_MIN) * f));
}

awaitable<bool> start_reveal(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  auto& st = r.game->reveal_round;
  if (!reveal_playable(st.q)) {
    game_warn("room {}: the Slow Reveal item is incomplete, skipping it", r.code);
    co_return false;
  }
  // Made before anything is shown: a picture that cannot be read is skipped
  // rather than shown clear.
  std::vector<std::string> stages = _reveal_stages(msg::as_text(msg::field(st.q, "image")));
  if (stages.empty()) {
    game_warn("room {}: the Slow Reveal picture could not be read, skipping it", r.code);
    co_return false;
  }
  game_info("room {}: ROUND START  reveal ({} player(s))", r.code, connected_count(r));
  // Clearing the start time also makes an earlier stage clock quit at its next loop test, and
  // _reveal_pct reports 1 until the new start is set.
  st.started.reset();  // an earlier reveal of this game has nothing more to time
  co_await announce_round(room, "reveal");

  st.answers = Json::object();
  st.order.clear();
  st.stages = std::move(stages);
  st.stage = 0;
  // Stamped after the card has been shown, so time spent on the card does not use up the reveal.
  // The answers, stages and stage number are reset before the phase opens because both prompt
  // views read them.
  st.started = runtime::mono();

  RoundPhase phase;
  phase.state = REVEAL_GUESS_STATE;
  // The clear picture arrives at the end of the reveal time, and the grace leaves a moment to
  // guess after it. Such guesses count as 100 % uncovered and earn REVEAL_MIN if right.
  phase.secs = reveal_span(r) + REVEAL_GRACE;
  phase.host_view = reveal_host_prompt;
  phase.player_view = reveal_phone_prompt;
  phase.close = [](const RoomPtr& rm) { return reveal_result(rm); };
  kit::open_phase(room, std::move(phase));
  runtime::cancel_and_clear(st.stage_task);
  // Spawned after the phase is open, since the clock gives up when the room is not in the guess
  // state. A leftover clock is cancelled first so that two never advance the same stage number.
  st.stage_task = r.game->spawn(_reveal_stage_clock(room, r.game), "reveal stages " + r.code);
  co_return true;
}

awaitable<void> record_reveal_answer(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (!kit::phase_in(r, REVEAL_GUESS_STATE)) co_return;
  auto& st = r.game->reveal_round;
  const Json& opts = reveal_options(st.q);
  if (!opts.is_array() || choice < 0 || static_cast<std::size_t>(choice) >= opts.size()) co_return;
  if (st.answers.contains(player->pid)) co_return;  // the first guess is final

  const double f = _reveal_pct(r);
  // A hair of slack: a guess at exactly the lockout is not refused for a
  // rounding of the clock's subtraction.
  if (f + 1e-9 < REVEAL_LOCKOUT) {
    to_player(*player, Json{{"type", "reveal_too_early"}, {"message", REVEAL_TOO_EARLY}});
    co_return;
  }
  kit::count_move(r, *player);
  const int points = choice == reveal_right(st.q) ? _reveal_award(f) : 0;
  note_answer(r, *player, "reveal");
  // What award returns is stored, not the points asked for, so the results show the amount it
  // reported. Wrong guesses skip the call and store 0.
  const int gained = points > 0 ? award(*player, points, "reveal") : 0;
  st.answers[player->pid] = Json{{"choice", choice}, {"pct", f}, {"points", gained}};
  // The answers are looked up by player id; this list keeps the order of arrival, which settles
  // ties in the results.
  st.order.push_back(player->pid);

  // The reply confirms the choice and the percentage but not whether it was right, and the host is
  // told only how many have answered.
  to_player(*player, Json{{"type", "reveal_locked"}, {"choice", choice}, {"pct", reveal_whole_pct(f)}});
  to_host(r, Json{{"type", "reveal_progress"},
                  {"answered", static_cast<int>(st.answers.size())},
                  {"players", connected_count(r)}});
  co_await kit::maybe_close(room);
}

awaitable<void> reveal_result(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  auto& st = r.game->reveal_round;
  game_info("room {}: ROUND END    reveal ({} submission(s), state={})", r.code, st.answers.size(), r.state);
  // Closing can be asked for more than once, by the phase's close handler or by another caller.
  // Whoever finds the phase already ended stops here, so nothing is settled or sent twice.
  if (!kit::end_phase(r, REVEAL_GUESS_STATE)) co_return;
  runtime::cancel_and_clear(st.stage_task);
  r.state = REVEAL_RESULT_STATE;

  took_part(r, st.order);
  settle_round(r, "reveal");

  const int right = reveal_right(st.q);
  const std::string answer = reveal_option_text(st.q, right);

  // Earliest guess first; equal fractions keep the order they came in.
  std::vector<std::string> by_pct = st.order;
  // Sorts on the exact stored fraction, not the rounded percentage: 0.121 comes before 0.124
  // although both show as 12. Every id in the list has an answer, since the two are written
  // together.
  std::stable_sort(by_pct.begin(), by_pct.end(), [&](const std::string& a, const std::string& b) {
    return st.answers[a]["pct"].get<double>() < st.answers[b]["pct"].get<double>();
  });
  Json rows = Json::array();
  const Json* early = nullptr;
  std::string early_name;
  for (const auto& pid : by_pct) {
    const Json& a = st.answers[pid];
    const auto p = r.find_player(pid);
    // A player who can no longer be found keeps a row, under the name "?".
    const std::string name = p ? p->name : "?";
    const int choice = a["choice"].get<int>();
    const int pct = reveal_whole_pct(a["pct"].get<double>());
    const bool correct = choice == right;
    rows.push_back(Json{{"name", name},
                        {"pct", pct},
                        {"correct", correct},
                        {"gained", a["points"]},
                        {"pick", reveal_option_text(st.q, choice)}});
    // The highlight goes to the earliest right guess at REVEAL_EARLY_PCT or below, judged by the
    // rounded figure: 20.4 % counts as 20, 20.6 % does not. The strict comparison keeps the first
    // row when two share a percentage.
    if (correct && pct <= REVEAL_EARLY_PCT && (!early || pct < reveal_whole_pct((*early)["pct"].get<double>()))) {
      early = &a;
      early_name = name;
    }
  }
  if (early) note_reveal(r, early_name, reveal_whole_pct((*early)["pct"].get<double>()), answer);

  const Json board = leaderboard(r);
  // For the host, the top-level correct field is the index of the right option. In the rows, and
  // in the phone message below, the same name holds true or false.
  const Json host_msg{{"type", "reveal_result"},
                      {"answer", answer},
                      {"correct", right},
                      {"options", reveal_options(st.q)},
                      {"image", msg::field(st.q, "image")},
                      {"results", rows},
                      {"leaderboard", board},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  const bool advance = kit::auto_advance(r);
  kit::remember_result(r, REVEAL_RESULT_STATE, host_msg, !advance);
  const BoardSender racers(board);
  for (const auto& p : connected_players(r)) {
    const Json& a = msg::field(st.answers, p->pid.c_str());
    // A connected player who never guessed still gets a result: correct is false, pct and pick are
    // null, and gained is 0.
    const bool guessed = a.is_object();
    Json mine{{"type", "reveal_result"},
              {"answer", answer},
              {"correct", guessed && a["choice"].get<int>() == right},
              {"pct", guessed ? Json(reveal_whole_pct(a["pct"].get<double>())) : Json()},
              {"pick", guessed ? Json(reveal_option_text(st.q, a["choice"].get<int>())) : Json()},
              {"gained", guessed ? a["points"] : Json(0)},
              {"score", p->score},
              {"rank", racers.place_of(p->pid)}};
    if (reveal_mirrored(r)) mine["image"] = msg::field(st.q, "image");
    // Remembered before sending, because the send moves the message away.
    kit::remember_phone_result(r, *p, mine);
    racers.send(*p, std::move(mine));
  }
  // The result stays up for at least REVEAL_RESULT_MIN_SECS, even if the setting is shorter.
  // Without auto advance no timer is started here.
  if (advance) kit::after_result(room, REVEAL_RESULT_STATE, std::max(reveal_secs(r), REVEAL_RESULT_MIN_SECS), after_reveal_result);
}

}  // namespace ploverly
