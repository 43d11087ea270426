#pragma once
// Where the host and phone connections hand over to the game itself. The
// connections read and convert each message; the game flow and the bonus
// rounds install the handlers below when they are built. A handler that is
// not installed yet means the message is read, converted and then dropped.
#include <functional>
#include <string>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

struct GameHooks {
  template <typename... A>
  using Fn = std::function<runtime::awaitable<void>(const RoomPtr&, A...)>;
  template <typename... A>
  using PlayerFn = std::function<runtime::awaitable<void>(const RoomPtr&, const PlayerPtr&, A...)>;

  // ---- host side ----
  Fn<> start_game;      ///< run as the room's start_task
  Fn<> next_question;   ///< "next" on a result screen
  Fn<> next_fillin;     ///< "next" on a fill-in result
  Fn<> pause_game;      ///< "pause", and a host dropping mid-game
  Fn<> resume_game;     ///< "resume"
  Fn<> restart;         ///< "restart"
  Fn<> end_game;        ///< "end_game": straight to the results
  Fn<> resync_host;     ///< bring a resumed or adopting host to the current screen
  Fn<> recheck_moves;   ///< somebody left, dropped or was kicked: may the open phase close now?
  Fn<std::string> potato_blame;
  PlayerFn<> resync_player;  ///< bring a late or returning phone to the current screen

  // ---- phone round messages (already converted) ----
  PlayerFn<int> record_answer;
  PlayerFn<int> record_reveal_answer;
  PlayerFn<> use_5050;
  PlayerFn<std::string> record_fill_submission;
  PlayerFn<std::string> record_fill_vote;
  PlayerFn<long long> record_wager_stake;
  PlayerFn<double> record_number_guess;
  PlayerFn<std::string> record_lie;
  PlayerFn<std::string> record_lie_pick;
  PlayerFn<std::string> record_draw;
  PlayerFn<std::string> record_draw_vote;
  PlayerFn<> pass_potato;
  PlayerFn<int> record_music_answer;
  PlayerFn<int> record_guesswho;
  PlayerFn<int> record_oddone;
  PlayerFn<int> record_wipeout;
  PlayerFn<> record_wipeout_bank;
  PlayerFn<int> record_binary;
  PlayerFn<long long, long long> record_race_bet;  ///< horse, stake
};

/// The process's handlers (empty until the game code installs them).
GameHooks& game_hooks();

}  // namespace ploverly
