#include "server/game/pause.h"

#include <algorithm>
#include <cmath>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/runtime/clock.h"
#include "server/runtime/task.h"

namespace ploverly {

using runtime::awaitable;

awaitable<void> pause_game(const RoomPtr& room) {
  if (!room || room->game->paused) co_return;
  if (room->state == "question") {
    room->game->paused_remaining = std::max(0.0, question_secs(*room) - (runtime::mono() - room->game->q_start));
    runtime::cancel_and_clear(room->game->timer_task);
  } else if (room->state == "reveal") {
    runtime::cancel_and_clear(room->game->reveal_task);
  } else {
    co_return;  // bonus rounds and the lobby cannot be paused
  }
  room->game->paused = true;
  game_info("room {}: paused during {}", room->code, room->state);
  const Json msg{{"type", "paused"}};
  to_host(*room, msg);
  to_all_players(*room, msg);
}

awaitable<void> resume_game(const RoomPtr& room) {
  if (!room || !room->game->paused) co_return;
  room->game->paused = false;
  if (room->state == "question") {
    const double qt = question_secs(*room);
    const double rem = std::clamp(room->game->paused_remaining.value_or(qt), 0.0, qt);
    room->game->paused_remaining.reset();
    // As if exactly the time used before the pause had passed: the pause
    // costs nobody points, and gives none to those who had already answered.
    _shift_question_start(*room, (runtime::mono() - (qt - rem)) - room->game->q_start);
    start_question_clock(room, rem);
    game_info("room {}: resumed with {:.1f}s left", room->code, rem);
    to_host(*room, Json{{"type", "resumed"}, {"time", static_cast<int>(std::ceil(rem - 1e-9))}});
    to_all_players(*room, Json{{"type", "resumed"}});
    // Everyone may have answered before the pause, with a hold run out
    // during it: the question closes now.
    co_await kit::recheck(room);
  } else if (room->state == "reveal") {
    room->game->paused_remaining.reset();
    const Json& aa = msg::field(room->settings, "auto_advance");
    if (aa.is_null() || msg::truthy(aa)) start_reveal_wait(room);
    const Json msg{{"type", "resumed"}};
    to_host(*room, msg);
    to_all_players(*room, msg);
  } else {
    // Paused on a reveal and moved on: the screens still show the pause and
    // must hear that it is over.
    room->game->paused_remaining.reset();
    const Json msg{{"type", "resumed"}};
    to_host(*room, msg);
    to_all_players(*room, msg);
  }
}

}  // namespace ploverly
