/*
 * Fills the shared hook table through which the connection code reaches the game flow and the
 * rounds, so that the caller depends on the table and not on these handlers. Nearly every entry is
 * a small lambda that passes its arguments on and hands back the handler's result; where that is a
 * coroutine, as with pause_game, awaiting it is left to whoever calls the hook. The host resync is
 * the exception, being a coroutine of its own with two steps.
 */
#include "server/game/install_hooks.h"

#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/game/catchup.h"
#include "server/game/game_over.h"
#include "server/game/pause.h"
#include "server/game/screens.h"
#include "server/game/sequence.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/round_starters.h"
#include "server/rounds/round_table.h"
#include "server/rounds/lie.h"
#include "server/rounds/number.h"
#include "server/rounds/wager.h"
#include "server/rounds/binary.h"
#include "server/rounds/oddone.h"
#include "server/rounds/guesswho.h"
#include "server/rounds/potato.h"
#include "server/rounds/race.h"
#include "server/rounds/wipeout.h"
#include "server/rounds/reveal.h"

namespace ploverly {

void install_game_hooks() {
  set_scoreboard_push(&push_scoreboard);
  // Bound by reference, because assignments to a copy would never reach the shared table.
  auto& hooks = game_hooks();
  hooks.resync_host = [](const RoomPtr& room) { return resync_host(room); };
  // resume_game awaits the same kit::recheck directly once a paused question runs again.
  hooks.recheck_moves = [](const RoomPtr& room) { return kit::recheck(room); };
  install_rounds();
  hooks.start_game = [](const RoomPtr& room) { return start_game(room); };
  hooks.next_question = [](const RoomPtr& room) { return next_question(room); };
  hooks.pause_game = [](const RoomPtr& room) { return pause_game(room); };
  hooks.resume_game = [](const RoomPtr& room) { return resume_game(room); };
  hooks.restart = [](const RoomPtr& room) { return restart(room); };
  hooks.end_game = [](const RoomPtr& room) { return end_game_now(room); };
  hooks.resync_player = [](const RoomPtr& room, const PlayerPtr& p) { return resync_player(room, p); };
  hooks.record_answer = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_answer(room, p, choice);
  };
  hooks.use_5050 = [](const RoomPtr& room, const PlayerPtr& p) { return use_5050(room, p); };

  hooks.record_wager_stake = [](const RoomPtr& room, const PlayerPtr& p, long long amount) {
    return record_wager_stake(room, p, amount);
  };
  hooks.record_number_guess = [](const RoomPtr& room, const PlayerPtr& p, double value) {
    return record_number_guess(room, p, value);
  };
  // The text is taken by value and moved on, so the handler receives its own string.
  hooks.record_lie = [](const RoomPtr& room, const PlayerPtr& p, std::string text) {
    return record_lie(room, p, std::move(text));
  };
  hooks.record_lie_pick = [](const RoomPtr& room, const PlayerPtr& p, std::string sid) {
    return record_lie_pick(room, p, std::move(sid));
  };
  // This hook and those for odd one out, guess who, wipeout and reveal answers share one
  // signature. Wiring one to another round's handler would still compile, so check the names on
  // both sides.
  hooks.record_binary = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_binary(room, p, choice);
  };
  hooks.record_oddone = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_oddone(room, p, choice);
  };
  hooks.record_guesswho = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_guesswho(room, p, choice);
  };
  hooks.pass_potato = [](const RoomPtr& room, const PlayerPtr& p) { return pass_potato(room, p); };
  // Takes a player id, not a PlayerPtr like the answer hooks, as it names the player to blame.
  hooks.potato_blame = [](const RoomPtr& room, std::string pid) { return potato_blame(room, std::move(pid)); };
  // A big screen coming back while the host is to name who the potato caught
  // is asked again.
  hooks.resync_host = [](const RoomPtr& room) -> runtime::awaitable<void> {
    // Assigning the hook again drops the plain handler set above, so this one has to run
    // resync_host itself; the potato step follows once that has finished. The room reference is
    // read again after the await, so the caller's RoomPtr must outlive the coroutine.
    co_await resync_host(room);
    if (room) potato_resync_host(*room);
  };
  hooks.record_wipeout = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_wipeout(room, p, choice);
  };
  hooks.record_wipeout_bank = [](const RoomPtr& room, const PlayerPtr& p) { return record_wipeout_bank(room, p); };
  hooks.record_reveal_answer = [](const RoomPtr& room, const PlayerPtr& p, int choice) {
    return record_reveal_answer(room, p, choice);
  };
  // Horse and stake are both long long, so swapping them would compile unnoticed: horse comes
  // first.
  hooks.record_race_bet = [](const RoomPtr& room, const PlayerPtr& p, long long horse, long long stake) {
    return record_race_bet(room, p, horse, stake);
  };
}

}  // namespace ploverly
