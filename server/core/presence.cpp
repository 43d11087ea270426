#include "server/core/presence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/rooms.h"
#include "server/game/away.h"
#include "server/game/halt.h"
#include "server/game/room_lifecycle.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

/// Whole seconds, to the nearest (exact halves to the even neighbour).
long long whole(double secs) { return static_cast<long long>(std::nearbyint(secs)); }

}  // namespace

// Returned by reference so that ensure_heartbeat can store a new task in the one shared slot.
runtime::Task& heartbeat_task() {
  static runtime::Task task;
  return task;
}

// Carries two clocks: "t" is wall time in seconds, "ms" is monotonic milliseconds. _note_rtt
// subtracts an echoed "ms" from the same monotonic clock, so the two must stay in step.
Json heartbeat_message() {
  return Json{{"type", "hb"},
              {"t", static_cast<long long>(std::floor(runtime::wall()))},
              {"ms", static_cast<long long>(std::floor(runtime::mono() * 1000.0))}};
}

// Runs for each phone that connects, so it does nothing while the task is pending. Failures are
// only logged, and the connection carries on without a heartbeat.
void ensure_heartbeat() {
  auto& task = heartbeat_task();
  if (runtime::_pending_here(task)) return;
  try {
    if (!runtime::current_loop()) {
      game_warn("couldn't start the heartbeat: {}", "no event loop is running");
      return;
    }
    task = runtime::spawn(_heartbeat_loop(), "heartbeat");
    if (!task) {
      game_warn("couldn't start the heartbeat: {}", "the task did not start");
      return;
    }
    game_info("heartbeat started (every {:.0f}s)", HEARTBEAT_SECS);
  } catch (const std::exception& e) {
    game_warn("couldn't start the heartbeat: {}", e.what());
  }
}

runtime::awaitable<void> _heartbeat_tick() {
  // One buffer for every screen: the heartbeat is the same for all. With
  // thousands of screens it goes out SEND_CHUNK at a time, each batch written
  // before the next is queued, and freshly dated so its time stays true.
  auto text = frame(heartbeat_message());
  // Counts sends across all rooms, not per room, so many small rooms are paced like one large one.
  std::size_t sent = 0;
  auto pace = [&]() -> runtime::awaitable<void> {
    if (++sent % SEND_CHUNK != 0) co_return;
    co_await runtime::yield();
    text = frame(heartbeat_message());
  };
  for (const auto& room : ROOMS().snapshot()) {
    try {
      if (room->host) {
        _safe_send(room->host, text);
        co_await pace();
      }
      // A copy, because pace() may suspend and a join or leave could then change room->players in
      // the middle of the loop.
      const auto players = room->players;
      for (const auto& p : players)
        if (p->connected && p->ws) {
          _safe_send(p->ws, text);
          co_await pace();
        }
      _watch_presence(*room);
    } catch (...) {
      // A failing room never stops the heartbeat for the others; only a
      // cancellation ends the round.
      if (runtime::is_cancellation(std::current_exception())) throw;
    }
  }
}

runtime::awaitable<void> _heartbeat_loop() {
  for (;;) {
    // Only the sleep and the pacing can end the loop: they throw when the
    // task is cancelled.
    co_await runtime::sleep(HEARTBEAT_SECS);
    try {
      co_await _heartbeat_tick();
    } catch (...) {
      if (runtime::is_cancellation(std::current_exception())) throw;
    }
  }
}

void _watch_presence(Room& room) {
  const auto players = room.players;
  for (const auto& p : players) {
    try {
      const std::string now = presence(*p);
      const std::string was = p->presence_said;
      if (now == "away" && !between_games(room.state)) room.game->round_went_away.insert(p->pid);
      if (now == was) continue;
      p->presence_said = now;
      if (now == "away") {
        // Away from the last time it was heard from, not from this heartbeat, which
        // comes at least AWAY_AFTER seconds later; and back from the time it was
        // heard again. So a phone's time away is the silence it really had.
        p->away_since = p->last_beat;
        game_info("room {}: {} went AWAY (quiet {:.0f}s)", room.code, msg::log_value(p->name),
                  runtime::wall() - p->last_beat);
        p->drops += 1;
        live_note(room, "away", p->name + "'s device dropped out");
        to_host(room, Json{{"type", "presence"}, {"pid", p->pid}, {"name", p->name}, {"state", "away"}});
      } else if (was == "away") {
        const double secs = p->away_since ? std::max(0.0, p->last_beat - *p->away_since) : 0.0;
        game_info("room {}: {} is BACK after {:.0f}s", room.code, msg::log_value(p->name), secs);
        const Json summary = away_summary(*p);
        const int missed = summary.value("missed", 0);
        std::string text = p->name + " came back after " + std::to_string(whole(secs)) + "s";
        if (missed != 0) text += ", " + std::to_string(missed) + " question(s) missed";
        live_note(room, "back", text);
        to_host(room, Json{{"type", "presence"},
                           {"pid", p->pid},
                           {"name", p->name},
                           {"state", "back"},
                           {"seconds", whole(secs)},
                           {"missed", summary["missed"]},
                           {"par_questions", summary["par_questions"]},
                           {"indexes", summary["indexes"]}});
      }
      // "here" <-> "unsteady" is only remembered, never announced.
    } catch (...) {
    }
  }
}

// Keeps the player's smallest round trip. With "ms" 5000 echoed when the clock reads 5042, the
// sample is 42; a later 60 is ignored, a later 30 replaces it.
void _note_rtt(Player& player, const Json& msg) {
  if (!msg.is_object()) return;
  auto it = msg.find("hb_ms");
  if (it == msg.end()) return;
  const auto sent = msg::as_number(*it);
  if (!sent || !std::isfinite(*sent)) return;
  const double rtt = runtime::mono() * 1000.0 - *sent;
  // Only the minimum means anything: a busy phone makes a sample late, nothing
  // makes one early. A "future" echo is a wrong clock, not a fast link.
  if (!(rtt >= 0.0 && rtt < RTT_WINDOW_MS)) return;
  if (!player.rtt_ms || rtt < *player.rtt_ms) player.rtt_ms = rtt;
}

// Starts at most one timer per room. The current gen is passed by value, so the timer can tell
// later whether its game is still the one running.
void schedule_empty_halt(const RoomPtr& room) {
  if (!room) return;
  if (between_games(room->state) || runtime::_pending_here(room->empty_task)) return;
  game_warn("room {}: everyone disconnected mid-game, holding for {:.0f}s", room->code,
            EMPTY_GRACE_SECONDS);
  room->empty_task = runtime::spawn(_empty_grace_timer(room, room->gen), "empty grace " + room->code);
}

// Holds its own RoomPtr, which keeps the room alive through the sleep. Everything is checked again
// afterwards because the room may have changed, closed or refilled meanwhile.
runtime::awaitable<void> _empty_grace_timer(RoomPtr room, int gen) {
  co_await runtime::sleep(EMPTY_GRACE_SECONDS);
  if (room->gen != gen) co_return;
  if (!ROOMS().is_registered(*room)) co_return;
  if (between_games(room->state)) co_return;
  if (!connected_players(*room).empty()) co_return;
  game_warn("room {}: halting, still empty after {:.0f}s", room->code, EMPTY_GRACE_SECONDS);
  halt_game(room, "empty");
}

void cancel_empty_halt(Room& room) {
  if (runtime::_pending_here(room.empty_task)) {
    room.empty_task.cancel();
    game_info("room {}: player returned, halt cancelled", room.code);
  }
  room.empty_task = runtime::Task();
  // An advance that found the room empty is owed: take it now that
  // somebody is back, or nothing would ever move the game on.
  if (room.game->stalled && !between_games(room.state) && game_hooks().next_question) {
    room.game->stalled = false;
    if (RoomPtr ptr = ROOMS().find(room.code); ptr.get() == &room)
      room.game->spawn([](GameHooks::Fn<> run, RoomPtr r) -> runtime::awaitable<void> { co_await run(r); }(
                           game_hooks().next_question, ptr),
                       "advance on return " + room.code);
  }
}

}  // namespace ploverly
