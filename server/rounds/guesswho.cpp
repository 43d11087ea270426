/*
 * Runs a round in which clues come out one by one and a right guess is worth points set by the
 * clue it came on. start_guesswho shuffles the options, shows the card, starts the clock and opens
 * the phase; guesswho_runner then releases clue 2 onwards while record_guesswho locks and pays
 * guesses, both reckoning from the same start time. guesswho_result cancels the runner, ranks the
 * stored guesses and sends the results. Item, answers, start time and released count are shared
 * through the game's guesswho state.
 */
#include "server/rounds/guesswho.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/commentary.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

// Stands in for a blank subject in both the prompt and the result.
const char* const GW_NO_SUBJECT = "Who or what is it?";
/// The result stays up at least this long, whatever reveal_time says.
constexpr double GW_MIN_RESULT_SECS = 3.0;

// A missing or malformed list reads as empty. NONE is static because the function returns a
// reference.
const Json& gw_clues(const Json& item) {
  static const Json NONE = Json::array();
  const Json& c = msg::field(item, "clues");
  return c.is_array() ? c : NONE;
}

int gw_total_clues(const Room& r) { return static_cast<int>(gw_clues(r.game->guesswho.item).size()); }

// A missing answer gives -1, which no accepted guess can equal, so nobody is marked right.
int gw_right_option(const Json& item) { return static_cast<int>(msg::as_int(msg::field(item, "answer")).value_or(-1)); }

std::string gw_pack_name(const Json& item) {
  const std::string id = msg::as_text(msg::field(item, "pack"));
  if (id.empty()) return "";
  if (const Json* pack = content::find_pack(id)) return msg::as_text(msg::field(*pack, "name"));
  return "";
}

double gw_clue_secs(const Room& r) { return rsecs(r, "guesswho_clue_secs"); }

/// The clues released so far, as the screens have been sent them.
Json gw_released_clues(const Room& r) {
  const Json& all = gw_clues(r.game->guesswho.item);
  // The inner max keeps the upper bound at 1 or more, as clamp is undefined when its bounds cross;
  // the loop's second test covers an empty list. With 3 of 5 released this gives the first three,
  // and with 0 released still the first.
  const int n = std::clamp(r.game->guesswho.released, 1, std::max(1, static_cast<int>(all.size())));
  Json out = Json::array();
  for (int i = 0; i < n && i < static_cast<int>(all.size()); ++i) out.push_back(msg::as_text(all[i]));
  return out;
}

/// The round's one phase message. Live it carries the first clue only; a
/// screen coming back gets every clue released by then and the seconds left.
Json gw_prompt(const Room& r, double left) {
  const GuessWhoState& gw = r.game->guesswho;
  const Json& item = gw.item;
  std::string subject = msg::as_text(msg::field(item, "subject"));
  if (msg::trim(subject).empty()) subject = GW_NO_SUBJECT;
  const int total = gw_total_clues(r);
  // A released count of 0 is treated as clue 1, so the worth below is never worked out for a clue
  // before the first.
  const int showing = std::max(1, gw.released);
  // "time" is the whole round and "secs" what is left of it: 5 clues at 10 seconds each give a
  // time of 50 throughout.
  return Json{{"type", "guesswho_prompt"},
              {"pack", gw_pack_name(item)},
              {"subject", subject},
              {"clues", gw_released_clues(r)},
              {"total_clues", total},
              {"options", msg::field(item, "options")},
              {"clue", showing},
              {"worth", _guesswho_award(showing, total)},
              {"clue_secs", gw_clue_secs(r)},
              {"answered", static_cast<int>(gw.answers.size())},
              {"players", static_cast<int>(count_answering(r))},
              {"time", gw_clue_secs(r) * total},
              {"secs", left}};
}

void gw_send_progress(Room& r) {
  to_host(r, Json{{"type", "progress"},
                  {"answered", static_cast<int>(r.game->guesswho.answers.size())},
                  {"players", static_cast<int>(count_answering(r))}});
}

// One guess on the result screen. "at" only breaks ties in the sort and is not sent.
struct GuessRow {
  std::string name;
  bool right = false;
  int clue = 0;
  int points = 0;
  double at = 0.0;
};

}  // namespace

// Falls in equal steps from GUESSWHO_MAX on the first clue to GUESSWHO_MIN on the last: of 5
// clues, the third is worth the midpoint. A total of 1 or less returns early, which also avoids
// dividing by zero.
int _guesswho_award(int shown, int total) {
  if (total <= 1) return GUESSWHO_MAX;
  const double spread = GUESSWHO_MAX - GUESSWHO_MIN;
  return static_cast<int>(round_half_even(GUESSWHO_MAX - spread * (shown - 1) / (total - 1)));
}

// Works out the clue from the clock, not from the released count. At 10 seconds a clue, 25 seconds
// in gives floor(2.5) + 1 = 3; past the end it stays at the last clue, and before the start it is
// 1.
int _guesswho_clue_count(const Room& room) {
  const GuessWhoState& gw = room.game->guesswho;
  const int total = gw_total_clues(room);
  if (!gw.item.is_object() || !gw.started || total < 1) return 1;
  const double passed = std::max(0.0, runtime::mono() - *gw.started);
  const long long intervals = static_cast<long long>(std::floor(passed / gw_clue_secs(room)));
  return static_cast<int>(std::clamp<long long>(1 + intervals, 1, total));
}

awaitable<bool> start_guesswho(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  const GamePtr game = r.game;  // the card is a wait: hold on to the game it is for
  GuessWhoState& gw = game->guesswho;
  const Json& options = msg::field(gw.item, "options");
  if (!gw.item.is_object() || gw_clues(gw.item).empty() || !options.is_array() || options.empty()) {
    game_warn("room {}: the guess-who step has no usable item, skipping it", r.code);
    co_return false;
  }
  // Works on the stored item before anything is sent, so the prompt, the guess check and the
  // result share one option order.
  shuffle_item_options(r, gw.item);
  gw.answers = Json::object();
  gw.started.reset();
  gw.released = 0;
  game_info("room {}: ROUND START  guesswho ({} clue(s), {} player(s))", r.code, gw_total_clues(r),
            connected_players(r).size());

  co_await announce_round(room, "guesswho");
  // Another game may have taken over the room during the card; this one must then not open a phase
  // in it.
  if (!r.plays(game)) co_return false;

  // Clue 1 goes out with the prompt itself, so the clock and the released count are set just
  // before the phase opens and the runner begins at clue 2.
  gw.started = runtime::mono();
  gw.released = 1;
  RoundPhase phase;
  phase.state = "guesswho";
  // The phase lasts one interval per clue; its clock is the round's close.
  phase.secs = gw_clue_secs(r) * gw_total_clues(r);
  phase.host_view = gw_prompt;
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m = gw_prompt(rm, left);
    // The worth comes from the stored guess, so it stays as it was when locked although later
    // clues change the prompt's own figure.
    const Json& mine = msg::field(rm.game->guesswho.answers, p.pid.c_str());
    if (mine.is_object())
      m["move"] = Json{{"choice", mine["choice"]}, {"clue", mine["clue"]}, {"worth", mine["worth"]}};
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return guesswho_result(rm); };
  kit::open_phase(room, std::move(phase));
  // A leftover runner is stopped before its handle is replaced, or two could be releasing clues at
  // once.
  runtime::cancel_and_clear(gw.task);
  gw.task = game->spawn(guesswho_runner(room, game), "guesswho clues " + r.code);
  co_return true;
}

// Takes both pointers by value, so the coroutine's frame keeps the room and the game alive through
// its sleeps.
awaitable<void> guesswho_runner(RoomPtr room, GamePtr game) {
  try {
    Room& r = *room;
    const int total = static_cast<int>(gw_clues(game->guesswho.item).size());
    const double started = game->guesswho.started.value_or(runtime::mono());
    const double interval = gw_clue_secs(r);
    for (int clue = 2; clue <= total; ++clue) {
      // Each clue falls due on the clock the guesses are scored by.
      co_await runtime::sleep(std::max(0.0, started + (clue - 1) * interval - runtime::mono()));
      if (!r.plays(game) || r.state != "guesswho") co_return;
      // A clue that falls due during a pause is held back, with a look every 0.2 seconds. The
      // state is checked again afterwards because the phase may have ended meanwhile.
      while (game->paused) {
        co_await runtime::sleep(0.2);
        if (!r.plays(game)) co_return;
      }
      if (r.state != "guesswho") co_return;
      // Raised before the clue is sent, with no wait between, so a prompt built from here on
      // already includes it.
      game->guesswho.released = clue;
      const Json m{{"type", "guesswho_clue"},
                   {"clue", clue},
                   {"text", msg::as_text(gw_clues(game->guesswho.item)[static_cast<std::size_t>(clue - 1)])},
                   {"worth", _guesswho_award(clue, total)}};
      to_host(r, m);
      to_all_players(r, m);
    }
  } catch (...) {
    // Cancellation is the normal way to be stopped and ends quietly. Other errors are logged and
    // go no further; the phase has its own clock and does not need the runner to close.
    const auto e = std::current_exception();
    if (runtime::is_cancellation(e)) co_return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      game_warn("guesswho runner stopped: {}", ex.what());
    } catch (...) {
      game_warn("guesswho runner stopped: {}", "unknown error");
    }
  }
}

awaitable<void> record_guesswho(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (!kit::phase_in(r, "guesswho")) co_return;
  GuessWhoState& gw = r.game->guesswho;
  const Json& options = msg::field(gw.item, "options");
  // Checked before count_move, so an option that does not exist does not cost the player their
  // guess.
  if (choice < 0 || !options.is_array() || static_cast<std::size_t>(choice) >= options.size()) co_return;
  if (gw.answers.contains(player->pid) || !kit::count_move(r, *player)) co_return;  // the first guess is final

  const int total = gw_total_clues(r);
  // Scored by the clock, so a guess made just after a clue falls due counts for that clue even if
  // the runner has yet to send it.
  const int showing = _guesswho_clue_count(r);
  const int worth = _guesswho_award(showing, total);
  const bool right = choice == gw_right_option(gw.item);
  note_answer(r, *player, "guesswho");
  const int pts = right ? award(*player, worth, "guesswho") : 0;
  // "worth" is what the clue offered and "pts" what the player got, so a wrong guess keeps its
  // worth with 0 points.
  gw.answers[player->pid] =
      Json{{"choice", choice}, {"clue", showing}, {"pts", pts}, {"worth", worth}, {"at", runtime::mono()}};

  // Says what the guess is worth but not whether it was right; that is left for the result.
  to_player(*player, Json{{"type", "guesswho_locked"}, {"choice", choice}, {"clue", showing}, {"worth", worth}});
  gw_send_progress(r);
  co_await kit::maybe_close(room);
}

awaitable<void> guesswho_result(RoomPtr room) {
  if (!room || !kit::end_phase(*room, "guesswho")) co_return;
  Room& r = *room;
  GuessWhoState& gw = r.game->guesswho;
  r.state = "guesswho_result";
  // The runner only releases clues; the result never runs inside it.
  runtime::cancel_and_clear(gw.task);

  took_part(r, gw.answers);
  settle_round(r, "guesswho");  // the points went on when the guesses were locked

  const Json& item = gw.item;
  const int right = gw_right_option(item);
  const Json& options = msg::field(item, "options");
  // Stays empty when the answer is missing or points outside the options.
  const std::string answer_text =
      options.is_array() && right >= 0 && static_cast<std::size_t>(right) < options.size()
          ? msg::as_text(options[static_cast<std::size_t>(right)])
          : "";
  game_info("room {}: ROUND END    guesswho ({} guess(es))", r.code, gw.answers.size());

  std::vector<GuessRow> rows;
  for (const auto& [pid, a] : gw.answers.items()) {
    auto p = r.find_player(pid);
    if (!p) continue;  // gone from the room: the points stay, the row does not
    rows.push_back(GuessRow{p->name, msg::field(a, "choice") == Json(right),
                       static_cast<int>(msg::as_int(msg::field(a, "clue")).value_or(0)),
                       static_cast<int>(msg::as_int(msg::field(a, "pts")).value_or(0)),
                       msg::as_number(msg::field(a, "at")).value_or(0.0)});
  }
  // Points first, then the earlier clue, then the earlier guess. Of two wrong guesses at 0 points,
  // one made on clue 1 ranks above one made on clue 4.
  std::stable_sort(rows.begin(), rows.end(), [](const GuessRow& a, const GuessRow& b) {
    if (a.points != b.points) return a.points > b.points;
    if (a.clue != b.clue) return a.clue < b.clue;
    return a.at < b.at;
  });

  // The rows are sorted by now, so this is the best-placed right guess. If nobody guessed at all,
  // no line is said.
  const auto first_right = std::find_if(rows.begin(), rows.end(), [](const GuessRow& x) { return x.right; });
  if (first_right != rows.end() && first_right->clue == 1)
    say(r, "guesswho_first_clue", true, {{"n", first_right->name}});
  else if (first_right != rows.end())
    say(r, "guesswho_got_it", false, {{"n", first_right->name}, {"c", std::to_string(first_right->clue)}});
  else if (!gw.answers.empty())
    say(r, "guesswho_nobody", true);

  Json row_list = Json::array();
  for (const GuessRow& x : rows)
    row_list.push_back(Json{{"name", x.name}, {"right", x.right}, {"clue", x.clue}, {"points", x.points}});
  // Every clue is listed, not just the released ones, since the round can close before the last is
  // out.
  Json all_clues = Json::array();
  for (const auto& c : gw_clues(item)) all_clues.push_back(msg::as_text(c));
  std::string subject = msg::as_text(msg::field(item, "subject"));
  if (msg::trim(subject).empty()) subject = GW_NO_SUBJECT;

  Json host_msg{{"type", "guesswho_result"},
                {"answer", answer_text},
                {"fact", msg::as_text(msg::field(item, "fact"))},
                {"rows", std::move(row_list)},
                {"clues", std::move(all_clues)},
                {"total_clues", gw_total_clues(r)},
                // For a big screen that never saw the prompt.
                {"subject", subject},
                {"options", options.is_array() ? options : Json::array()},
                {"correct", right},
                {"leaderboard", leaderboard(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "guesswho_result", host_msg, false, /*racers=*/false);
  for (const auto& p : connected_players(r)) {
    // Phones get the host's message without the board, plus their own guess and score; "you" is
    // null for a player who made none.
    Json m = host_msg;
    m.erase("leaderboard");
    const Json& mine = msg::field(gw.answers, p->pid.c_str());
    m["you"] = mine.is_object() ? Json{{"right", msg::field(mine, "choice") == Json(right)},
                                       {"clue", mine["clue"]},
                                       {"points", mine["pts"]},
                                       {"choice", mine["choice"]}}
                                : Json();
    m["score"] = p->score;
    // Remembered before the send, which moves m away.
    kit::remember_phone_result(r, *p, m);
    to_player(*p, std::move(m));
  }

  // Whole seconds, with a floor of 3: a reveal time of 7.8 holds for 7, and 2.5 holds for 3.
  const double hold = std::max(GW_MIN_RESULT_SECS, std::floor(reveal_secs(r)));
  kit::after_result(room, "guesswho_result", hold, [](RoomPtr rm) { return next_question(std::move(rm)); });
  co_return;
}

}  // namespace ploverly
