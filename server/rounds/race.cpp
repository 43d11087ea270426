/*
 * Draws the whole race before betting opens, then lets it out step by step. start_race stores the
 * runners, odds, positions, winner and order in r.game->race and opens the betting phase;
 * record_race_bet files one bet per player; run_race opens the running phase and starts
 * race_ticker, which sends one set of positions per tick; race_result pays the bets by finishing
 * place. The room state goes from "race_bet" through "race_run" to "race_result". Whatever is sent
 * before the finish has to go through the views or helpers that stop at race.step, or the outcome
 * would leak.
 */
#include "server/rounds/race.h"

#include <algorithm>
#include <numeric>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/moves.h"
#include "server/rounds/wager.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

// The stable that generate_race draws from; its size is also the upper limit for the number of
// runners.
const std::array<Horse, 16> HORSES = {{
    {"Thunderhooves", "#ff5c6c"}, {"Sir Gallops", "#4da6ff"},   {"Lucky Latte", "#ffc94d"},
    {"Minty Meadows", "#3de0a0"}, {"Purple Reign", "#b98cff"},  {"Biscuit", "#ff9f45"},
    {"Hoof Hearted", "#7fd4ff"},  {"Nagging Doubt", "#e07be0"}, {"Sofa So Good", "#8de07b"},
    {"Bill's Regret", "#ffd97f"}, {"Glue Factory", "#c9a2ff"},  {"Last Orders", "#ff7f9f"},
    {"Mane Event", "#5fe0d0"},    {"Trotsky", "#ff6f4d"},       {"Neigh Bother", "#a0d8ff"},
    {"Furlong Time", "#d6c27a"},
}};

namespace {

using runtime::awaitable;

double uniform(double lo, double hi) { return lo + (hi - lo) * runtime::rand_unit(); }

// Rounds to 4 decimals, with ties to the even digit: 0.43216 becomes 4321.6, then 4322, then
// 0.4322.
double round4(double v) { return static_cast<double>(round_half_even(v * 10000.0)) / 10000.0; }

// Falls back to RACE_ODDS_FALLBACK for an index outside the list or an entry that is no integer,
// so callers need no check of their own.
int odds_of(const Room& r, int horse) {
  if (r.game->race.odds.is_array() && horse >= 0 && horse < static_cast<int>(r.game->race.odds.size()))
    if (auto o = msg::as_int32(r.game->race.odds[static_cast<std::size_t>(horse)])) return *o;
  return RACE_ODDS_FALLBACK;
}

int runners(const Room& r) { return r.game->race.horses.is_array() ? static_cast<int>(r.game->race.horses.size()) : 0; }

Json horses_with_odds(const Room& r) {
  Json out = Json::array();
  for (int i = 0; i < runners(r); ++i) {
    // A copy, so that adding the odds leaves the stored runner as it was.
    Json h = r.game->race.horses[static_cast<std::size_t>(i)];
    h["odds"] = odds_of(r, i);
    out.push_back(h);
  }
  return out;
}

/// A runner's finishing place, 0 for first; -1 when it is not in the order.
int place_of(const Room& r, int horse) {
  for (std::size_t i = 0; i < r.game->race.order.size(); ++i)
    if (msg::as_int32(r.game->race.order[i]) == horse) return static_cast<int>(i);
  return -1;
}

// An index outside the field gives an empty name, so a caller may pass -1 for an unknown runner.
std::string horse_name(const Room& r, int horse) {
  if (horse < 0 || horse >= runners(r)) return "";
  return msg::as_text(msg::field(r.game->race.horses[static_cast<std::size_t>(horse)], "name"));
}

awaitable<void> after_race(RoomPtr room) { co_await next_question(room); }

Json runners_shown(const Room& r) {
  Json horses = Json::array();
  for (const auto& h : r.game->race.horses) horses.push_back(Json{{"name", h.value("name", "")}, {"color", h.value("color", "")}});
  return horses;
}

/// Every runner's positions up to `step` (the ones the screens have been
/// shown), never further: a page holds no position before the race reaches it.
Json ticks_so_far(const Room& r, int step) {
  // The bound includes `step`: at step 0 each runner has one position, the start, and at step 3 it
  // has four.
  Json out = Json::array();
  for (const auto& line : r.game->race.ticks) {
    Json part = Json::array();
    if (line.is_array())
      for (int i = 0; i <= step && i < static_cast<int>(line.size()); ++i) part.push_back(line[static_cast<std::size_t>(i)]);
    out.push_back(std::move(part));
  }
  return out;
}

/// Each runner's position at `step`.
Json positions_at(const Room& r, int step) {
  Json out = Json::array();
  // A line too short for this step yields 0, which keeps the list aligned with the runner indexes.
  for (const auto& line : r.game->race.ticks)
    out.push_back(line.is_array() && step < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(step)] : Json(0));
  return out;
}

/// The race as far as it has run; a screen that comes back mid-race is told
/// how far in it is. The winner is told only with the result.
Json run_view(const Room& r, double left) {
  Json m{{"type", "race_run"},
         {"horses", runners_shown(r)},
         {"ticks", ticks_so_far(r, r.game->race.step)},
         {"step", r.game->race.step},
         {"tick_ms", r.race_tick_ms}};
  // Time run so far is the full length minus what is left: 12 seconds in all with 9 left gives
  // elapsed_ms 3000. Within the first half second the field is omitted and the race counts as just
  // starting.
  const double into = race_run_secs(r) - left;
  if (into > 0.5) m["elapsed_ms"] = static_cast<long long>(into * 1000.0);
  return m;
}

/// The race runs on the server's clock: every tick each screen is sent the
/// runners' next positions, so the result exists on no page before it is shown.
awaitable<void> race_ticker(RoomPtr room, GamePtr game) {
  Room& r = *room;
  // The first runner's line stands for them all, since generate_race gives every line the same
  // length.
  const int steps = r.game->race.ticks.empty() || !r.game->race.ticks[0].is_array()
                        ? 0
                        : static_cast<int>(r.game->race.ticks[0].size());
  // Starts at 1 because position 0 already went out with run_view when the phase opened.
  for (int step = 1; step < steps; ++step) {
    co_await runtime::sleep(r.race_tick_ms / 1000.0);
    // Checked after each sleep, as the game may have ended or the phase closed in the meantime.
    if (!r.plays(game) || r.state != "race_run") co_return;
    // Stored before the sends, so a screen that comes back now gets the same positions from
    // run_view.
    r.game->race.step = step;
    Json tick{{"type", "race_tick"}, {"step", step}, {"positions", positions_at(r, step)}};
    // The last step is the finish line: the winner is the one every screen now shows crossing it.
    if (step == steps - 1) tick["winner"] = r.game->race.winner;
    to_host(r, tick);
    to_all_players(r, tick);
  }
}

}  // namespace

// Fixes the outcome first and then shapes the positions to match it. Runners are drawn from
// HORSES, a strength per runner sets the odds and the chance to win, and the random run is then
// adjusted so that the chosen winner finishes ahead. Indexes in `winner`, `order`, `odds` and
// `ticks` all refer to places in `horses`.
Race generate_race(int n) {
  Race race;
  // Asking for 0 gives one runner and asking for 20 gives 16, so the code below can count on at
  // least one.
  const int k = std::clamp(n, 1, static_cast<int>(HORSES.size()));
  std::vector<int> stable(HORSES.size());
  std::iota(stable.begin(), stable.end(), 0);
  // A full shuffle of the indexes; keeping the first k of them gives distinct horses.
  for (int i = static_cast<int>(stable.size()) - 1; i > 0; --i)
    std::swap(stable[static_cast<std::size_t>(i)], stable[static_cast<std::size_t>(runtime::rand_int(0, i))]);
  stable.resize(static_cast<std::size_t>(k));
  for (int h : stable) race.horses.push_back(Json{{"name", HORSES[h].name}, {"color", HORSES[h].color}});

  std::vector<double> strength(k);
  for (auto& s : strength) s = uniform(1.0, 3.2);
  const double total = std::accumulate(strength.begin(), strength.end(), 0.0);
  for (double s : strength) {
    const double p = s / total;
    // Odds are the chance of losing over the chance of winning, kept within 2 to 9. Strength 3 out
    // of a total of 12 is p = 0.25 and pays 3; strength 1 out of 12 would pay 11 and is cut to 9.
    race.odds.push_back(static_cast<int>(std::clamp<long long>(round_half_even((1.0 - p) / p), 2, 9)));
  }

  // Favourites win more often: the winner is drawn by strength.
  double pick = runtime::rand_unit() * total;
  // The last runner is the default in case rounding leaves `pick` at zero or above after all the
  // subtractions.
  race.winner = k - 1;
  for (int i = 0; i < k; ++i) {
    // Walks through the strengths until the draw is used up: with strengths 1, 2 and 3 and a draw
    // of 2.5, the rest is 1.5 and then -0.5, so runner 1 wins.
    pick -= strength[static_cast<std::size_t>(i)];
    if (pick < 0) {
      race.winner = i;
      break;
    }
  }

  std::vector<double> speed(k);
  for (auto& s : speed) s = uniform(0.85, 1.15);
  // The boost makes the drawn winner look likely during the run, but does not guarantee the win;
  // the adjustment of the last position does.
  speed[static_cast<std::size_t>(race.winner)] *= 1.18;

  // Every line begins with the start at 0, so it ends up with RACE_TICKS + 1 positions.
  std::vector<std::vector<double>> pos(static_cast<std::size_t>(k), std::vector<double>{0.0});
  for (int t = 0; t < RACE_TICKS; ++t) {
    // Steps 0 to 6 vary by up to 0.03 and later ones by up to 0.07, so the field stays closer
    // together early on.
    const double spread = t < 6.4 ? 0.03 : 0.07;
    for (int i = 0; i < k; ++i) {
      auto& p = pos[static_cast<std::size_t>(i)];
      // The lower limit of 0.004 keeps a runner moving forward even when the random part outweighs
      // its speed.
      p.push_back(p.back() + std::max(0.004, speed[static_cast<std::size_t>(i)] / RACE_TICKS + uniform(-spread, spread)));
    }
  }
  auto& win = pos[static_cast<std::size_t>(race.winner)];
  double best_other = 0.0;
  for (int i = 0; i < k; ++i)
    if (i != race.winner) best_other = std::max(best_other, pos[static_cast<std::size_t>(i)].back());
  // Puts the winner 0.06 past the best of the others: 0.98 against 1.02 becomes 1.08. Only the
  // last position changes, so any catching up happens in the final step.
  win.back() = std::max(win.back(), best_other) + 0.06;
  // Scales the winner's finish to 1.0; in the same example the runner-up's 1.02 ends near 0.944.
  const double scale = 1.0 / win.back();
  for (int i = 0; i < k; ++i) {
    Json line = Json::array();
    auto& p = pos[static_cast<std::size_t>(i)];
    // Works on the stored positions themselves, so the sort further down ranks the same rounded
    // values that the screens get.
    for (auto& v : p) v = std::min(1.0, round4(v * scale));
    // Caps the last position of the others at 0.965, so even a close race ends with a visible gap
    // and the winner alone at 1.0.
    if (i != race.winner) p.back() = std::min(p.back(), 0.965);
    for (double v : p) line.push_back(v);
    race.ticks.push_back(line);
  }

  race.order.resize(static_cast<std::size_t>(k));
  std::iota(race.order.begin(), race.order.end(), 0);
  // Furthest first, which puts the winner at the front. Runners with equal final positions keep
  // their index order, so the result does not depend on the sort.
  std::stable_sort(race.order.begin(), race.order.end(), [&](int a, int b) {
    return pos[static_cast<std::size_t>(a)].back() > pos[static_cast<std::size_t>(b)].back();
  });
  race.tick_ms = RACE_TICK_MS;
  return race;
}

// The change in score for a bet. A place without a share, or -1 for a runner not found, loses the
// stake; otherwise a stake of 100 at odds of 5 with a share of 0.5 would bring 250.
long long race_payout(long long stake, int odds, int place) {
  if (place < 0 || place >= static_cast<int>(PLACE_SHARE.size())) return -stake;
  return round_half_even(static_cast<double>(stake) * odds * PLACE_SHARE[static_cast<std::size_t>(place)]);
}

// Allows one tick per position although the ticker sleeps one time fewer, so the finish is sent
// with a tick and RACE_FINISH_EXTRA to spare. At 41 positions and 250 ms that is 10.25 seconds
// plus the extra, with the last tick due after 10.
double race_run_secs(const Room& room) {
  const std::size_t positions = room.game->race.ticks.is_array() && !room.game->race.ticks.empty() && room.game->race.ticks[0].is_array()
                                    ? room.game->race.ticks[0].size()
                                    : RACE_TICKS + 1;
  return static_cast<double>(positions) * room.race_tick_ms / 1000.0 + RACE_FINISH_EXTRA;
}

awaitable<bool> start_race(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  game_info("room {}: ROUND START  race ({} player(s))", r.code, connected_players(r).size());
  co_await announce_round(room, "race");

  r.game->race.bets = Json::object();
  // The result exists from here on, while the bets are still open; the betting views therefore
  // send only the runners and their odds.
  Race race = generate_race(RACE_RUNNERS);
  r.game->race.horses = race.horses;
  r.game->race.ticks = race.ticks;
  r.game->race.winner = race.winner;
  r.race_tick_ms = race.tick_ms;
  r.game->race.odds = Json(race.odds);
  r.game->race.order = Json(race.order);

  RoundPhase phase;
  phase.state = "race_bet";
  phase.secs = rsecs(r, "race_bet_secs");
  phase.host_view = [](const Room& rm, double left) {
    return Json{{"type", "race_bet"},
                {"horses", horses_with_odds(rm)},
                {"bet", rm.game->race.bets.size()},
                {"players", connected_players(rm).size()},
                {"time", left}};
  };
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m{{"type", "race_bet"}, {"horses", horses_with_odds(rm)}, {"you", p.score}, {"time", left}};
    // A phone coming back sees the bet it already placed.
    const Json& mine = msg::field(rm.game->race.bets, p.pid.c_str());
    // A safe bet is stored as an object too, so it comes back to the phone like any other.
    if (mine.is_object()) {
      m["placed"] = mine;
      m["move"] = mine;
    }
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return run_race(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

awaitable<void> record_race_bet(const RoomPtr& room, const PlayerPtr& player, long long horse, long long stake) {
  if (!room || !player) co_return;
  Room& r = *room;
  // The first bet is final: a second one is dropped, whether it names a horse or plays safe.
  if (!kit::phase_in(r, "race_bet") || r.game->race.bets.contains(player->pid)) co_return;
  // Any negative horse means playing safe, stored with a null horse and a stake of 0 so that it
  // still counts as a bet placed.
  if (horse < 0) {
    r.game->race.bets[player->pid] = Json{{"horse", nullptr}, {"stake", 0}, {"safe", true}};
    to_player(*player, Json{{"type", "race_placed"}, {"horse", nullptr}, {"stake", 0}, {"safe", true}});
  } else {
    if (horse >= runners(r)) co_return;
    // A stake that is not on offer becomes the first one on the list. The cap below then works on
    // that value: a stake of 50 with 30 points becomes 30, while a player on 0 or less keeps the
    // 50.
    if (std::find(WAGER_STAKES.begin(), WAGER_STAKES.end(), stake) == WAGER_STAKES.end()) stake = WAGER_STAKES.front();
    // Nobody bets points they do not have; a player on nothing may still play.
    if (player->score > 0) stake = std::min<long long>(stake, player->score);
    r.game->race.bets[player->pid] = Json{{"horse", horse}, {"stake", stake}};
    note_answer(r, *player, "race");
    to_player(*player, Json{{"type", "race_placed"}, {"horse", horse}, {"stake", stake}});
  }
  // Safe bets count as moves as well, so a player who sits the race out does not hold up an early
  // close.
  kit::count_move(r, *player);
  const int bets = static_cast<int>(r.game->race.bets.size());
  to_host(r, Json{{"type", "race_betprogress"}, {"bet", bets}, {"players", connected_players(r).size()}});
  co_await kit::maybe_close(room);
}

awaitable<void> run_race(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  game_info("room {}: ROUND END    race ({} submission(s), state={})", r.code, r.game->race.bets.size(), r.state);
  // Lets the first close through and stops a later one, which would otherwise start the same race
  // again.
  if (!kit::end_phase(r, "race_bet")) co_return;
  RoundPhase phase;
  phase.state = "race_run";
  phase.secs = race_run_secs(r);
  phase.closes_early = false;  // nothing to move: the race runs its course
  phase.host_view = run_view;
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m = run_view(rm, left);
    // A safe bet has a null horse and a player without a bet has no entry; both end up with a null
    // index.
    const Json& horse = msg::field(msg::field(rm.game->race.bets, p.pid.c_str()), "horse");
    m["your_horse_index"] = horse.is_number_integer() ? horse : Json();
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return race_result(rm); };
  // Must be reset before the phase opens: run_view sends positions up to this step, and the value
  // left by an earlier race would show this one's finish at the start.
  r.game->race.step = 0;
  kit::open_phase(room, std::move(phase));
  r.game->spawn(race_ticker(room, r.game), "race ticks " + r.code);
}

awaitable<void> race_result(RoomPtr room) {
  if (!room || !kit::end_phase(*room, "race_run")) co_return;
  Room& r = *room;
  r.state = "race_result";
  took_part(r, r.game->race.bets);
  settle_round(r, "race");

  struct Outcome {
    // The defaults describe a player who placed no bet: not safe, no place, no horse and nothing
    // gained.
    bool safe = false;
    int place = -1;
    std::string horse;
    long long gained = 0;
  };
  std::map<std::string, Outcome> outcome;
  for (const auto& [pid, bet] : r.game->race.bets.items()) {
    const PlayerPtr p = r.find_player(pid);
    if (!p) continue;  // left before the pay-out
    Outcome o;
    // Safe bets, and any without a usable horse index, neither win nor lose and skip the award.
    if (msg::truthy(msg::field(bet, "safe")) || !msg::field(bet, "horse").is_number_integer()) {
      o.safe = true;
      outcome[pid] = o;
      continue;
    }
    const int horse = bet["horse"].get<int>();
    const long long stake = msg::as_int(msg::field(bet, "stake")).value_or(WAGER_STAKES.front());
    o.place = place_of(r, horse);
    o.horse = horse_name(r, horse);
    // Negative when the runner finished outside the paid places, so the same award call handles
    // wins and losses.
    o.gained = race_payout(stake, odds_of(r, horse), o.place);
    award(*p, static_cast<double>(o.gained), "race");
    if (o.place >= 0 && o.place < static_cast<int>(PLACE_SHARE.size()))
      say(r, "race_win", false, {{"n", p->name}, {"gain", std::to_string(o.gained)}, {"horse", o.horse}});
    else
      say(r, "race_loss", false, {{"n", p->name}, {"stake", std::to_string(stake)}});
    outcome[pid] = o;
  }

  const Json board = leaderboard(r);
  Json podium = Json::array();
  // Up to three names, fewer in a smaller field.
  for (std::size_t i = 0; i < r.game->race.order.size() && i < 3; ++i)
    podium.push_back(horse_name(r, msg::as_int32(r.game->race.order[i]).value_or(-1)));
  const std::string winner_name = horse_name(r, r.game->race.winner);
  const Json host_msg{{"type", "race_result"},
                      {"winner", r.game->race.winner},
                      {"winner_name", winner_name},
                      {"winner_odds", odds_of(r, r.game->race.winner)},
                      {"order", r.game->race.order},
                      {"podium", podium},
                      {"horses", horses_with_odds(r)},
                      {"leaderboard", board},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "race_result", host_msg, !setting_on(r, "auto_advance", true));
  static const char* const PLACES[] = {"1st", "2nd", "3rd"};
  const BoardSender racers(board);
  for (const auto& p : connected_players(r)) {
    auto it = outcome.find(p->pid);
    const Outcome o = it == outcome.end() ? Outcome{} : it->second;
    // The limit of 3 matches PLACES, which is indexed with this place further down.
    const bool placed = !o.safe && o.place >= 0 && o.place < 3;
    Json mine{{"type", "race_result"},
              {"winner_name", winner_name},
              {"won", !o.safe && o.place == 0},
              {"safe", o.safe},
              {"placed", placed ? Json(PLACES[o.place]) : Json()},
              {"your_horse", o.horse.empty() ? Json() : Json(o.horse)},
              {"gained", o.gained},
              {"score", p->score},
              {"rank", racers.place_of(p->pid)}};
    // Kept before the send, which moves the message away; the score in it already includes the
    // pay-out.
    kit::remember_phone_result(r, *p, mine);
    racers.send(*p, std::move(mine));
  }
  // When auto_advance is off nothing is scheduled here, so the result stays on screen; when it is
  // on, RACE_RESULT_MIN_SECS is the least time it is shown.
  if (setting_on(r, "auto_advance", true))
    kit::after_result(room, "race_result", std::max(reveal_secs(r), RACE_RESULT_MIN_SECS), after_race);
}

}  // namespace ploverly
