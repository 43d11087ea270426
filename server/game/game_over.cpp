#include "server/game/game_over.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/shared_list.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/highlights.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/review.h"
#include "server/game/room_lifecycle.h"
#include "server/game/season.h"
#include "server/game/sequence.h"
#include "server/runtime/clock.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

using runtime::awaitable;

namespace {

// Rethrowing is the only way to reach the message inside an exception_ptr, so the pointer must
// hold an exception.
std::string what_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

// ---- the roll-off ----

std::pair<std::string, std::map<std::string, int>> _roll_tiebreaker(const std::vector<std::string>& tied) {
  std::map<std::string, int> rolls;
  if (tied.empty()) return {"", rolls};
  // A shared highest roll makes the whole group roll again and overwrites the map. After 700, 700,
  // 200 a second round of 640, 90, 811 is won by the third player, and only those last numbers are
  // returned.
  for (;;) {
    // Starting at 0, below the lowest roll of 1, lets the first player's roll set the winner.
    int best = 0, at_best = 0;
    std::string winner;
    for (const auto& pid : tied) {
      const int roll = static_cast<int>(runtime::rand_int(1, 1000));
      rolls[pid] = roll;
      if (roll > best) {
        best = roll;
        at_best = 1;
        winner = pid;
      } else if (roll == best) {
        ++at_best;
      }
    }
    if (at_best == 1) return {winner, rolls};
  }
}

awaitable<Json> _maybe_tiebreaker(RoomPtr room, Json board, bool team_mode) {
  if (team_mode || !board.is_array() || board.size() < 2) co_return board;
  // Takes the first row's score as the highest, so the board must come in sorted by score.
  const long long top = board[0].value("score", 0LL);
  if (top <= 0) co_return board;
  std::vector<std::string> tied;
  for (const auto& row : board)
    if (row.value("score", 0LL) == top) tied.push_back(row.value("pid", ""));
  if (tied.size() < 2) co_return board;

  // Plain names rather than a structured binding: the lambdas below capture
  // them, which clang 14 refuses for bindings.
  auto rolled = _roll_tiebreaker(tied);
  const std::string winner = rolled.first;
  std::map<std::string, int>& rolls = rolled.second;
  const std::string line = pick_tiebreak_line();

  std::vector<std::string> by_roll = tied;  // board order kept among equal rolls
  std::stable_sort(by_roll.begin(), by_roll.end(),
                   [&](const std::string& a, const std::string& b) { return rolls[a] > rolls[b]; });
  Json entries = Json::array();
  for (const auto& pid : by_roll) {
    auto p = room->find_player(pid);
    entries.push_back(Json{{"pid", pid},
                           {"name", p ? Json(p->name) : Json("?")},
                           {"avatar", p ? _light_avatar(p->avatar) : Json()},
                           {"roll", rolls[pid]}});
  }
  game_info("room {}: tie on {} between {} players, roll-off won by {}", room->code, top, tied.size(),
            [&] {
              auto p = room->find_player(winner);
              return p ? msg::log_text(p->name) : std::string("?");
            }());
  to_host(*room, Json{{"type", "tiebreaker"}, {"players", entries}, {"winner", winner}, {"line", line}});
  for (const auto& p : connected_players(*room)) {
    // Players outside the tie get the message too, with a null roll and in_it false.
    auto it = rolls.find(p->pid);
    const bool in_it = it != rolls.end();
    to_player(*p, Json{{"type", "tiebreaker"},
                       {"your_roll", in_it ? Json(it->second) : Json()},
                       {"you_won", p->pid == winner},
                       {"in_it", in_it},
                       {"line", line}});
  }

  // A cancelled wait returns the board in its original order instead of throwing. The caller then
  // goes on to its own gen and state check, which decides whether the board is used. Other errors
  // pass through.
  try {
    co_await runtime::sleep(TIEBREAK_SECS);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return board;
    throw;
  }

  // Tied rows go first in roll order, then the rest as they stood. With A and B on 900, C on 500
  // and rolls of 120 for A and 640 for B, the order becomes B, A, C. The scores themselves do not
  // change.
  Json out = Json::array();
  for (const auto& pid : by_roll)
    for (const auto& row : board)
      if (row.value("pid", "") == pid) out.push_back(row);
  for (const auto& row : board)
    if (rolls.find(row.value("pid", "")) == rolls.end()) out.push_back(row);
  co_return out;
}

// ---- the end ----

awaitable<void> game_over(const RoomPtr& room_ref) {
  RoomPtr room = room_ref;  // the room must outlive the roll-off's wait
  if (!room) co_return;
  const GamePtr game = room->game;
  room->state = "over";
  room->game->current = Json();

  const bool team_mode = setting_on(*room, "team_mode", false);
  Json board = co_await _maybe_tiebreaker(room, leaderboard(*room), team_mode);
  // A restart or a new start during the roll-off owns the screens now.
  if (!room->plays(game) || room->state != "over") co_return;

  Json winner_clip;
  if (!board.empty()) {
    if (auto top = room->find_player(board[0].value("pid", "")); top && top->victory_clip)
      winner_clip = *top->victory_clip;
  }

  const bool season_on = setting_on(*room, "season_enabled", true);
  // The season as this game left it, for the rivalry card and the table
  // (read afresh only when recording it failed).
  std::optional<Json> season;
  if (season_on) {
    try {
      season = season_record(board);
    } catch (...) {
      try {
        server_log()->warn("Season update failed: {}", what_of(std::current_exception()));
      } catch (...) {
      }
    }
  }
  try {
    record_room_totals(*room, board);
  } catch (...) {
  }

  Json teams;
  Json winning_team;
  if (team_mode) {
    try {
      teams = team_standings(*room);
      if (teams.is_array() && !teams.empty()) winning_team = teams[0];
    } catch (...) {
      teams = Json();
    }
  }

  Json reel = Json::array();
  try {
    reel = build_highlights(*room, board);
  } catch (...) {
    game_warn("room {}: couldn't build the highlight reel: {}", room->code, what_of(std::current_exception()));
  }
  if (season_on) {
    // A rivalry that cannot be worked out only loses its card.
    try {
      std::optional<Json> card;
      if (season) {
        if (auto line = rivalry_from_season(*season, board)) card = rivalry_card(*line);
      } else {
        card = rivalry_card_for(board);
      }
      if (card) insert_rivalry_card(reel, *card);
    } catch (...) {
    }
  }

  Json season_top;
  if (season_on) {
    try {
      Json all = season ? season_standings(*season) : season_standings();
      season_top = Json::array();
      for (std::size_t i = 0; i < all.size() && i < 10; ++i) season_top.push_back(all[i]);
    } catch (...) {
      season_top = Json();
    }
  }

  const std::string winner_name = board.empty() ? "" : board[0].value("name", "");
  game_info("room {}: GAME OVER, {} players, winner {} with {}", room->code, board.size(),
            msg::log_text(winner_name), board.empty() ? 0 : board[0].value("score", 0));

  Json host_msg{{"type", "game_over"},
                {"leaderboard", board},
                {"winner_clip", winner_clip},
                {"season", season_top},
                {"team_mode", team_mode},
                {"team_standings", team_mode ? teams : Json()},
                {"winning_team", winning_team},
                {"highlights", reel}};
  room->last_over = host_msg;
  to_host(*room, host_msg);

  const BoardSender racers(board);
  std::optional<ReviewShared> shared;
  try {
    shared.emplace(*room, board);
  } catch (...) {
    // Each review then works the room's figures out (or fails) on its own.
  }
  // The reel is the same on every phone: serialised once.
  const std::string reel_text = json_text(reel);
  std::size_t sent = 0;
  for (const auto& p : connected_players(*room)) {
    if (sent > 0 && sent % SEND_CHUNK == 0) {
      co_await runtime::yield();
      // A restart or a new game took the screens meanwhile.
      if (!room->plays(game) || room->state != "over") co_return;
    }
    ++sent;
    Json my_team;
    if (team_mode && p->team) my_team = team_meta(*p->team, room.get());
    racers.send(*p, Json{{"type", "game_over"},
                         {"score", p->score},
                         {"rank", racers.place_of(p->pid)},
                         {"total", room->players.size()},
                         {"team_mode", team_mode},
                         {"your_team_meta", my_team},
                         {"winning_team", winning_team},
                         {"highlights", nullptr},
                         {"review", shared ? _build_review(*p, *room, board, *shared)
                                           : _build_review(*p, *room, board)}},
                {{"highlights", reel_text}});
  }
  // Everything the game was is on the screens now: let it go whole.
  drop_game(*room);
}

awaitable<void> end_game_now(const RoomPtr& room) {
  if (!room || between_games(room->state)) co_return;
  // Still in its titles or countdown: there is nothing to score yet.
  if (runtime::_pending_here(room->start_task)) {
    co_await restart(room);
    co_return;
  }
  const GamePtr game = room->game;
  game_info("room {}: the host ended the game during {}", room->code, room->state);
  // What is open now (a question, a round's phase, a result wait, a hold)
  // stops here; the game object and its scores stay for the results.
  clear_hold(*room);
  game->cancel_tasks();
  if (game->paused) {
    game->paused = false;
    game->paused_remaining.reset();
    const Json resumed{{"type", "resumed"}};
    to_host(*room, resumed);
    to_all_players(*room, resumed);
  }
  game->spawn(game_over(room), "game over " + room->code);
}

awaitable<void> restart(const RoomPtr& room) {
  if (!room) co_return;
  // A start still in its titles or countdown would otherwise play a game
  // out of the lobby with an empty order.
  runtime::cancel_and_clear(room->start_task);
  // Every task of the old game goes with it: a rules card still up, the
  // advance that showed it, the clocks and the result waits.
  drop_game(*room);
  room->state = "lobby";
  // Scores, histories, ledgers and per-game records, exactly as a new game
  // starts them.
  reset_for_new_game(*room);
  game_info("room {}: restarted, back to the lobby", room->code);
  push_lobby(room);
}

}  // namespace ploverly
