/*
 * Puts a betting phase in front of one ordinary trivia question. Starting the round clears the
 * stakes and opens a kit phase whose views can redraw any returning screen. Stakes arrive phone by
 * phone into the game's wager state, keyed by player id, and each accepted one may close the
 * betting early. The close makes the stored question the current trivia question and sets the
 * wager flag, after which the shared trivia code takes over. The stakes must outlive the betting
 * phase, because the question messages still read them.
 */
#include "server/rounds/wager.h"

#include <algorithm>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/holding.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/moves.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

Json stake_options() { return Json(std::vector<long long>(WAGER_STAKES.begin(), WAGER_STAKES.end())); }

bool is_stake(long long amount) {
  return std::find(WAGER_STAKES.begin(), WAGER_STAKES.end(), amount) != WAGER_STAKES.end();
}


// Falls back to the first stake, 100, for a player with no stored stake. The default is not
// written back, so the count of staked players stays true.
long long stake_of(const Room& room, const Player& p) {
  return msg::as_int(msg::field(room.game->wager.stakes, p.pid.c_str())).value_or(WAGER_STAKES.front());
}

/// The wager's question message marks itself as outside the numbered
/// questions and as a wager, whatever the trivia position is.
void mark_wager(Json& m) {
  m["index"] = 0;
  m["total"] = 0;
  m["wager"] = true;
}


// Old answers and removed options are emptied before the phase opens, and the messages are built
// only after the shuffle, from the question as it then stands.
void serve_wager_question(const RoomPtr& room) {
  Room& r = *room;
  clear_hold(r);
  r.game->current = r.game->wager.q;
  r.game->answers = Json::object();
  r.game->removed = Json::object();
  r.game->wager.active = true;
  r.game->paused = false;
  r.game->paused_remaining.reset();
  r.state = "question";
  r.game->q_start = runtime::mono();
  _shuffle_current(r);
  open_question_phase(r);
  // Replaces the host view of the phase just opened, so a redrawn host screen gets the wager marks
  // and the current counts. It must follow the opening, since it writes into that phase.
  r.game->phase->host_view = [](const Room& rm, double left) {
    return wager_question_for_host(rm, left, static_cast<int>(rm.game->answers.size()),
                                   static_cast<int>(count_answering(rm)));
  };

  const double time = question_secs(r);
  to_host(r, wager_question_for_host(r, time, 0, connected_count(r)));
  const double lock = msg::as_number(msg::field(r.settings, "answer_lock_seconds")).value_or(0.0);
  for (const auto& p : connected_players(r)) to_player(*p, wager_question_for_player(r, *p, time, lock));
  // The ordinary question clock, keyed by the unchanged trivia position;
  // from here on answers, the early close and the reveal are the trivia's.
  start_question_clock(room);
}

}  // namespace

awaitable<bool> start_wager(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  // Checked before the rules card, so a skipped wager shows nothing and leaves the game state as
  // it was.
  if (!r.game->wager.q.is_object() || !msg::field(r.game->wager.q, "options").is_array()) {
    game_warn("room {}: the wager has no question, skipping it", r.code);
    co_return false;
  }
  game_info("room {}: ROUND START  wager ({} player(s))", r.code, connected_count(r));
  co_await announce_round(room, "wager");

  r.game->wager.stakes = Json::object();
  r.game->wager.active = false;
  RoundPhase phase;
  phase.state = "wager_bet";
  phase.secs = rsecs(r, "wager_bet_secs");
  phase.host_view = [](const Room& rm, double left) {
    return Json{{"type", "wager_bet"},
                {"options", stake_options()},
                {"staked", rm.game->wager.stakes.size()},
                {"players", connected_count(rm)},
                {"time", left}};
  };
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m{{"type", "wager_bet"}, {"options", stake_options()}, {"score", p.score}, {"time", left}};
    // A phone coming back sees the stake it already chose.
    const Json& mine = msg::field(rm.game->wager.stakes, p.pid.c_str());
    // A phone with no stake yet gets neither field.
    if (mine.is_number_integer()) {
      m["stake"] = mine;
      m["move"] = Json{{"stake", mine}};
    }
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return begin_wager_question(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

awaitable<void> record_wager_stake(RoomPtr room, PlayerPtr player, long long amount) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (!kit::phase_in(r, "wager_bet") || !is_stake(amount)) co_return;
  r.game->wager.stakes[player->pid] = amount;  // a later stake replaces an earlier one
  kit::count_move(r, *player);
  note_answer(r, *player, "wager");
  to_player(*player, Json{{"type", "wager_staked"}, {"stake", amount}});
  // The size counts players, not messages: one who sends 100 and then 500 still counts once.
  to_host(r, Json{{"type", "wager_progress"}, {"staked", r.game->wager.stakes.size()}, {"players", connected_count(r)}});
  co_await kit::maybe_close(room);
}

// Ending the phase doubles as the guard: when the timer and an early close both get here, the
// second finds no betting phase and stops, so the question is served once.
awaitable<void> begin_wager_question(RoomPtr room) {
  if (!room || !kit::end_phase(*room, "wager_bet")) co_return;
  serve_wager_question(room);
  co_return;
}

Json wager_question_for_player(const Room& room, const Player& player, double time, double lock) {
  // The marks go on after the ordinary message is built, so they overwrite its numbering.
  Json m = question_for_player(room, player, time, lock);
  mark_wager(m);
  m["can_5050"] = false;
  m["stake"] = stake_of(room, player);
  return m;
}

Json wager_question_for_host(const Room& room, double time, int answered, int players) {
  Json m = question_for_host(room, time, answered, players);
  mark_wager(m);
  return m;
}

}  // namespace ploverly
