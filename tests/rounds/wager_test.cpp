// Wager over fake sockets on simulated time: the blind betting phase, the
// early close, and the question it hands to the trivia cycle.
#include <gtest/gtest.h>

#include "server/game/holding.h"
#include "server/game/review.h"
#include "server/game/settings.h"
#include "server/rounds/wager.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

// Drives one room through a two-step plan, the wager and then an ordinary trivia question, so
// tests can check both the betting and the return to the trivia cycle. Tests call start, then
// stake and answer by player index; time moves only through sim, so each deadline is crossed
// deliberately.
class Wager : public TriviaGame {
 protected:
  /// A plan of one wager then one trivia question; the wager question's
  /// right answer is "b" (index 1). Runs up to the betting phase.
  void start(const std::vector<std::string>& names, Json settings = Json::object()) {
    open(names, std::move(settings));
    // The order and the wager queue are replaced after open, which creates the room, and before
    // next_question runs.
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->wager.queue = Json::array({make_question("Bet on me", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "wager"}, PlanStep{"trivia", 0}};
    // Step starts one before the plan, so next_question lands on entry 0, the wager.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    // Lets the spawned step run far enough to send its rules card, which the next check reads.
    sim.settle();
    // ASSERT_ macros need a void function, so start must not return a value.
    ASSERT_EQ(host->last("round_rules")["round"], "wager");
    sim.advance(INTRO_SECS + 0.1);
    ASSERT_EQ(room->state, "wager_bet");
  }
  void stake(std::size_t who, const Json& amount) {
    // The amount stays Json so tests can also send text, fractions and negatives.
    say(phones[who], Json{{"type", "wager_stake"}, {"amount", amount}});
  }
};

TEST_F(Wager, BettingOpensOnEveryScreenAndClosesOnTheTimer) {
  start({"Ann", "Bob"}, Json{{"wager_bet_secs", 12}});
  const Json bet = host->last("wager_bet");
  EXPECT_EQ(bet["options"], Json::array({100, 300, 500}));
  EXPECT_EQ(bet["staked"], 0);
  EXPECT_EQ(bet["players"], 2);
  EXPECT_EQ(bet["time"], 12);
  players[1]->score = 40;
  EXPECT_EQ(phones[0]->last("wager_bet")["time"], 12);
  EXPECT_TRUE(phones[0]->last("wager_bet").contains("score"));

  stake(0, 300);
  // Betting opened about 0.1 s ago, so this reaches roughly 11.1 of 12 seconds; the next 1.5
  // crosses the deadline.
  sim.advance(11.0);
  EXPECT_EQ(room->state, "wager_bet") << "one of two staked: betting stays open";
  sim.advance(1.5);
  ASSERT_EQ(room->state, "question");
  EXPECT_TRUE(room->game->wager.active);
  const Json q = phones[1]->last("question");
  EXPECT_EQ(q["stake"], 100) << "no stake placed: the smallest";
  EXPECT_EQ(phones[0]->last("question")["stake"], 300);
}

TEST_F(Wager, StakesOnlyOfTheThreeAmountsAndTheLastOneCounts) {
  // Bob never stakes, which keeps betting open while Ann changes hers.
  start({"Ann", "Bob"});
  struct Case {
    Json amount;
    long long kept;
  } cases[] = {{300, 300}, {100, 100}, {200, 100}, {"lots", 100}, {0, 100}, {250.5, 100}, {-500, 100}};
  // The cases run in order on one stake: 300 is recorded, 100 replaces it, and every later amount
  // is refused, leaving 100. A refused amount must therefore differ from the kept value, or the
  // acknowledgement check would expect a reply.
  for (const auto& c : cases) {
    const auto acks = phones[0]->count("wager_staked");
    stake(0, c.amount);
    EXPECT_EQ(room->game->wager.stakes[players[0]->pid], c.kept) << c.amount;
    const bool accepted = phones[0]->count("wager_staked") > acks;
    EXPECT_EQ(accepted, c.amount == Json(c.kept)) << "only a recorded stake is acknowledged: " << c.amount;
  }
  EXPECT_EQ(host->last("wager_progress")["staked"], 1) << "a changed stake counts the player once";
  EXPECT_EQ(host->last("wager_progress")["players"], 2);
  EXPECT_EQ(room->state, "wager_bet");
}

TEST_F(Wager, EverybodyStakedServesTheQuestionAtOnceMarkedAsAWager) {
  start({"Ann", "Bob", "Cal"});
  stake(0, 500);
  stake(1, 100);
  stake(2, 300);
  ASSERT_EQ(room->state, "question") << "no need to wait out the bet timer";
  for (const auto& m : {host->last("question"), phones[0]->last("question")}) {
    EXPECT_EQ(m["index"], 0);
    EXPECT_EQ(m["total"], 0);
    EXPECT_TRUE(m["wager"].get<bool>());
    EXPECT_EQ(m["text"], "Bet on me");
  }
  EXPECT_FALSE(phones[0]->last("question")["can_5050"].get<bool>());
  EXPECT_EQ(phones[0]->last("question")["stake"], 500);
  // Still the value from before the first trivia question, although the message above carries
  // index 0.
  EXPECT_EQ(room->game->index, -1) << "the trivia position is not moved by a wager";
  stake(0, 100);
  EXPECT_EQ(room->game->wager.stakes[players[0]->pid], 500) << "betting is closed";
}

TEST_F(Wager, AStakeAboveTheScoreLosesOnlyWhatIsThereButReportsTheWholeStake) {
  start({"Ann", "Bob", "Cal"});
  players[0]->score = 50;
  // The ledger is seeded along with the score so that the two agree when expect_ledgers_add_up
  // compares them.
  players[0]->ledger = {{"trivia", 50}};
  stake(0, 500);  // Ann: 50 points, stakes 500, answers wrongly
  stake(1, 500);  // Bob: 0 points, stakes 500, answers rightly
  sim.advance(rsecs(*room, "wager_bet_secs") + 0.1);  // Cal never stakes
  ASSERT_EQ(room->state, "question");
  // The right option is 1, so Ann and Cal are wrong and Bob is right. Ann's score stops at 0
  // rather than reaching -450, while her reveal still reports -500.
  answer(0, 0);
  answer(1, 1);
  answer(2, 2);
  ASSERT_EQ(room->state, "reveal");
  EXPECT_EQ(players[0]->score, 0);
  EXPECT_EQ(phones[0]->last("reveal")["gained"], -500);
  EXPECT_EQ(players[1]->score, 500);
  EXPECT_EQ(players[2]->score, 0);
  EXPECT_EQ(phones[2]->last("reveal")["gained"], -100) << "answered without a stake: 100 at risk";
  const Json stakes = host->last("reveal")["stakes"];
  ASSERT_EQ(stakes.size(), 3u) << "the big screen lists every stake won and lost";
  EXPECT_EQ(stakes[0], (Json{{"name", "Ann"}, {"stake", 500}, {"gained", -500}, {"correct", false}}));
  EXPECT_EQ(stakes[1]["gained"], 500);
  bool ledger_has_wager = false;
  for (const auto& [src, pts] : players[1]->ledger) ledger_has_wager |= src == "wager" && pts == 500;
  EXPECT_TRUE(ledger_has_wager) << "won under the source wager";
  expect_ledgers_add_up();
  ASSERT_FALSE(players[1]->history.empty());
  EXPECT_EQ(players[1]->history.back().value("wager", false), true)
      << "the review leaves the wager question out of streaks, as the reveals do";
  EXPECT_EQ(best_streak(players[1]->history), players[1]->_max_streak.value_or(0));

  sim.advance(30.0);
  EXPECT_EQ(room->state, "reveal") << "the trivia question after the wager is open or revealed";
  // Both questions end in the state "reveal"; the index moving from -1 to 0 shows that this one
  // belongs to the trivia question.
  EXPECT_EQ(room->game->index, 0);
}

TEST_F(Wager, NobodyStakedStillServesTheQuestionAtOneHundred) {
  start({"Ann", "Bob"});
  sim.advance(rsecs(*room, "wager_bet_secs") + 0.1);
  ASSERT_EQ(room->state, "question");
  answer(0, 1);
  answer(1, 1);
  ASSERT_EQ(room->state, "reveal");
  // Both get exactly the default stake, with nothing extra for answering first.
  EXPECT_EQ(players[0]->score, 100);
  EXPECT_EQ(players[1]->score, 100);
}

TEST_F(Wager, AQuietPhoneGetsOneHoldBeforeBettingCloses) {
  // The 60-second timer is kept far longer than the hold, so the close can only come from the hold
  // ending.
  start({"Ann", "Bob", "Cal"}, Json{{"hold_for_drops", "short"}, {"wager_bet_secs", 60}});
  // Cal's phone went quiet a few seconds ago: still connected, not answering.
  for (const auto& p : players) {
    // All three phones count as sending beats, but only Cal's last one is made old, by 8 seconds.
    p->beats = true;
    p->last_beat = runtime::wall();
  }
  players[2]->last_beat = runtime::wall() - 8;
  stake(0, 100);
  // Everyone but Cal has now staked, which starts the hold instead of closing betting at once.
  stake(1, 300);
  ASSERT_EQ(room->state, "wager_bet");
  EXPECT_TRUE(room->game->hold_showing) << "waiting for Cal, visibly";
  sim.advance(hold_seconds(*room) + 0.1);
  EXPECT_EQ(room->state, "question") << "closed after the hold, long before the bet timer";
  EXPECT_FALSE(room->game->hold_showing);
}

}  // namespace
}  // namespace ploverly::testkit
