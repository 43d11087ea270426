#include "server/rounds/number.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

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

namespace ploverly {

namespace {

using runtime::awaitable;

/// One closeness band: the tolerance is the larger of `floor` and `pct` per
/// cent of the answer's size.
struct Band {
  double floor;
  int pct;
  int points;
};
constexpr Band BANDS[] = {{1, 2, 700}, {1, 5, 500}, {2, 10, 350}, {2, 20, 200}, {3, 35, 100}};

/// Rounded to the nearest whole number, halves to the even neighbour (the
/// default rounding mode).
double round_even(double v) { return std::nearbyint(v); }

double round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }

/// A guess as the messages carry it: a whole guess as a whole number.
Json as_json(double v) {
  if (std::trunc(v) == v && std::fabs(v) <= NUMBER_GUESS_MAX) return Json(static_cast<long long>(v));
  return Json(v);
}

const Json& item_of(const Room& r) { return r.game->number.q; }

std::string text_of(const Room& r) { return msg::as_text(msg::field(item_of(r), "text")); }

/// The phase's clock on a message: `time` is the whole phase; a screen that
/// comes back part-way is also told the seconds left.
void put_clock(const Room& r, Json& m, double left) {
  const double whole = r.game->phase ? r.game->phase->secs : rsecs(r, "number_secs");
  m["time"] = whole;
  if (left < whole) m["secs"] = left;
}

Json host_view(const Room& r, double left) {
  Json m{{"type", "number_prompt"},
         {"text", text_of(r)},
         {"guessed", r.game->number.guesses.size()},
         {"players", connected_count(r)}};
  put_clock(r, m, left);
  return m;
}

Json player_view(const Room& r, const Player& p, double left) {
  Json m{{"type", "number_prompt"}, {"text", text_of(r)}};
  put_clock(r, m, left);
  // A phone coming back sees the guess it already sent; it can still change it.
  const Json& mine = msg::field(r.game->number.guesses, p.pid.c_str());
  if (mine.is_number()) m["move"] = Json{{"value", mine}};
  return m;
}

awaitable<void> to_next_step(RoomPtr room) { co_await next_question(std::move(room)); }

/// Score the round and put its result up (the state is already the result).
void score_number(const RoomPtr& room) {
  Room& r = *room;
  const Json& guesses = r.game->number.guesses;
  took_part(r, guesses);
  settle_round(r, "number");

  const Json& item = item_of(r);
  const double answer = number_answer(item).value_or(0.0);

  struct Guess {
    std::string pid;
    double value;
    double error;
  };
  std::vector<Guess> order;  // the order of first guesses
  for (const auto& [pid, v] : guesses.items()) {
    const double g = v.get<double>();
    order.push_back({pid, g, std::fabs(g - answer)});
  }
  std::vector<Guess> closest = order;
  std::stable_sort(closest.begin(), closest.end(), [](const Guess& a, const Guess& b) { return a.error < b.error; });

  struct Mine {
    double guess;
    int gained;
    std::string reason;
  };
  std::unordered_map<std::string, Mine> mine;
  Json results = Json::array();
  for (const Guess& g : closest) {
    const auto [points, reason] = _number_award(answer, g.value);
    const PlayerPtr p = r.find_player(g.pid);
    if (p) award(*p, points, "number");
    mine[g.pid] = Mine{g.value, points, reason};
    results.push_back(Json{{"name", p ? p->name : "?"},
                           {"guess", as_json(g.value)},
                           {"diff", round2(g.error)},
                           {"gained", points},
                           {"reason", reason}});
  }

  // The wildest guess, for the end-of-game reel: the first in guessing order
  // among the largest errors.
  const Guess* worst = nullptr;
  for (const Guess& g : order)
    if (!worst || g.error > worst->error) worst = &g;
  if (worst && worst->error > std::max(3.0, std::fabs(answer) / 2.0))
    if (const PlayerPtr p = r.find_player(worst->pid))
      note_number(r, p->name, text_of(r), _fmt_num(worst->value), _fmt_num(answer), _fmt_num(worst->error));

  const Json board = leaderboard(r);
  const Json host_msg{{"type", "number_result"},
                      {"text", text_of(r)},
                      {"answer", msg::field(item, "answer")},
                      {"results", results},
                      {"leaderboard", board},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  const bool auto_on = kit::auto_advance(r);
  kit::remember_result(r, "number_result", host_msg, !auto_on);
  const BoardSender racers(board);
  // Every player's part is kept, so a phone that was away at the close sees
  // its own result when it comes back.
  for (const auto& p : r.players) {
    auto it = mine.find(p->pid);
    Json m{{"type", "number_result"},
           {"answer", msg::field(item, "answer")},
           {"your_guess", it == mine.end() ? Json() : as_json(it->second.guess)},
           {"gained", it == mine.end() ? 0 : it->second.gained},
           {"reason", it == mine.end() ? std::string("too far off") : it->second.reason},
           {"score", p->score},
           {"rank", racers.place_of(p->pid)}};
    kit::remember_phone_result(r, *p, m);
    if (p->connected) racers.send(*p, std::move(m));
  }
  if (auto_on)
    kit::after_result(room, "number_result", std::max(reveal_secs(r), NUMBER_RESULT_MIN_SECS), to_next_step);
}

}  // namespace

std::pair<int, std::string> _number_award(double answer, double guess) {
  const double size = std::fabs(answer);
  const double error = std::fabs(guess - answer);
  if (error == 0) return {1000, "spot on!"};
  for (const Band& b : BANDS) {
    const double tolerance = std::max(b.floor, size * b.pct / 100.0);
    if (error <= tolerance) return {b.points, "within " + fmt::format("{:.0f}", round_even(tolerance)) + " of the answer"};
  }
  return {0, "too far off"};
}

std::string _fmt_num(double v) {
  if (!std::isfinite(v)) return msg::as_text(Json(v));
  if (std::trunc(v) == v) return v == 0 ? "0" : fmt::format("{:.0f}", v);
  std::string s = fmt::format("{:.2f}", round2(v));
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string _fmt_num(const Json& value) {
  if (value.is_number()) return _fmt_num(value.get<double>());
  return msg::as_text(value);
}

std::optional<double> number_answer(const Json& item) {
  const Json& a = msg::field(item, "answer");
  if (a.is_boolean()) return std::nullopt;
  if (a.is_string()) {
    // Packs may group digits with underscores ("21_196").
    std::string s = a.get<std::string>();
    s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
    return msg::as_number(Json(s));
  }
  return msg::as_number(a);
}

awaitable<bool> start_number(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  if (!item_of(r).is_object() || !number_answer(item_of(r))) {
    game_warn("room {}: the number round has no question with a numeric answer, skipping it", r.code);
    co_return false;
  }
  game_info("room {}: ROUND START  number ({} player(s))", r.code, connected_count(r));
  co_await announce_round(room, "number");

  r.game->number.guesses = Json::object();
  RoundPhase phase;
  phase.state = "number_guess";
  phase.secs = rsecs(r, "number_secs");
  phase.host_view = host_view;
  phase.player_view = player_view;
  phase.close = [](const RoomPtr& rm) { return number_result(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

awaitable<void> record_number_guess(const RoomPtr& room, const PlayerPtr& player, double value) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (!kit::phase_in(r, "number_guess")) co_return;
  if (!std::isfinite(value) || std::fabs(value) > NUMBER_GUESS_MAX) co_return;
  // A changed guess replaces the earlier one in place: the player keeps the
  // position of their first guess.
  const Json recorded = as_json(value);
  r.game->number.guesses[player->pid] = recorded;
  kit::count_move(r, *player);
  note_answer(r, *player, "number");
  to_player(*player, Json{{"type", "number_guessed"}, {"value", recorded}});
  to_host(r, Json{{"type", "number_progress"},
                  {"guessed", r.game->number.guesses.size()},
                  {"players", connected_count(r)}});
  co_await kit::maybe_close(room);
}

awaitable<void> number_result(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  game_info("room {}: ROUND END    number ({} submission(s), state={})", r.code, r.game->number.guesses.size(),
            r.state);
  if (!kit::end_phase(r, "number_guess")) co_return;
  r.state = "number_result";
  score_number(room);
}

}  // namespace ploverly
