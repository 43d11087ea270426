#include "server/game/catchup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "server/core/delivery.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/game/away.h"
#include "server/game/ledger.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/wager.h"

namespace ploverly {

namespace {

/// Whole seconds the open question still has, at least 1, as a returning
/// screen is told. A paused question has exactly what the pause left it.
int seconds_left_for_screen(const Room& room) {
  // Rounding down avoids promising time that is not there, and the floor of 1 avoids a clock at
  // zero: 7.9 becomes 7, 0.4 becomes 1.
  return std::max(1, static_cast<int>(std::floor(question_time_left(room))));
}

bool question_open(const Room& room) { return room.state == "question" && room.game->current.is_object(); }

}  // namespace

const char* round_label(const std::string& state) {
  for (const auto& [key, spec] : round_table()) {
    auto it = spec.labels.find(state);
    if (it != spec.labels.end()) return it->second.c_str();
  }
  static const std::map<std::string, const char*> LABELS = {
      {"question", "the quiz"},         {"reveal", "the quiz"},
      {"wager_bet", "the Wager round"}, {"binary", "a two-option round"},
      {"oddone", "Odd One Out"},        {"wipeout", "Wipeout"},
      {"wipeout_rung", "Wipeout"},      {"number_guess", "Guess the Number"},
      {"lie_write", "Lie Detector"},    {"lie_pick", "Lie Detector"},
      {"draw_make", "Draw It"},         {"draw_vote", "Draw It"},
      {"race_bet", "the Horse Race"},   {"race_run", "the Horse Race"},
      {"potato", "Hot Potato"},         {"music", "Name That Tune"},
      {"fill_prompt", "Fill in the Blank"}, {"fill_vote", "Fill in the Blank"},
      {"reveal_guess", "Slow Reveal"},
  };
  auto it = LABELS.find(state);
  return it == LABELS.end() ? "the game" : it->second;
}

runtime::awaitable<void> resync_host(const RoomPtr& room) {
  if (!room) co_return;
  const bool mid_game = !between_games(room->state);
  push_lobby(room, /*resume=*/mid_game, /*host_only=*/mid_game);
  if (room->titles_done) {
    // The titles were playing on the screen that went: play them again, or
    // the start waits for a finish nobody will report.
    std::string title = msg::as_text(msg::field(room->settings, "title"));
    if (msg::trim(title).empty()) title = "Ploverly";
    to_host(*room, Json{{"type", "title_sequence"}, {"title", title}});
    co_return;  // a start is under way: the titles are the screen
  }
  if (room->state == "lobby") co_return;
  if (room->state == "over") {
    if (room->last_over.is_object()) to_host(*room, room->last_over);
    co_return;
  }
  if (question_open(*room)) {
    const int answered = static_cast<int>(room->game->answers.size());
    const int players = static_cast<int>(answering_players(*room).size());
    const int left = seconds_left_for_screen(*room);
    to_host(*room, room->game->wager.active ? wager_question_for_host(*room, left, answered, players)
                                           : question_for_host(*room, left, answered, players));
  } else {
    // A round's open phase or its result, Next included when only the host
    // can move on from it.
    kit::resync_host(room);
  }
  to_host(*room, Json{{"type", "host_resumed"},
                      {"state", room->state},
                      {"round", round_label(room->state)},
                      {"index", room->game->index + 1},
                      {"total", room->game->order.is_array() ? room->game->order.size() : 0},
                      {"paused", room->game->paused}});
}

runtime::awaitable<void> resync_player(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  if (question_open(*room)) {
    const int left = seconds_left_for_screen(*room);
    to_player(*player, room->game->wager.active ? wager_question_for_player(*room, *player, left, 0)
                                               : question_for_player(*room, *player, left, 0));
    const Json& removed = msg::field(room->game->removed, player->pid.c_str());
    if (removed.is_array())
      to_player(*player, Json{{"type", "lifeline"}, {"kind", "5050"}, {"removed", removed}});
    const Json& mine = msg::field(room->game->answers, player->pid.c_str());
    if (mine.is_object()) to_player(*player, Json{{"type", "locked"}, {"choice", mine["choice"]}});
    // A phone coming back during a pause must not show a clock that runs.
    if (room->game->paused) to_player(*player, Json{{"type", "paused"}});
  } else if (!kit::resync_player(room, player)) {
    to_player(*player, Json{{"type", "wait"}, {"message", "You're back in — next question coming up…"}});
  }
  co_await tell_them_what_they_missed(room, player);
}

runtime::awaitable<void> tell_them_what_they_missed(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  const Json summary = away_summary(*player);
  const int missed = summary.value("missed", 0);
  // A player who missed no round gets no message.
  if (missed < 1) co_return;
  int credited = 0;
  // Adds up the points of every ledger entry whose source ends in "-par". The length test comes
  // first because size() - 4 would wrap round on a shorter source and make compare throw.
  for (const auto& [source, points] : player->ledger)
    if (source.size() >= 4 && source.compare(source.size() - 4, 4, "-par") == 0) credited += points;
  // Place among everyone in the room by score; equal scores keep room order.
  std::vector<PlayerPtr> order = room->players;
  // Sorting a copy leaves the room's join order alone. Equal scores get separate places: 500, 300
  // and 300 become 1, 2 and 3, with the earlier joiner ahead.
  std::stable_sort(order.begin(), order.end(), [](const PlayerPtr& a, const PlayerPtr& b) { return a->score > b->score; });
  int place = 0;
  // Compares pointers, not pids, so place stays 0 if this very player object is no longer in the
  // room.
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == player) place = static_cast<int>(i) + 1;
  to_player(*player, Json{{"type", "missed"},
                          {"questions", missed},
                          {"par_questions", summary.value("par_questions", 0)},
                          {"policy", away_policy(*room)},
                          {"credited", credited},
                          {"score", player->score},
                          {"place", place},
                          {"of", room->players.size()}});
}

}  // namespace ploverly
