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


awaitable<void> bet_timer(RoomPtr room, double secs) {
  co_await runtime::sleep(secs);
  if (room->state == "wager_bet") co_await begin_wager_question(room);
}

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

  const double time = question_secs(r);
  Json host_msg = question_for_host(r, time, 0, connected_count(r));
  mark_wager(host_msg);
  to_host(r, host_msg);
  const double lock = msg::as_number(msg::field(r.settings, "answer_lock_seconds")).value_or(0.0);
  for (const auto& p : connected_players(r)) {
    Json m = question_for_player(r, *p, time, lock);
    mark_wager(m);
    m["can_5050"] = false;
    m["stake"] = stake_of(r, *p);
    to_player(*p, m);
  }
  // The ordinary question clock, keyed by the unchanged trivia position;
  // from here on answers, the early close and the reveal are the trivia's.
  start_question_clock(room);
}

}  // namespace

awaitable<bool> start_wager(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  if (!r.game->wager.q.is_object() || !msg::field(r.game->wager.q, "options").is_array()) {
    game_warn("room {}: the wager has no question, skipping it", r.code);
    co_return false;
  }
  game_info("room {}: ROUND START  wager ({} player(s))", r.code, connected_count(r));
  co_await announce_round(room, "wager");

  r.state = "wager_bet";
  r.game->wager.stakes = Json::object();
  r.game->wager.active = false;
  const double secs = rsecs(r, "wager_bet_secs");
  to_host(r, Json{{"type", "wager_bet"},
                  {"options", stake_options()},
                  {"staked", 0},
                  {"players", connected_count(r)},
                  {"time", secs}});
  for (const auto& p : connected_players(r))
    to_player(*p, Json{{"type", "wager_bet"}, {"options", stake_options()}, {"score", p->score}, {"time", secs}});

  runtime::cancel_and_clear(r.game->timer_task);
  r.game->timer_task = r.game->spawn(bet_timer(room, secs), "wager bet timer " + r.code);
  co_return true;
}

awaitable<void> record_wager_stake(RoomPtr room, PlayerPtr player, long long amount) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (r.state != "wager_bet" || !is_stake(amount)) co_return;
  r.game->wager.stakes[player->pid] = amount;
  note_answer(r, *player, "wager");
  to_player(*player, Json{{"type", "wager_staked"}, {"stake", amount}});
  to_host(r, Json{{"type", "wager_progress"}, {"staked", r.game->wager.stakes.size()}, {"players", connected_count(r)}});

  if (everyone_moved(r, r.game->wager.stakes))
    co_await close_early(room, r.game->wager.stakes, [](const RoomPtr& rm) { return begin_wager_question(rm); });
}

awaitable<void> begin_wager_question(RoomPtr room) {
  if (!room || room->state != "wager_bet") co_return;
  serve_wager_question(room);
  co_return;
}

}  // namespace ploverly
