#include "server/game/holding.h"

#include <cmath>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/away.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

const std::map<std::string, double> HOLD_SETTINGS = {
    {"off", 0.0}, {"short", 5.0}, {"normal", 6.0}, {"long", 10.0}};

namespace {

using runtime::awaitable;

template <typename Answered>
PlayerPtr find_candidate(const Room& room, Answered&& answered) {
  if (hold_seconds(room) <= 0.0 || room.hold_spent >= HOLD_BUDGET) return nullptr;
  const double now = runtime::wall();
  for (const auto& p : room.players) {
    if (answered(p->pid)) continue;
    // A closed connection is never waited for.
    if (!p->connected || !p->ws || !p->ws->is_open()) continue;
    if (joined_this_step(room, *p)) continue;
    // Somebody present simply has not answered yet: nobody is waited for.
    if (presence(*p) == "here") return nullptr;
    if (room.hold_last && *room.hold_last == p->pid) continue;
    if (now - p->last_beat > HOLD_QUIET_MAX) continue;  // quiet since before this round
    return p;
  }
  return nullptr;
}

bool answered_in(const Json& submitted, const std::string& pid) {
  if (submitted.is_object()) return submitted.contains(pid);
  if (submitted.is_array())
    for (const auto& v : submitted)
      if (v.is_string() && v.get_ref<const std::string&>() == pid) return true;
  return false;
}

void send_holding(Room& room, const Player* awaited, double secs) {
  const Json name = awaited ? Json(awaited->name) : Json(nullptr);
  to_host(room, Json{{"type", "holding"}, {"name", name}, {"secs", secs}});
  for (const auto& p : connected_players(room))
    to_player(*p, Json{{"type", "holding"}, {"name", name}, {"secs", secs}, {"mine", awaited == p.get()}});
}

awaitable<void> close_now(RoomPtr room, Closer closer) {
  clear_hold(*room);
  runtime::cancel_and_clear(room->game->timer_task);
  co_await closer(room);
}

awaitable<void> hold_or_close(RoomPtr room, PlayerPtr candidate, Closer closer) {
  if (!candidate) {
    co_await close_now(room, std::move(closer));
    co_return;
  }
  Room& r = *room;
  const double secs = std::min(hold_seconds(r), HOLD_BUDGET - r.hold_spent);
  r.hold_spent += secs;
  r.hold_last = candidate->pid;
  game_info("room {}: holding {:.0f}s for {} (budget {:.0f}s of {:.0f}s used)", r.code, secs,
            msg::log_text(candidate->name), r.hold_spent, HOLD_BUDGET);
  live_note(r, "hold", "Held " + std::to_string(static_cast<long long>(std::nearbyint(secs))) + "s for " +
                           candidate->name);
  r.game->hold_showing = true;
  send_holding(r, candidate.get(), secs);
  // One hold per room: a new one replaces the old.
  if (runtime::_pending_here(r.game->hold_task)) r.game->hold_task.cancel();
  r.game->hold_task = r.game->spawn(_hold_then(room, secs, std::move(closer), r.state, r.gen), "hold " + r.code);
}

}  // namespace

double hold_seconds(const Room& room) {
  std::string v = msg::lower(msg::trim(msg::as_text(msg::field(room.settings, "hold_for_drops"))));
  if (v.empty()) v = "normal";
  auto it = HOLD_SETTINGS.find(v);
  return it == HOLD_SETTINGS.end() ? HOLD_DEFAULT : it->second;
}

PlayerPtr hold_candidate(const Room& room, const Json& submitted) {
  return find_candidate(room, [&](const std::string& pid) { return answered_in(submitted, pid); });
}

PlayerPtr hold_candidate(const Room& room, const std::set<std::string>& submitted) {
  return find_candidate(room, [&](const std::string& pid) { return submitted.count(pid) > 0; });
}

awaitable<void> close_early(RoomPtr room, Json submitted, Closer closer) {
  co_await hold_or_close(room, hold_candidate(*room, submitted), std::move(closer));
}

awaitable<void> close_early(RoomPtr room, std::set<std::string> submitted, Closer closer) {
  co_await hold_or_close(room, hold_candidate(*room, submitted), std::move(closer));
}

void clear_hold(Room& room) {
  // The hold task forgets itself before it calls this on its way to closing
  // the round, so what is recorded here is never the task running this call.
  if (runtime::_pending_here(room.game->hold_task)) room.game->hold_task.cancel();
  room.game->hold_task = runtime::Task();
  if (room.game->hold_showing) {
    room.game->hold_showing = false;
    send_holding(room, nullptr, 0);
  }
}

awaitable<void> _hold_then(RoomPtr room, double secs, Closer closer, std::string state, int gen) {
  co_await runtime::sleep(secs);  // a cancellation ends the hold quietly
  // Nothing replaced this hold (a replacement cancels it), so the recorded
  // task is this one: forget it, so clearing the notice cannot cancel the
  // very task that is about to close the round.
  room->game->hold_task = runtime::Task();
  if (room->state != state || (gen >= 0 && room->gen != gen)) {
    clear_hold(*room);  // the round moved on by itself (or the game did)
    co_return;
  }
  clear_hold(*room);
  // Nothing closes while the host has paused: the resumed clock, or the
  // re-check on resuming, does it then.
  if (room->game->paused) co_return;
  runtime::cancel_and_clear(room->game->timer_task);
  try {
    co_await closer(room);
  } catch (...) {
    auto e = std::current_exception();
    if (runtime::is_cancellation(e)) throw;
    std::string what = "unknown error";
    try {
      throw;
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
    game_warn("room {}: hold close failed: {}", room->code, what);
  }
}

}  // namespace ploverly
