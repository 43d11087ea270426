// Wipeout, played through the step walker over fake sockets on simulated
// time: the ladder's values, banking, wiping, freezing an away phone, and
// the final payout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/rounds/wipeout.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

constexpr int RIGHT = 1;  // every rung's right option (answers are not shuffled here)
constexpr int WRONG = 3;

Json ladder_of(int rungs) {
  Json rs = Json::array();
  for (int i = 0; i < rungs; ++i)
    rs.push_back(Json{{"text", "Rung " + std::to_string(i + 1)},
                      {"options", {"w" + std::to_string(i), "r" + std::to_string(i), "x", "y"}},
                      {"answer", RIGHT}});
  return Json{{"pack", "nopack"}, {"title", "unused"}, {"rungs", rs}};
}

class Wipeout : public TriviaGame {
 protected:
  /// A plan of one wipeout step with a ladder of `rungs`, then one question.
  void play_ladder(int rungs) {
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "wipeout"}, PlanStep{"trivia", 0}};
    room->game->wipeout.queue = Json::array({ladder_of(rungs)});
    room->state = "reveal";
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  void pick(std::size_t who, const Json& choice) { say(phones[who], Json{{"type", "wipeout_pick"}, {"choice", choice}}); }
  void bank(std::size_t who) { say(phones[who], Json{{"type", "wipeout_bank"}}); }
  void past_card() { sim.advance(INTRO_SECS + 0.01); }
  void past_gap() { sim.advance(WIPEOUT_GAP_SECS + 0.01); }
  long long pot(const std::string& name) {
    return room->game->wipeout.pot.value(player(name)->pid, 0LL);
  }
  FakePtr phone_back(std::size_t who) {
    const std::string token = phones[who]->last("joined")["token"];
    auto back = open_phone();
    say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
    phones[who] = back;
    return back;
  }
};

TEST(WipeoutValue, TheLadderTableAndEveryRungPastTheTenth) {
  const struct {
    int index;
    int worth;
  } kCases[] = {{0, 100}, {1, 150}, {4, 600}, {9, 3000}, {10, 3000}, {11, 3000}, {40, 3000}};
  for (const auto& c : kCases) EXPECT_EQ(_wipeout_value(c.index), c.worth) << "rung index " << c.index;
}

TEST_F(Wipeout, ThreeRightThenAWrongGrowsThePotAndLosesIt) {
  open({"Ann", "Bo"});
  play_ladder(5);
  auto card = host->last("round_rules");
  EXPECT_EQ(card["round"], "wipeout");
  EXPECT_EQ(card["title"], "Wipeout");
  EXPECT_EQ(card["tagline"], "How far do you dare go?");
  EXPECT_EQ(card["rules"], Json({"Questions get harder as you climb", "Every right answer grows your pot",
                                 "BANK it at any time to keep it", "One wrong answer and the pot is gone"}));
  EXPECT_EQ(phones[0]->count("round_rules"), 1u);
  EXPECT_EQ(host->count("round_intro"), 0u);  // no flash before it
  EXPECT_EQ(host->count("wipeout_prompt"), 0u);

  past_card();
  ASSERT_EQ(room->state, "wipeout");
  auto prompt = host->last("wipeout_prompt");
  EXPECT_EQ(prompt["text"], "Rung 1");
  EXPECT_EQ(prompt["options"], Json({"w0", "r0", "x", "y"}));
  EXPECT_EQ(prompt["rung"], 1);
  EXPECT_EQ(prompt["total"], 5);
  EXPECT_EQ(prompt["worth"], 100);
  EXPECT_EQ(prompt["time"], WIPEOUT_TIME);
  EXPECT_EQ(prompt["still_in"], 2);
  EXPECT_EQ(prompt["answered"], 0);
  EXPECT_EQ(prompt["contenders"], Json::parse(R"([{"name":"Ann","pot":0},{"name":"Bo","pot":0}])"));
  EXPECT_FALSE(prompt.contains("answer"));
  auto mine = phones[0]->last("wipeout_prompt");
  EXPECT_EQ(mine["pot"], 0);
  EXPECT_TRUE(mine["status"].is_null());
  EXPECT_FALSE(mine.contains("answer"));

  const std::vector<long long> pots = {100, 250, 500};
  for (std::size_t i = 0; i < pots.size(); ++i) {
    pick(0, RIGHT);
    EXPECT_EQ(phones[0]->last("wipeout_locked")["choice"], RIGHT);
    EXPECT_EQ(host->last("wipeout_progress")["answered"], 1);
    EXPECT_EQ(room->state, "wipeout") << "Bo has not answered";
    pick(1, RIGHT);
    ASSERT_EQ(room->state, "wipeout_rung") << "everyone in: the rung closes at once";
    EXPECT_EQ(pot("Ann"), pots[i]);
    EXPECT_EQ(phones[0]->last("wipeout_rung_result")["pot"], pots[i]);
    EXPECT_EQ(phones[0]->last("wipeout_rung_result")["outcome"], "right");
    // The next rung comes exactly at the end of the gap.
    sim.advance(WIPEOUT_GAP_SECS - 0.01);
    EXPECT_EQ(room->state, "wipeout_rung");
    sim.advance(0.02);
    ASSERT_EQ(room->state, "wipeout");
  }
  EXPECT_EQ(host->last("wipeout_prompt")["worth"], 400);
  pick(0, WRONG);
  pick(1, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung");
  auto res = host->last("wipeout_rung_result");
  EXPECT_EQ(res["correct"], RIGHT);
  EXPECT_EQ(res["correct_text"], "r3");
  EXPECT_EQ(res["worth"], 400);
  EXPECT_EQ(res["survived_now"], Json({"Bo"}));
  EXPECT_EQ(res["wiped_now"], Json({"Ann"}));
  EXPECT_EQ(res["still_in"], 1);
  EXPECT_EQ(res["contenders"], Json::parse(R"([{"name":"Bo","pot":900}])"));
  auto ann = phones[0]->last("wipeout_rung_result");
  EXPECT_EQ(ann["your_choice"], WRONG);
  EXPECT_EQ(ann["outcome"], "wiped");
  EXPECT_EQ(ann["status"], "wiped");
  EXPECT_EQ(ann["spectating"], false);
  EXPECT_EQ(ann["pot"], 0);
  EXPECT_EQ(player("Ann")->score, 0) << "a pot is not part of the score";
  EXPECT_THAT(log(), HasSubstr("ROUND START  wipeout (5 rungs, 2 player(s))"));
  EXPECT_THAT(log(), HasSubstr("Ann wiped out, losing 500"));

  // Off the ladder, Ann watches: the next rung's result calls her a spectator.
  past_gap();
  EXPECT_EQ(phones[0]->last("wipeout_prompt")["status"], "wiped");
  pick(0, RIGHT);  // dropped without a reply
  EXPECT_EQ(phones[0]->count("wipeout_locked"), 4u);
  pick(1, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung") << "Bo alone is live";
  ann = phones[0]->last("wipeout_rung_result");
  EXPECT_EQ(ann["spectating"], true);
  EXPECT_TRUE(ann["outcome"].is_null());
  EXPECT_TRUE(ann["your_choice"].is_null());

  // Bo reaches the top and keeps the pot; Ann was wiped and gains nothing.
  past_gap();
  ASSERT_EQ(room->state, "wipeout_result");
  auto fin = host->last("wipeout_result");
  EXPECT_EQ(fin["survivors"], Json({"Bo"}));
  EXPECT_EQ(fin["banked_away"], Json::array());
  EXPECT_TRUE(fin["leaderboard"].is_array());
  auto bo = phones[1]->last("wipeout_result");
  EXPECT_EQ(bo["gained"], 1500);
  EXPECT_EQ(bo["status"], "survived");
  EXPECT_EQ(bo["score"], 1500);
  EXPECT_EQ(phones[0]->last("wipeout_result")["status"], "wiped");
  EXPECT_EQ(fin["wiped"], Json::parse(R"([{"name":"Ann","rung":4,"pot":500}])"));
  EXPECT_EQ(phones[0]->last("wipeout_result")["gained"], 0);
  EXPECT_EQ(player("Bo")->ledger, (decltype(player("Bo")->ledger){{"wipeout", 1500}}));
  EXPECT_THAT(log(), HasSubstr("ROUND END    wipeout (1 survived to the top)"));
  expect_ledgers_add_up();

  sim.advance(WIPEOUT_RESULT_SECS + 0.01);
  EXPECT_EQ(room->state, "question");
}

TEST_F(Wipeout, BankingPaysThePotAndTakesThePlayerOffTheLadder) {
  open({"Ann", "Bo"}, Json{{"banter", "occasional"}});
  play_ladder(6);
  past_card();
  for (int i = 0; i < 3; ++i) {
    pick(0, RIGHT);
    pick(1, RIGHT);
    past_gap();
  }
  // Ann banks while the fourth rung is open, before answering it.
  bank(0);
  auto banked = phones[0]->last("wipeout_banked");
  EXPECT_EQ(banked["pot"], 500);
  EXPECT_EQ(banked["score"], 500);
  auto progress = host->last("wipeout_progress");
  EXPECT_EQ(progress["banked"], "Ann");
  EXPECT_EQ(progress["banked_pot"], 500);
  EXPECT_EQ(progress["still_in"], 1);
  EXPECT_THAT(log(), HasSubstr("Ann banked 500 in wipeout at rung 4"));
  bank(0);  // a second bank is dropped
  pick(0, RIGHT);
  EXPECT_EQ(phones[0]->count("wipeout_banked"), 1u);
  EXPECT_EQ(player("Ann")->score, 500);
  EXPECT_EQ(room->state, "wipeout");
  pick(1, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung");
  EXPECT_EQ(phones[0]->last("wipeout_rung_result")["spectating"], true);
  past_gap();
  EXPECT_EQ(phones[0]->last("wipeout_prompt")["status"], "banked");
  EXPECT_EQ(phones[0]->last("wipeout_prompt")["pot"], 500);

  // Bo banks in the gap after the fifth rung: 1500, just big enough for the big line.
  pick(1, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung");
  bank(1);
  EXPECT_EQ(phones[1]->last("wipeout_banked")["pot"], 1500);
  EXPECT_EQ(host->last("banter")["event"], "wipeout_banked_big");
  // Nobody is left climbing: the next ask ends the ladder at once.
  past_gap();
  ASSERT_EQ(room->state, "wipeout_result");
  EXPECT_EQ(host->count("wipeout_prompt"), 5u);
  auto ann = phones[0]->last("wipeout_result");
  EXPECT_EQ(ann["gained"], 0);
  EXPECT_EQ(ann["status"], "banked");
  EXPECT_EQ(ann["score"], 500);
  EXPECT_EQ(phones[1]->last("wipeout_result")["status"], "banked");
  EXPECT_EQ(host->last("wipeout_result")["survivors"], Json::array());
  EXPECT_EQ(host->last("wipeout_result")["banked"],
            Json::parse(R"([{"name":"Ann","rung":4,"pot":500},{"name":"Bo","rung":6,"pot":1500}])"));
  EXPECT_EQ(ann["banked_pot"], 500);
  EXPECT_EQ(player("Bo")->score, 1500);
  expect_ledgers_add_up();
}

TEST_F(Wipeout, BankingOnTheLastRungPaysTheWholeLadderOnce) {
  open({"Ann"}, Json{{"banter", "occasional"}});
  play_ladder(12);
  past_card();
  for (int i = 0; i < 10; ++i) {
    pick(0, RIGHT);
    if (i < 9) past_gap();
  }
  ASSERT_EQ(room->state, "wipeout_rung");
  EXPECT_EQ(pot("Ann"), 10900);
  bank(0);
  EXPECT_EQ(phones[0]->last("wipeout_banked")["pot"], 10900);
  EXPECT_EQ(host->last("banter")["event"], "wipeout_banked_big");
  past_gap();
  ASSERT_EQ(room->state, "wipeout_result");
  EXPECT_EQ(player("Ann")->score, 10900) << "paid when banked, not again at the end";
  EXPECT_EQ(phones[0]->last("wipeout_result")["gained"], 0);

  // A climber who goes all the way up a twelve-rung ladder: the last two are 3000 each.
  phones.clear();
  players.clear();
  open({"Cy"}, Json{{"banter", "occasional"}});
  play_ladder(12);
  past_card();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(host->last("wipeout_prompt")["worth"], i < 10 ? _wipeout_value(i) : 3000);
    pick(0, RIGHT);
    past_gap();
  }
  ASSERT_EQ(room->state, "wipeout_result");
  EXPECT_EQ(phones[0]->last("wipeout_result")["gained"], 16900);
  EXPECT_EQ(phones[0]->last("wipeout_result")["status"], "survived");
  EXPECT_EQ(host->last("banter")["event"], "wipeout_survived");
  EXPECT_THAT(host->last("banter")["text"].get<std::string>(), HasSubstr("Cy"));
}

TEST_F(Wipeout, MovesOutOfPlaceAreDroppedWithoutAReply) {
  open({"Ann", "Bo"});
  play_ladder(3);
  pick(0, RIGHT);  // during the card
  bank(0);
  EXPECT_EQ(phones[0]->count("wipeout_locked"), 0u);
  EXPECT_EQ(phones[0]->count("wipeout_banked"), 0u);
  past_card();
  for (const Json& c : {Json(4), Json(-1), Json("x"), Json()}) pick(0, c);
  EXPECT_EQ(phones[0]->count("wipeout_locked"), 0u);
  EXPECT_TRUE(room->game->wipeout.answers.empty());
  pick(0, WRONG);
  pick(0, RIGHT);  // the first answer is final
  EXPECT_EQ(phones[0]->count("wipeout_locked"), 1u);
  EXPECT_EQ(room->game->wipeout.answers[player("Ann")->pid], WRONG);
  pick(1, RIGHT);
  bank(0);  // wiped: nothing to bank
  EXPECT_EQ(phones[0]->count("wipeout_banked"), 0u);
  pick(1, RIGHT);  // between rungs, answers are not taken
  past_gap();
  EXPECT_TRUE(room->game->wipeout.answers.empty());
  // Nobody answers the second rung: the clock closes it and Bo, present and silent, is wiped.
  sim.advance(WIPEOUT_TIME + 0.01);
  ASSERT_EQ(room->state, "wipeout_rung");
  EXPECT_EQ(phones[1]->last("wipeout_rung_result")["outcome"], "wiped");
  past_gap();
  ASSERT_EQ(room->state, "wipeout_result");
  bank(1);  // on the result
  EXPECT_EQ(phones[1]->count("wipeout_banked"), 0u);
  // The host's pause does nothing in this round.
  const auto before = host->count("paused");
  host_says(Json{{"type", "pause"}});
  EXPECT_EQ(host->count("paused"), before);
}

TEST_F(Wipeout, TheRungClockComesFromTheRoomSettingAndTheGapIgnoresNext) {
  const struct {
    double setting;
    double secs;
  } kCases[] = {{7.0, 7.0}, {2.0, 5.0}, {500.0, 120.0}};
  for (const auto& c : kCases) {
    phones.clear();
    players.clear();
    open({"Ann"}, Json{{"wipeout_rung_secs", c.setting}});
    play_ladder(3);
    past_card();
    EXPECT_EQ(host->last("wipeout_prompt")["time"], c.secs) << c.setting;
    sim.advance(c.secs - 0.05);
    EXPECT_EQ(room->state, "wipeout") << c.setting;
    sim.advance(0.1);
    EXPECT_EQ(room->state, "wipeout_rung") << c.setting;
  }
  host_says(Json{{"type", "next"}});
  sim.settle();
  EXPECT_EQ(room->state, "wipeout_rung") << "Next does not shorten the gap";
}

TEST_F(Wipeout, TheFinalHoldRunsWithoutAutoAdvanceAndNextCutsItShort) {
  for (bool next : {false, true}) {
    phones.clear();
    players.clear();
    open({"Ann"}, Json{{"auto_advance", false}});
    play_ladder(3);
    past_card();
    bank(0);
    past_gap();
    ASSERT_EQ(room->state, "wipeout_result");
    if (next) {
      host_says(Json{{"type", "next"}});
      sim.settle();
      EXPECT_EQ(room->state, "question");
    } else {
      sim.advance(WIPEOUT_RESULT_SECS - 0.05);
      EXPECT_EQ(room->state, "wipeout_result");
      sim.advance(0.1);
      EXPECT_EQ(room->state, "question");
    }
  }
}

TEST_F(Wipeout, AnAwayPhoneIsFrozenKeepsItsPotAndIsPaidAtTheEnd) {
  open({"Ann", "Bo", "Cy"});
  play_ladder(4);
  past_card();
  for (std::size_t i = 0; i < 3; ++i) pick(i, RIGHT);
  past_gap();
  // Bo's phone drops mid-rung: the others' answers close the rung without him.
  phones[1]->drop();
  sim.settle();
  pick(0, RIGHT);
  pick(2, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung");
  EXPECT_EQ(pot("Bo"), 100) << "frozen, not wiped";
  EXPECT_FALSE(room->game->wipeout.out.contains(player("Bo")->pid));
  EXPECT_EQ(host->last("wipeout_rung_result")["still_in"], 2);

  // Back between rungs: Bo climbs on from where he was.
  auto bo = phone_back(1);
  sim.settle();
  auto caught = bo->last("wipeout_rung_result");
  ASSERT_TRUE(caught.is_object()) << "the rung's result, not a wait";
  EXPECT_EQ(caught["outcome"], "frozen");
  EXPECT_EQ(caught["pot"], 100);
  EXPECT_TRUE(caught["status"].is_null());
  past_gap();
  EXPECT_EQ(bo->last("wipeout_prompt")["still_in"], 3);
  pick(1, RIGHT);
  // Coming back mid-rung shows the rung with the answer locked in and the time left.
  sim.advance(3.0);
  bo = phone_back(1);
  sim.settle();
  auto again = bo->last("wipeout_prompt");
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again["move"]["choice"], RIGHT);
  EXPECT_EQ(again["time"], WIPEOUT_TIME);
  EXPECT_LT(again["secs"].get<double>(), WIPEOUT_TIME);
  EXPECT_EQ(again["pot"], 100);
  pick(0, RIGHT);
  pick(2, WRONG);
  ASSERT_EQ(room->state, "wipeout_rung");
  EXPECT_EQ(pot("Bo"), 350);

  // Away at the end of the ladder: paid, and told so.
  past_gap();
  phones[1]->drop();
  sim.settle();
  pick(0, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung");
  past_gap();
  ASSERT_EQ(room->state, "wipeout_result");
  auto fin = host->last("wipeout_result");
  EXPECT_EQ(fin["survivors"], Json({"Ann"}));
  EXPECT_EQ(fin["banked_away"], Json({"Bo"}));
  EXPECT_EQ(player("Bo")->score, 350);
  EXPECT_EQ(player("Ann")->score, 900);
  EXPECT_THAT(log(), HasSubstr("Bo was away at the end of the ladder and banked 350"));
  // Coming back to the result, Bo's phone says what happened and what he kept.
  bo = phone_back(1);
  sim.settle();
  auto mine = bo->last("wipeout_result");
  ASSERT_TRUE(mine.is_object());
  EXPECT_EQ(mine["status"], "banked_away");
  EXPECT_EQ(mine["gained"], 350);
  EXPECT_EQ(mine["score"], 350);
  // Everyone was on the ladder: nobody is settled as away for it.
  EXPECT_TRUE(player("Bo")->away_questions.empty());
  expect_ledgers_add_up();
}

TEST_F(Wipeout, NeitherAQuietPhoneNorALateArrivalHoldsARungOpen) {
  open({"Ann", "Bo"});
  play_ladder(3);
  past_card();
  // Bo's phone has just gone quiet: still connected, no longer answering.
  player("Bo")->beats = true;
  player("Bo")->last_beat = runtime::wall() - 8.0;
  auto late = join(room, "Cy");  // arrives with the rung open
  sim.settle();
  EXPECT_TRUE(late->last("wipeout_prompt").is_object()) << "the late phone sees the rung";
  pick(0, RIGHT);
  ASSERT_EQ(room->state, "wipeout_rung") << "closed at once, with no hold";
  EXPECT_EQ(host->count("holding"), 0u);
  // Quiet but not away, and silent: wiped, as anyone present who lets the clock run is.
  EXPECT_EQ(phones[1]->last("wipeout_rung_result")["outcome"], "wiped");
  EXPECT_EQ(late->last("wipeout_rung_result")["outcome"], "wiped");
}

TEST_F(Wipeout, EveryoneAwayEndsTheLadderAtTheNextAsk) {
  open({"Ann", "Bo"});
  play_ladder(5);
  past_card();
  pick(0, RIGHT);
  pick(1, RIGHT);
  phones[0]->drop();
  phones[1]->drop();
  sim.settle();
  past_gap();
  // Nobody can climb: no prompt for the second rung, straight to the end.
  EXPECT_EQ(host->count("wipeout_prompt"), 1u);
  ASSERT_EQ(room->state, "wipeout_result");
  EXPECT_EQ(host->last("wipeout_result")["banked_away"], Json({"Ann", "Bo"}));
  EXPECT_EQ(player("Ann")->score, 100);
}

}  // namespace
}  // namespace ploverly::testkit
