// A phone's answer to the open question.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include "server/core/shared_list.h"
#include "server/game/holding.h"
#include "server/game/ledger.h"
#include "server/rounds/moves.h"
#include "server/runtime/clock.h"

namespace ploverly {

using runtime::awaitable;
using namespace trivia_items;

namespace {

std::string source_now(const Room& room) { return room.game->wager.active ? "wager" : "trivia"; }


/// Ids of the players who answered, in answer order.
Json answered_ids(const Room& room) {
  Json ids = Json::array();
  for (const auto& [pid, _] : room.game->answers.items()) ids.push_back(pid);
  return ids;
}

}  // namespace

// ---- answers ----

double _answered_at(const Room& room, const Player& player) {
  double t = runtime::mono();
  if (setting_on(room, "online_mode", false)) {
    const double rtt = std::clamp(player.rtt_ms.value_or(0.0), 0.0, RTT_ALLOWANCE_CAP_MS);
    t -= rtt / 2000.0;
  }
  return t;
}

awaitable<void> record_answer(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  if (room->state != "question" || room->game->paused || room->game->answers.contains(player->pid)) co_return;
  // A choice that is not one of the options never reaches the counts or
  // the scoring: refused on arrival, so the player can still answer.
  if (choice < 0 || static_cast<std::size_t>(choice) >= options_of(room->game->current).size()) co_return;
  const Json& gone = msg::field(room->game->removed, player->pid.c_str());
  if (gone.is_array() && std::find(gone.begin(), gone.end(), Json(choice)) != gone.end()) co_return;

  room->game->answers[player->pid] = Json{{"choice", choice}, {"t", _answered_at(*room, *player)}};
  room->game->moves.note(*room, *player);
  note_answer(*room, *player, source_now(*room));
  to_player(*player, Json{{"type", "locked"}, {"choice", choice}});
  const int players = connected_count(*room);
  Json progress{{"type", "progress"}, {"answered", room->game->answers.size()}, {"players", players}};
  // Who answered lights their faces on the big screen, which has room for
  // a few dozen. Above LIST_FULL_MAX players the count alone goes: a whole
  // list with every answer would send the host the room's size squared.
  if (static_cast<std::size_t>(players) <= LIST_FULL_MAX) progress["who"] = answered_ids(*room);
  to_host(*room, progress);

  // Every present player who can answer has: a phone that answered and then
  // dropped, or one that joined during this question, stands in for nobody.
  if (room->game->moves.everyone(*room))
    co_await close_early(room, room->game->answers, [](const RoomPtr& r) { return reveal(r); });
}

}  // namespace ploverly
