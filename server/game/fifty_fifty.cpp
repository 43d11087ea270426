// The 50/50 lifeline.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include "server/runtime/random.h"

namespace ploverly {

using runtime::awaitable;
using namespace trivia_items;

awaitable<void> use_5050(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  if (room->state != "question" || room->game->answers.contains(player->pid)) co_return;
  // The wager question is one question on a stake, with no lifeline.
  if (room->game->wager.active) co_return;
  if (!msg::truthy(msg::field(player->lifelines, "5050"))) co_return;
  const Json& opts = options_of(room->game->current);
  if (opts.size() < 3) {
    to_player(*player, Json{{"type", "lifeline_refused"}, {"kind", "5050"}, {"message", LIFELINE_TWO_OPTIONS}});
    co_return;
  }
  auto right = right_index(room->game->current);
  if (!right) co_return;  // nothing to keep: the lifeline stays unused
  std::vector<int> wrong;
  for (int i = 0; i < static_cast<int>(opts.size()); ++i)
    if (i != *right) wrong.push_back(i);
  std::shuffle(wrong.begin(), wrong.end(), runtime::rng());
  wrong.pop_back();  // one wrong option stays beside the right one
  std::sort(wrong.begin(), wrong.end());
  player->lifelines["5050"] = false;
  room->game->removed[player->pid] = wrong;
  to_player(*player, Json{{"type", "lifeline"}, {"kind", "5050"}, {"removed", wrong}});
}

}  // namespace ploverly
