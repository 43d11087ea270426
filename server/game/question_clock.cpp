// The question clock and the result-screen waits every result shares.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include "server/core/host_conn.h"
#include "server/game/sequence.h"
#include "server/game/timing.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

void _shift_question_start(Room& room, double secs) {
  room.game->q_start += secs;
  for (auto& [pid, a] : room.game->answers.items()) {
    if (!a.is_object()) continue;
    auto t = a.find("t");
    if (t != a.end() && t->is_number()) *t = t->get<double>() + secs;
  }
}

using runtime::awaitable;
using namespace trivia_items;

double question_secs(const Room& room) { return std::max(1.0, setting_secs(room, "question_time", 20.0)); }

double reveal_secs(const Room& room) { return setting_secs(room, "reveal_time", 6.0); }

double question_time_left(const Room& room) {
  if (room.game->paused && room.game->paused_remaining) return std::max(0.0, *room.game->paused_remaining);
  return std::max(0.0, question_secs(room) - (runtime::mono() - room.game->q_start));
}

// ---- the clock ----

awaitable<void> _question_timer(RoomPtr room, int index, std::optional<double> duration) {
  double remaining = clamp_delay(duration.value_or(question_secs(*room)));
  double stalled = 0.0;
  bool carried_on = false;
  try {
    while (remaining > 1e-9) {
      co_await runtime::sleep(QUESTION_TICK);
      if (room->state != "question" || room->game->index != index) co_return;
      if (room->game->paused) continue;
      if (answering_players(*room).empty()) {
        stalled += QUESTION_TICK;
        if (stalled < MAX_STALL_WAIT) {
          // The clock stands still, and so does the question's start: the
          // time left shown to a returning phone and the speed score both
          // measure only time somebody could answer in.
          _shift_question_start(*room, QUESTION_TICK);
          continue;
        }
        if (!carried_on) {
          carried_on = true;
          game_info("room {}: question {} carried on after {:.0f}s with nobody connected", room->code,
                    index + 1, MAX_STALL_WAIT);
        }
      } else if (stalled > 0) {
        game_info("room {}: question {} resumed after {:.1f}s paused for a reconnect ({:.1f}s left)", room->code,
                  index + 1, std::min(stalled, MAX_STALL_WAIT), remaining);
        stalled = 0.0;
        carried_on = false;
      }
      remaining -= QUESTION_TICK;
    }
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (room->state == "question" && room->game->index == index && !room->game->paused) co_await reveal(room);
}

void start_question_clock(const RoomPtr& room, std::optional<double> duration) {
  runtime::cancel_and_clear(room->game->timer_task);
  room->game->timer_task =
      room->game->spawn(_question_timer(room, room->game->index, duration), "question clock " + room->code);
}

// ---- waiting on a result screen ----

awaitable<void> _wait_or_skip(RoomPtr room, double seconds) {
  // The wait belongs to the game it was started in and keeps it alive: a
  // restart meanwhile puts another game on the room, and the Event waited on
  // must outlive the wait.
  const GamePtr game = room->game;
  game->skip_wait.clear();
  game->waiters += 1;
  game->hold_extra = 0.0;
  // However the wait ends (time, "next" or cancellation), the screen stops
  // counting as waiting.
  struct Done {
    Game& g;
    ~Done() {
      g.waiters = std::max(0, g.waiters - 1);
      g.hold_extra = 0.0;
    }
  } done{*game};
  double given = 0.0;
  double wait = clamp_delay(seconds);
  for (;;) {
    if (co_await game->skip_wait.wait(wait)) co_return;
    const double owed = std::min(game->hold_extra, MAX_REVEAL_HOLD - given);
    game->hold_extra = 0.0;
    if (owed <= 0) co_return;
    given += owed;
    wait = owed;
  }
}

awaitable<void> _reveal_timer(RoomPtr room, int index, std::optional<double> delay) {
  const GamePtr game = room->game;
  try {
    co_await _wait_or_skip(room, delay.value_or(reveal_secs(*room)));
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (room->state == "reveal" && room->plays(game) && game->index == index && !game->paused)
    co_await next_question(room);
}

void start_reveal_wait(const RoomPtr& room, std::optional<double> delay) {
  runtime::cancel_and_clear(room->game->reveal_task);
  room->game->reveal_task = room->game->spawn(_reveal_timer(room, room->game->index, delay), "reveal wait " + room->code);
}

}  // namespace ploverly
