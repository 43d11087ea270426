// The reveal: closing a question, scoring it and showing every screen the result.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/highlights.h"
#include "server/game/history.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/timing.h"
#include "server/rounds/moves.h"
#include "server/runtime/sleep.h"

namespace ploverly {

using runtime::awaitable;
using namespace trivia_items;

// ---- the reveal ----

awaitable<void> reveal(const RoomPtr& room) {
  if (!room || room->state != "question") co_return;
  // Set before the first co_await, so when two callers close the same question, say the clock and
  // the last answer, the second finds the state changed and returns. That keeps a question from
  // being scored twice.
  room->state = "reveal";
  Room& r = *room;
  // However the question closed (its clock, everyone in, a hold), a notice
  // of waiting for somebody comes down with it.
  r.game->phase.reset();
  clear_hold(r);
  // Copied because the flag is cleared after scoring, while the messages further down still need
  // to know.
  const bool wager = r.game->wager.active;
  const std::string source = wager ? "wager" : "trivia";

  took_part(r, r.game->answers);
  settle_round(r, source);

  const Json& q = r.game->current;
  const Json& opts = options_of(q);
  // May hold no value; then nobody is marked right and the screens get null for the correct
  // option.
  const auto right = right_index(q);
  _record_history(r, right ? Json(*right) : Json());

  // Answers that count: a valid choice from a player still in the room.
  std::vector<std::pair<PlayerPtr, Json*>> counted;
  Json counts = Json::array();
  for (std::size_t i = 0; i < opts.size(); ++i) counts.push_back(0);
  for (auto& [pid, a] : r.game->answers.items()) {
    auto p = r.find_player(pid);
    if (!p || !valid_choice(q, a["choice"])) continue;
    counts[a["choice"].get<std::size_t>()] = counts[a["choice"].get<std::size_t>()].get<int>() + 1;
    counted.emplace_back(p, &a);
  }

  const double qt = question_secs(r);
  Json stakes = wager ? Json::array() : Json();  // the big screen's stakes won and lost
  for (auto& [p, a] : counted) {
    const bool ok = right && (*a)["choice"].get<int>() == *right;
    if (wager) {
      // A player without a usable stake plays for 100. This branch leaves the streak alone, so a
      // wager neither extends nor ends it.
      const Json& st = msg::field(r.game->wager.stakes, p->pid.c_str());
      const long long stake = msg::as_int(st).value_or(100);
      award(*p, ok ? static_cast<double>(stake) : -static_cast<double>(stake), "wager");
      (*a)["gained"] = ok ? stake : -stake;  // the whole stake, even when the score fell by less
      (*a)["correct"] = ok;
      stakes.push_back(Json{{"name", p->name}, {"stake", stake}, {"gained", (*a)["gained"]}, {"correct", ok}});
      continue;
    }
    if (ok) {
      // The question clock moves q_start and the stored answer times by the same amount when it
      // stands still, so this difference survives a stall.
      const double used = (*a)["t"].get<double>() - r.game->q_start;
      // An answer can seem to come before the question under the online
      // allowance; it still scores at most the full 1000.
      const double fraction = std::clamp(1.0 - used / qt, 0.0, 1.0);
      // Half the points are for being right and half for speed. On a 20 second question, an answer
      // after 5 seconds has a fraction of 0.75 and earns 875; one at the very end earns 500.
      long long gained = round_half_even(500.0 + 500.0 * fraction);
      p->streak += 1;
      p->_max_streak = std::max(p->_max_streak.value_or(0), p->streak);
      // The streak already includes this answer, so the third right one in a row is the first to
      // earn the extra 100.
      if (p->streak >= 3) gained += 100;
      award(*p, static_cast<double>(gained), "trivia");
      (*a)["gained"] = gained;
      (*a)["correct"] = true;
    } else {
      p->streak = 0;
      (*a)["gained"] = 0;
      (*a)["correct"] = false;
    }
  }
  if (wager) r.game->wager.active = false;

  // Taken after the scoring loop, so the places shown include this question's points.
  const Json board = leaderboard(r);
  const bool last = is_last_step(r);
  Json correct_names = Json::array();
  for (auto& [p, a] : counted)
    if ((*a)["correct"].get<bool>()) correct_names.push_back(p->name);

  const std::string correct_text = right ? msg::as_text(opts[*right]) : "";
  const Json fact = msg::field(q, "fact");

  // The whole room confidently wrong: a card for the highlight reel.
  if (!wager && counted.size() >= 3 && correct_names.empty()) {
    std::vector<int> per(opts.size(), 0);
    std::vector<std::size_t> first_seen;
    for (auto& [p, a] : counted) {
      const auto c = (*a)["choice"].get<std::size_t>();
      if (per[c]++ == 0) first_seen.push_back(c);
    }
    std::size_t top = first_seen.front();
    // Only a strictly higher count replaces the leader, so a tie stays with the choice met first.
    for (auto c : first_seen)
      if (per[c] > per[top]) top = c;
    const int n = static_cast<int>(counted.size());
    // All but one must agree, and at least three: 3 of 3, 3 of 4 or 4 of 5 make a card, 3 of 5
    // does not.
    if (per[top] >= std::max(3, n - 1))
      note_confident(r, msg::as_text(msg::field(q, "text")), msg::as_text(opts[top]), correct_text, per[top]);
  }

  to_host(r, Json{{"type", "reveal"},
                  {"correct", right ? Json(*right) : Json()},
                  {"correct_text", correct_text},
                  {"counts", counts},
                  {"correct_names", correct_names},
                  {"total_players", connected_count(r)},
                  {"leaderboard", board},
                  {"wager", wager},
                  {"stakes", stakes},
                  {"last", last},
                  {"text", msg::as_text(msg::field(q, "text"))},
                  {"options", opts},
                  {"image", msg::field(q, "image")},
                  {"option_images", msg::field(q, "option_images")},
                  {"fact", fact}});
  const BoardSender racers(board);
  // Remembered for the check after each yield, when other work may have moved the room to another
  // question or game. The pointer also keeps this game alive until then.
  const int index = r.game->index;
  const GamePtr game = r.game;
  const msg::FieldIndex answer_of(r.game->answers);
  std::size_t sent = 0;
  for (const auto& p : connected_players(r)) {
    if (sent > 0 && sent % SEND_CHUNK == 0) {
      co_await runtime::yield();
      // The host moved on meanwhile: the rest of the phones follow the room.
      if (r.state != "reveal" || !r.plays(game) || game->index != index) co_return;
    }
    ++sent;
    const Json& a = answer_of[p->pid];
    // Only the scoring loop writes "correct", so the field marks an answer that counted. Other
    // players get a null choice and a gain of 0.
    const bool counted_answer = a.is_object() && a.contains("correct");
    racers.send(*p, Json{{"type", "reveal"},
                         {"correct", right ? Json(*right) : Json()},
                         {"correct_text", correct_text},
                         {"your_choice", counted_answer ? a["choice"] : Json()},
                         {"correct_answer", counted_answer && a["correct"].get<bool>()},
                         {"gained", counted_answer ? a["gained"] : Json(0)},
                         {"wager", wager},
                         {"score", p->score},
                         {"rank", racers.place_of(p->pid)},
                         {"streak", p->streak},
                         {"fact", fact}});
  }

  banter_after_question(r);

  // Reached only if the phone loop ran to its end. Starting a wait cancels the game's previous
  // one, so doing it after the room had moved on could stop a wait that belongs to a later screen.
  if (setting_on(r, "auto_advance", true) && !r.game->paused) start_reveal_wait(room);
}

}  // namespace ploverly
