#include "server/game/install_hooks.h"

#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/game/catchup.h"
#include "server/game/game_over.h"
#include "server/game/pause.h"
#include "server/game/sequence.h"
#include "server/game/trivia.h"
#include "server/rounds/round_starters.h"
#include "server/rounds/wager.h"
#include "server/rounds/binary.h"

namespace ploverly {

void install_game_hooks() {
  auto& hooks = game_hooks();
  hooks.resync_host = [](const RoomPtr& room) { return resync_host(room); };
  hooks.start_game = [](const RoomPtr& room) { return start_game(room); };
  hooks.next_question = [](const RoomPtr& room) { return next_question(room); };
  hooks.pause_game = [](const RoomPtr& room) { return pause_game(room); };
  hooks.resume_game = [](const RoomPtr& room) { return resume_game(room); };
  hooks.restart = [](const RoomPtr& room) { return restart(room); };
  hooks.resync_player = [](const RoomPtr& room, const PlayerPtr& p) { return resync_player(room, p); };
  hooks.record_answer = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_answer(room, p, choice);
  };
  hooks.use_5050 = [](const RoomPtr& room, const PlayerPtr& p) { return use_5050(room, p); };

  replace_round_starter("wager", [](const RoomPtr& room) { return start_wager(room); });
  hooks.record_wager_stake = [](const RoomPtr& room, const PlayerPtr& p, long long amount) {
    return record_wager_stake(room, p, amount);
  };
  hooks.record_binary = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_binary(room, p, choice);
  };
  install_binary_round();
}

}  // namespace ploverly
