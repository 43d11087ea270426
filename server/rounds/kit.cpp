/*
 * Keeps the table of round kinds and runs the frame their screens go through. open_phase puts a
 * phase on the game, sends the views and starts a clock; moves lead to maybe_close, and the clock
 * or an early close runs the phase's close, which ends it through end_phase. remember_result keeps
 * the result for the resync calls while after_result waits to move on. Tasks that slept check the
 * game, phase or room state again before acting, so a stale one ends quietly.
 */
#include "server/rounds/kit.h"

#include <cmath>

#include "server/core/delivery.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/trivia.h"
#include "server/rounds/round_starters.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

// Built on first use, so a round that registers while other globals are still being set up finds a
// finished map.
std::map<std::string, RoundSpec>& table() {
  static std::map<std::string, RoundSpec> TABLE;
  return TABLE;
}

// The phase clock: the phase's length, then its close if the very same
// phase of the very same game is still open.
awaitable<void> phase_clock(RoomPtr room, GamePtr game, std::shared_ptr<RoundPhase> phase) {
  co_await runtime::sleep(phase->secs);
  // The phase is compared by pointer, not just by name: a later phase with the same state name
  // must not be closed by this older clock.
  if (!room->plays(game) || game->phase != phase || room->state != phase->state) co_return;
  // This task is the recorded clock; forget it so the close's own end of the
  // clock cannot cancel the task that is running the close.
  game->timer_task = runtime::Task();
  // `phase` is held here by shared_ptr, so the close function survives when end_phase drops the
  // game's pointer to it midway.
  co_await phase->close(room);
}

awaitable<void> close_open_phase(RoomPtr room, std::shared_ptr<RoundPhase> phase) {
  if (room->game->phase != phase || room->state != phase->state) co_return;
  co_await phase->close(room);
}

awaitable<void> wait_then(RoomPtr room, GamePtr game, std::string state, double secs,
                          std::function<awaitable<void>(RoomPtr)> then) {
  // The try covers the wait alone: a cancelled wait ends quietly without running `then`, while
  // errors raised by `then` itself pass through.
  try {
    co_await _wait_or_skip(room, secs);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (!room->plays(game) || room->state != state) co_return;
  co_await then(room);
}

}  // namespace

// A 20-second phase opened 7.5 seconds ago has 12.5 left; past its end it reads 0, as does a phase
// without a clock.
double RoundPhase::time_left() const {
  if (secs <= 0) return 0.0;
  return std::max(0.0, secs - (runtime::mono() - opened));
}

const std::map<std::string, RoundSpec>& round_table() { return table(); }

void add_round(RoundSpec spec) {
  std::string key = spec.key;
  // The step walker starts a round through its slot, where a test may stand
  // in for it.
  auto start = spec.start;
  replace_round_starter(key, [start](const RoomPtr& room) { return start(room); });
  table()[key] = std::move(spec);
}

void remove_round(const std::string& key) { table().erase(key); }

const RoundSpec* find_round(const std::string& key) {
  auto it = table().find(key);
  return it == table().end() ? nullptr : &it->second;
}

namespace kit {

// Answers may be objects holding `field` or bare numbers. With n = 4, the choices 2, 2, 0 and 7
// give [1, 0, 2, 0]; the 7 is dropped.
Json live_tally(const Json& answers, std::size_t n, const char* field) {
  std::vector<long long> counts(n, 0);
  if (answers.is_object())
    for (const auto& [pid, a] : answers.items()) {
      const Json& c = a.is_object() ? msg::field(a, field) : a;
      if (!c.is_number_integer()) continue;
      const long long v = c.get<long long>();
      if (v >= 0 && static_cast<std::size_t>(v) < n) ++counts[static_cast<std::size_t>(v)];
    }
  Json out = Json::array();
  for (long long v : counts) out.push_back(v);
  return out;
}

Json live_item(const Json& item, const Json& answers, const char* fallback_text) {
  if (!item.is_object()) return Json();
  Json options = msg::field(item, "options");
  if (!options.is_array()) options = Json::array();
  std::string t = msg::as_text(msg::field(item, "text"));
  if (t.empty()) t = fallback_text;
  // Counted before `options` is moved into the result below; the tally needs the size afterwards.
  const std::size_t n = options.size();
  return Json{{"text", t},
              {"options", std::move(options)},
              {"answer", msg::as_int(msg::field(item, "answer")).value_or(0)},
              {"tally", live_tally(answers, n)}};
}

bool auto_advance(const Room& room) { return setting_on(room, "auto_advance", true); }

void open_phase(const RoomPtr& room, RoundPhase spec) {
  Room& r = *room;
  Game& g = *r.game;
  auto phase = std::make_shared<RoundPhase>(std::move(spec));
  phase->opened = runtime::mono();
  // The old hold and clock stop before the new phase goes in, so neither can close it.
  clear_hold(r);
  runtime::cancel_and_clear(g.timer_task);
  g.phase = phase;
  g.result = ResultScreen{};
  r.state = phase->state;
  g.moves.open(r);

  const double left = phase->secs;
  const Json host_msg = phase->host_view(r, left);
  to_host(r, host_msg);
  if (phase->player_view) {
    for (const auto& p : r.players)
      if (p->connected) to_player(*p, phase->player_view(r, *p, left));
  } else {
    to_all_players(r, host_msg);
  }
  // With 0 seconds no clock runs, and the phase waits for its moves or for the round to end it.
  if (phase->secs > 0)
    g.timer_task = g.spawn(phase_clock(room, r.game, phase), phase->state + " clock " + r.code);
}

RoundPhase* phase_in(const Room& room, const std::string& state) {
  const auto& ph = room.game->phase;
  return ph && ph->state == state && room.state == state ? ph.get() : nullptr;
}

bool end_phase(Room& room, const std::string& state) {
  if (!phase_in(room, state)) return false;
  // Dropping the phase makes the first caller win when the clock and the last move both lead to a
  // close. The room state is left as it was, for the caller to move on.
  room.game->phase.reset();
  runtime::cancel_and_clear(room.game->timer_task);
  clear_hold(room);
  return true;
}

bool count_move(Room& room, const Player& player) { return room.game->moves.note(room, player); }

awaitable<void> maybe_close(const RoomPtr& room) {
  const auto phase = room->game->phase;
  if (!phase || !phase->closes_early || room->state != phase->state) co_return;
  if (phase->all_in ? !phase->all_in(*room) : !room->game->moves.everyone(*room)) co_return;
  if (!phase->holds) {
    co_await close_open_phase(room, phase);
    co_return;
  }
  std::set<std::string> moved(room->game->moves.moved().begin(), room->game->moves.moved().end());
  // Named, not a temporary inside the co_await: GCC 12 destroys a capturing
  // temporary there twice.
  Closer closer = [phase](const RoomPtr& rm) { return close_open_phase(rm, phase); };
  co_await close_early(room, std::move(moved), std::move(closer));
}

awaitable<void> recheck(const RoomPtr& room) {
  const auto phase = room->game->phase;
  if (!phase || !phase->closes_early || room->state != phase->state) co_return;
  // With nobody left the phase waits: the empty-room halt decides, and
  // whoever comes back still has the phase open.
  if (count_connected(*room) == 0) co_return;
  // With all_in set the recount is skipped, because maybe_close asks all_in itself.
  if (!phase->all_in && !room->game->moves.recount(*room)) co_return;
  co_await maybe_close(room);
}

void remember_result(Room& room, const std::string& state, const Json& host_msg, bool waits_for_next,
                     bool racers) {
  // With the phase gone, the resync calls look at the result. They match `state` against the
  // room's, so the caller sets the room to the same state. Call this before remember_phone_result,
  // as it clears the phones' parts.
  room.game->phase.reset();
  ResultScreen& res = room.game->result;
  res.state = state;
  res.host = host_msg;
  res.phones.clear();
  res.waits_for_next = waits_for_next;
  res.racers = racers;
}

void remember_phone_result(Room& room, const Player& player, const Json& personal) {
  room.game->result.phones[player.pid] = personal;
}

void after_result(const RoomPtr& room, const std::string& state, double secs,
                  std::function<awaitable<void>(RoomPtr)> then) {
  Game& g = *room->game;
  // A wait left from an earlier result is cancelled first, so two waits cannot both advance the
  // room.
  runtime::cancel_and_clear(g.reveal_task);
  g.reveal_task = g.spawn(wait_then(room, room->game, state, secs, std::move(then)), state + " wait " + room->code);
}

namespace {

// A screen that comes back mid-phase: its view names the seconds left as
// `secs`, while `time` stays the phase's whole length (its bar starts part
// of the way down).
Json caught_up(Json m, const RoundPhase& ph, double left) {
  // With 12 of 30 seconds left, a view saying time 12 becomes secs 12 and time 30. A view that
  // sets `secs` itself is left alone.
  if (m.is_object() && m.contains("time") && !m.contains("secs") && ph.secs > 0) {
    m["secs"] = left;
    m["time"] = ph.secs;
  }
  return m;
}

}  // namespace

bool resync_host(const RoomPtr& room) {
  Room& r = *room;
  if (const auto& ph = r.game->phase; ph && ph->state == r.state) {
    // Whole seconds with a floor of 1: 12.7 is sent as 12 and 0.4 as 1.
    const double left = std::max(1.0, std::floor(ph->time_left()));
    to_host(r, caught_up(ph->host_view(r, left), *ph, left));
    return true;
  }
  const ResultScreen& res = r.game->result;
  if (!res.state.empty() && res.state == r.state && res.host.is_object()) {
    // With the board as it is now: scores may have moved since (par credits).
    Json m = res.host;
    if (m.contains("leaderboard")) m["leaderboard"] = leaderboard(r);
    to_host(r, m);
    return true;
  }
  return false;
}

bool resync_player(const RoomPtr& room, const PlayerPtr& player) {
  Room& r = *room;
  if (const auto& ph = r.game->phase; ph && ph->state == r.state) {
    const double left = std::max(1.0, std::floor(ph->time_left()));
    to_player(*player, caught_up(ph->player_view ? ph->player_view(r, *player, left) : ph->host_view(r, left), *ph, left));
    return true;
  }
  const ResultScreen& res = r.game->result;
  if (!res.state.empty() && res.state == r.state) {
    auto it = res.phones.find(player->pid);
    // A phone with no part kept, such as one that was away when the result went up, is reported as
    // not handled.
    if (it == res.phones.end()) return false;
    Json personal = it->second;
    personal["score"] = player->score;
    if (res.racers) {
      BoardSender(leaderboard(r)).send(*player, personal);
    } else {
      if (personal.contains("leaderboard")) personal["leaderboard"] = leaderboard(r);
      to_player(*player, personal);
    }
    return true;
  }
  return false;
}

}  // namespace kit
}  // namespace ploverly
