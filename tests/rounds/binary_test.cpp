// Two-option rounds, played through the step walker over fake sockets on
// simulated time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/game/holding.h"
#include "server/rounds/binary.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

// `answer` is 0 for option a and 1 for option b, so answer 1 with the default text makes "Beta
// Which?" the right one. An empty kind leaves the key out altogether.
Json item(const std::string& kind, int answer, const std::string& text = "Which?") {
  Json it{{"text", text}, {"a", "Alpha " + text}, {"b", "Beta " + text}, {"answer", answer},
          {"fact", "Because " + text}, {"pack", "nopack"}};
  if (!kind.empty()) it["kind"] = kind;
  return it;
}

class Binary : public TriviaGame {
 protected:
  /// A plan of `binary_steps` binary steps then one trivia question.
  void play_binary(std::vector<Json> items, int binary_steps) {
    // The closing trivia question gives the walk somewhere to land: the state "question" tells a
    // test that the binary steps are over.
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan.clear();
    // The steps and the queued items are counted separately, so a test can plan more steps than
    // there will be items left to play.
    for (int i = 0; i < binary_steps; ++i) room->game->plan.push_back(PlanStep{"bonus", "binary"});
    room->game->plan.push_back(PlanStep{"trivia", 0});
    room->game->binary.queue = Json(std::move(items));
    room->state = "reveal";
    // One before the first step, so that moving on lands on step 0.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  // Takes any JSON value, so tests can also send choices that are not 0 or 1.
  void tap(std::size_t who, const Json& choice) { say(phones[who], Json{{"type", "binary_pick"}, {"choice", choice}}); }
  /// Past the rules card: the prompt is up.
  void past_card() { sim.advance(INTRO_SECS + 0.01); }
};

TEST_F(Binary, RightTapScoresAndTheResultNamesTheRightOption) {
  open({"Ann", "Bo", "Cy"});
  play_binary({item("hilo", 1)}, 1);
  auto card = host->last("round_rules");
  EXPECT_EQ(card["round"], "hilo");
  EXPECT_EQ(card["title"], "Hi or Lo");
  EXPECT_EQ(card["rules"].size(), 3u);
  EXPECT_EQ(phones[0]->last("round_rules")["tagline"], "Bigger, or smaller?");
  EXPECT_EQ(host->count("binary_prompt"), 0u);  // the card comes first

  past_card();
  EXPECT_EQ(room->state, "binary");
  auto prompt = phones[1]->last("binary_prompt");
  EXPECT_EQ(prompt["a"], "Alpha Which?");
  EXPECT_EQ(prompt["players"], 3);
  EXPECT_EQ(prompt["time"], 12.0);
  EXPECT_FALSE(prompt.contains("answer"));  // the right option never leaves early

  tap(0, 1);
  EXPECT_EQ(phones[0]->last("binary_locked")["choice"], 1);
  EXPECT_EQ(host->last("binary_progress")["answered"], 1);
  tap(0, 0);  // the first tap is final
  tap(1, 0);
  // Still 2 after three taps, since Ann's second one was ignored. Her result below keeps choice 1
  // as well.
  EXPECT_EQ(host->last("binary_progress")["answered"], 2);
  EXPECT_EQ(room->state, "binary");
  sim.advance(12.0);  // Cy never taps: the clock closes it
  ASSERT_EQ(room->state, "binary_result");

  auto res = host->last("binary_result");
  EXPECT_EQ(res["correct"], 1);
  EXPECT_EQ(res["correct_text"], "Beta Which?");
  EXPECT_EQ(res["fact"], "Because Which?");
  EXPECT_TRUE(res["leaderboard"].is_array());
  auto ann = phones[0]->last("binary_result");
  EXPECT_EQ(ann["your_choice"], 1);
  // A right tap earns 300 and a wrong one 0. A player who never tapped gets a null choice, which
  // keeps silence apart from option 0.
  EXPECT_EQ(ann["gained"], 300);
  EXPECT_EQ(ann["score"], 300);
  EXPECT_EQ(phones[1]->last("binary_result")["gained"], 0);
  EXPECT_TRUE(phones[2]->last("binary_result")["your_choice"].is_null());
  EXPECT_EQ(player("Ann")->ledger, (decltype(player("Ann")->ledger){{"binary", 300}}));
  EXPECT_EQ(player("Bo")->score, 0);
  expect_ledgers_add_up();
  EXPECT_THAT(log(), HasSubstr("ROUND START  binary/hilo (3 player(s))"));
  // Counts taps that were accepted, not players: three started the round and Cy sent nothing.
  EXPECT_THAT(log(), HasSubstr("ROUND END    binary (2 submission(s))"));
}

TEST_F(Binary, BadTapsAreDroppedWithoutAReply) {
  open({"Ann", "Bo"});
  play_binary({item("realfake", 0)}, 1);
  tap(0, 0);  // during the card
  EXPECT_EQ(phones[0]->count("binary_locked"), 0u);
  past_card();
  // Two numbers outside 0 and 1, a text and a null.
  for (const Json& c : {Json(2), Json(-1), Json("x"), Json()}) tap(0, c);
  EXPECT_EQ(phones[0]->count("binary_locked"), 0u);
  EXPECT_TRUE(room->game->binary.answers.empty());
  // The dropped taps have not used up Ann's one choice, so a good tap still locks.
  tap(0, 0);
  EXPECT_EQ(phones[0]->count("binary_locked"), 1u);
}

TEST_F(Binary, ThreeItemsPlayBackToBackAndTheLaterStepsAreSkipped) {
  open({"Ann", "Bo"});
  // Ann taps 0 and Bo taps 1 every time. With answers 0, 1, 0 Ann is right twice for 600 and Bo
  // once for 300.
  play_binary({item("hilo", 0, "one"), item("beforeafter", 1, "two"), item("", 0, "three")}, 3);
  std::vector<std::string> cards;
  for (int i = 0; i < 3; ++i) {
    past_card();
    ASSERT_EQ(room->state, "binary") << i;
    cards.push_back(host->last("round_rules")["title"]);
    tap(0, 0);
    tap(1, 1);  // everyone in: the result comes at once
    ASSERT_EQ(room->state, "binary_result") << i;
    // Runs out the result hold, after which the next item's card goes up within the same plan
    // step.
    sim.advance(BINARY_RESULT_SECS + 0.01);
  }
  // An item without a kind plays with the Real or Fake card.
  EXPECT_EQ(cards, (std::vector<std::string>{"Hi or Lo", "Before or After", "Real or Fake"}));
  EXPECT_EQ(host->count("binary_result"), 3u);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->step, 3);  // steps 2 and 3 found the queue empty
  EXPECT_EQ(player("Ann")->score, 600);
  EXPECT_EQ(player("Bo")->score, 300);
  expect_ledgers_add_up();
}

TEST_F(Binary, HostNextEndsTheResultHoldAtOnce) {
  open({"Ann"});
  play_binary({item("hilo", 0, "one"), item("hilo", 0, "two")}, 2);
  past_card();
  tap(0, 0);
  // Ann is the only player, so her tap closes the item without waiting for the clock.
  ASSERT_EQ(room->state, "binary_result");
  host_says(Json{{"type", "next"}});
  // No time has been advanced since the result, so only the host's "next" can have brought up this
  // card.
  EXPECT_EQ(host->count("round_rules"), 2u);  // the next item's card is up
  past_card();
  tap(0, 1);
  // The queue is now empty, so the second binary step is passed over and the trivia question
  // follows.
  host_says(Json{{"type", "next"}});
  EXPECT_EQ(room->state, "question");  // then the next plan step
}

TEST_F(Binary, AQuietPhoneGetsOneVisibleHoldBeforeTheResult) {
  open({"Ann", "Bo"});
  play_binary({item("hilo", 0)}, 1);
  past_card();
  // Bo's phone has just gone quiet: still connected, no longer answering.
  player("Bo")->beats = true;
  // Eight seconds without a beat is enough to count as quiet.
  player("Bo")->last_beat = runtime::wall() - 8.0;
  tap(0, 0);
  // Ann's tap would otherwise have ended the item. It starts a hold that names Bo on the host's
  // screen, and when that runs out the result comes without him and the name is cleared.
  ASSERT_EQ(room->state, "binary");
  EXPECT_EQ(host->last("holding")["name"], "Bo");
  sim.advance(HOLD_DEFAULT + 0.01);
  EXPECT_EQ(room->state, "binary_result");
  EXPECT_EQ(host->last("holding")["name"], nullptr);
  EXPECT_EQ(host->count("binary_result"), 1u);
  sim.advance(12.0);  // the item clock, long cancelled, scores nothing twice
  EXPECT_EQ(host->count("binary_result"), 1u);
  EXPECT_EQ(player("Ann")->score, 300);
}

// The item closes when each player still present has tapped, not when the number of taps reaches
// the number of players. Ann's tap remains after she leaves, so comparing totals would give 2 of 2
// and cut Cy off.
TEST_F(Binary, ATapFromAPhoneThatHasGoneDoesNotStandInForSomebodyStillDeciding) {
  open({"Ann", "Bo", "Cy"});
  play_binary({item("hilo", 0)}, 1);
  past_card();
  tap(0, 0);
  phones[0]->drop();
  sim.settle();
  tap(1, 0);  // two taps, two players left, but Cy has not tapped yet
  EXPECT_EQ(room->state, "binary");
  tap(2, 1);
  EXPECT_EQ(room->state, "binary_result");
}

TEST_F(Binary, NobodyLeftAfterAnItemPlaysNoMoreItems) {
  open({"Ann", "Bo"});
  play_binary({item("hilo", 0, "one"), item("hilo", 0, "two")}, 2);
  past_card();
  for (auto& ph : phones) ph->drop();
  sim.settle();
  // Long enough for the item clock, the result hold and another card to pass, so a second item
  // would have shown up in the counts below.
  sim.advance(12.0 + BINARY_RESULT_SECS + INTRO_SECS + 1.0);
  EXPECT_EQ(host->count("binary_prompt"), 1u);
  EXPECT_EQ(host->count("round_rules"), 1u);
}

TEST_F(Binary, ARestartDuringTheCardLeavesTheItemUnplayed) {
  open({"Ann"});
  play_binary({item("hilo", 0)}, 1);
  // Sent while the walk is still waiting on the rules card. When that wait would have ended, the
  // room must stay in the lobby and no prompt may go out.
  host_says(Json{{"type", "restart"}});
  past_card();
  EXPECT_EQ(room->state, "lobby");
  EXPECT_EQ(host->count("binary_prompt"), 0u);
  // Longer than the 12 second item clock, so a timer left running would have produced a result by
  // now.
  sim.advance(20.0);
  EXPECT_EQ(host->count("binary_result"), 0u);
}

}  // namespace
}  // namespace ploverly::testkit
