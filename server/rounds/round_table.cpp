// The built rounds, one entry each: everything the step walker, the kit and
// a returning host need to know of a round besides its own file.
#include "server/rounds/round_table.h"

#include "server/rounds/binary.h"
#include "server/rounds/guesswho.h"
#include "server/rounds/kit.h"
#include "server/rounds/lie.h"
#include "server/rounds/potato.h"
#include "server/rounds/race.h"
#include "server/rounds/wager.h"

namespace ploverly {

namespace {

/// The first queued item, taken off the queue (null when there is none).
Json take_first(Json& queue) {
  if (!queue.is_array() || queue.empty()) return nullptr;
  Json first = queue.front();
  queue.erase(queue.begin());
  return first;
}

}  // namespace

void install_rounds() {
  add_round(RoundSpec{
      .key = "wager",
      .min_players = 1,
      .flash_emoji = "💰",
      .flash_title = "Wager Round",
      .flash_sub = "Bet your points!",
      .ready = [](const Room& r) { return !r.game->wager.queue.empty(); },
      .take = [](Room& r) { r.game->wager.q = take_first(r.game->wager.queue); },
      .start = [](RoomPtr room) { return start_wager(std::move(room)); },
      .labels = {{"wager_bet", "the Wager round"}},
  });
  add_round(RoundSpec{
      .key = "binary",
      .min_players = 1,
      // Its cards are worded by the item's kind; no flash.
      .ready = [](const Room& r) { return !r.game->binary.queue.empty(); },
      .take = [](Room&) {},  // every queued item plays back to back
      .start = [](RoomPtr room) { return start_binary(std::move(room)); },
      .labels = {{"binary", "a two-option round"}, {"binary_result", "a two-option round"}},
  });
  add_round(RoundSpec{
      .key = "lie",
      .min_players = 2,
      .flash_emoji = "🤥",
      .flash_title = "Lie Detector",
      .flash_sub = "Invent a lie, spot the truth",
      .ready = [](const Room& r) { return !r.game->lie.queue.empty(); },
      .take = [](Room& r) { r.game->lie.q = take_first(r.game->lie.queue); },
      .start = [](RoomPtr room) { return start_lie(std::move(room)); },
      .labels = {{"lie_write", "Lie Detector"}, {"lie_pick", "Lie Detector"}, {"lie_result", "Lie Detector"}},
  });
  add_round(RoundSpec{
      .key = "race",
      .min_players = 1,
      .flash_emoji = "🐎",
      .flash_title = "Horse Race",
      .flash_sub = "Place your bets!",
      .ready = [](const Room& r) { return r.game->race.left > 0; },
      .take = [](Room& r) { --r.game->race.left; },
      .start = [](RoomPtr room) { return start_race(std::move(room)); },
      .labels = {{"race_bet", "the Horse Race"}, {"race_run", "the Horse Race"}, {"race_result", "the Horse Race"}},
  });
  add_round(RoundSpec{
      .key = "potato",
      .min_players = 3,
      .flash_emoji = "💣",
      .flash_title = "Hot Potato",
      .flash_sub = "Don't get caught!",
      .ready = [](const Room& r) { return r.game->potato.left > 0; },
      .take = [](Room& r) { --r.game->potato.left; },
      .start = [](RoomPtr room) { return start_potato(std::move(room)); },
      .labels = {{"potato", "Hot Potato"}, {"potato_boom", "Hot Potato"}, {"potato_result", "Hot Potato"}},
  });
  add_round(RoundSpec{
      .key = "guesswho",
      .min_players = 1,
      // No flash: the rules card opens it.
      .ready = [](const Room& r) { return !r.game->guesswho.queue.empty(); },
      .take = [](Room& r) { r.game->guesswho.item = take_first(r.game->guesswho.queue); },
      .start = [](RoomPtr room) { return start_guesswho(std::move(room)); },
      .labels = {{"guesswho", "Guess Who"}, {"guesswho_result", "Guess Who"}},
  });
}

}  // namespace ploverly
