// Guess Who, played through the step walker over fake sockets on simulated
// time: clues on the server's clock, scoring by the clue showing, one final
// guess, the early close and the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/game/holding.h"
#include "server/game/sequence.h"
#include "server/runtime/clock.h"
#include "server/rounds/guesswho.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

/// An item with `n` clues "clue 1".."clue n"; the right option is "Right".
Json gw_item(int n, const std::string& subject = "Who am I?") {
  // Clue texts carry their one-based number, so a test can tell from the text alone which clue
  // reached a screen. Keep n below ten: the leak check searches sent text for substrings, and
  // "clue 2" would also be found inside "clue 20".
  std::vector<std::string> clues;
  for (int i = 1; i <= n; ++i) clues.push_back("clue " + std::to_string(i));
  Json it{{"clues", clues}, {"options", {"Wrong A", "Right", "Wrong B", "Wrong C"}}, {"answer", 1},
          {"fact", "A fact"}, {"pack", "nopack"}};
  // An empty subject leaves the key out altogether, which is how the clock test gets the round's
  // own default wording, "Who or what is it?".
  if (!subject.empty()) it["subject"] = subject;
  return it;
}

// Indexes into the options of gw_item, where the answer is 1. Both constants must change together
// with that list.
constexpr int RIGHT = 1;
constexpr int WRONG = 0;

// Puts a room straight into the round by writing the game's plan and queue instead of starting a
// whole game. The order of calls is fixed: open creates the room and phones, play_guesswho brings
// up the card, and past_card starts the clues.
class GuessWho : public TriviaGame {
 protected:
  /// A plan of one guess-who step then one question, up to the rules card.
  void play_guesswho(Json item) {
    // The question after the round gives the walker somewhere to go, so a test can see the
    // result's hold end by the state turning to "question".
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "guesswho"}, PlanStep{"trivia", 0}};
    room->game->guesswho.queue = Json::array({std::move(item)});
    room->state = "reveal";
    // The walker moves on from the current step, so -1 makes plan entry 0, the guess-who step, the
    // first one played.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    // The spawned step has to reach the rules card before time moves. past_card advances by
    // exactly INTRO_SECS, which lands on the first clue only if the card went up at this moment.
    sim.settle();
  }
  /// Past the card: the first clue is out and the round's clock starts now.
  void past_card() { sim.advance(INTRO_SECS); }
  // The choice is a Json value and not an int, so that a test can also send choices the round has
  // to refuse.
  void guess(std::size_t who, const Json& choice) { say(phones[who], Json{{"type", "guesswho_pick"}, {"choice", choice}}); }
  // Reads the fixture's own handle on the player, not the room's list, so the score can still be
  // checked after a player has been kicked.
  int score(std::size_t who) { return players[who]->score; }
};

// The worth falls from 1200 to 250 in equal steps, rounded to a whole number. With four clues a
// step is 950 / 3, about 316.67, so clue 2 is worth 883.33, shown as 883, and clue 3 is worth
// 566.67, shown as 567.
TEST(GuessWhoAward, FallsEvenlyFromFirstClueToLast) {
  struct {
    int total;
    std::vector<int> worth;
  } kCases[] = {
      {6, {1200, 1010, 820, 630, 440, 250}},
      {4, {1200, 883, 567, 250}},
      {3, {1200, 725, 250}},
      {2, {1200, 250}},
  };
  // The clue number counts from 1 while the worth table counts from 0, hence the shift by one in
  // the lookup.
  for (const auto& c : kCases)
    for (int shown = 1; shown <= c.total; ++shown)
      EXPECT_EQ(_guesswho_award(shown, c.total), c.worth[static_cast<std::size_t>(shown - 1)])
          << shown << " of " << c.total;
  // With a single clue there are no steps to spread the fall over, as total - 1 is zero. That
  // total and a total of zero must both give the full worth and not divide by zero.
  EXPECT_EQ(_guesswho_award(1, 1), GUESSWHO_MAX);
  EXPECT_EQ(_guesswho_award(1, 0), GUESSWHO_MAX);
}

// Six clues at six seconds each make a 36 second round. The test stops just before and just after
// each change of clue and searches the raw text sent to a phone and to the host, so a clue leaking
// inside any kind of message would be caught, not only one in a clue message.
TEST_F(GuessWho, CluesComeOnTheClockAndNoMessageCarriesOneEarly) {
  open({"Ann", "Bo"});
  play_guesswho(gw_item(6, ""));
  EXPECT_EQ(host->last("round_rules")["round"], "guesswho");
  EXPECT_EQ(host->count("round_intro"), 0u) << "no flash before the card";
  EXPECT_EQ(host->count("guesswho_prompt"), 0u) << "the card comes first";
  past_card();
  ASSERT_EQ(room->state, "guesswho");

  const Json prompt = phones[0]->last("guesswho_prompt");
  EXPECT_EQ(prompt, host->last("guesswho_prompt")) << "the same content everywhere";
  EXPECT_EQ(prompt["subject"], "Who or what is it?");
  // The prompt carries just the clues out so far together with the total, so a screen can draw the
  // empty places without being told the texts.
  EXPECT_EQ(prompt["clues"], Json::array({"clue 1"}));
  EXPECT_EQ(prompt["total_clues"], 6);
  EXPECT_EQ(prompt["clue"], 1);
  EXPECT_EQ(prompt["worth"], 1200);
  EXPECT_EQ(prompt["clue_secs"], 6.0);
  EXPECT_EQ(prompt["players"], 2);
  EXPECT_FALSE(prompt.contains("answer")) << "the right option stays on the server";

  // Every clue text that reached a screen, and when; the clue k text may
  // appear only once k-1 intervals have passed.
  const double t0 = sim.now();
  // Joins all raw frames the socket has been sent since it opened, with no look at their type, so
  // a find over the result covers the whole history of that screen.
  auto texts_seen = [&](const FakePtr& ws) {
    std::string all;
    for (const auto& t : ws->sent_text) all += t;
    return all;
  };
  for (int k = 2; k <= 6; ++k) {
    // The step is worked out from t0 and not from the previous stop, so the small margins do not
    // add up. For k = 3 the clock stands at 6.01 and the target is 11.99, which gives an advance
    // of 5.98.
    sim.advance(6.0 * (k - 1) - 0.01 - (sim.now() - t0));
    const std::string next = "clue " + std::to_string(k);
    EXPECT_EQ(texts_seen(phones[1]).find(next), std::string::npos) << next << " before its time";
    EXPECT_EQ(texts_seen(host).find(next), std::string::npos) << next << " before its time";
    // Crosses the change of clue by a hundredth of a second, from 5.99 to 6.01 for the second
    // clue.
    sim.advance(0.02);
    const Json c = phones[1]->last("guesswho_clue");
    EXPECT_EQ(c["clue"], k);
    EXPECT_EQ(c["text"], next);
    EXPECT_EQ(c["worth"], _guesswho_award(k, 6));
    EXPECT_EQ(host->last("guesswho_clue")["clue"], k);
  }
  // Five and not six: the first clue travels in the prompt, and only the later ones have messages
  // of their own.
  EXPECT_EQ(phones[1]->count("guesswho_clue"), 5u);
  // Closes 36 s after the first clue, not before.
  sim.advance(36.0 - 0.05 - (sim.now() - t0));
  EXPECT_EQ(room->state, "guesswho");
  // Goes from 35.95 to 36.05 seconds, across the end of the last clue's interval.
  sim.advance(0.1);
  EXPECT_EQ(room->state, "guesswho_result");
  EXPECT_EQ(phones[1]->count("guesswho_clue"), 5u);
}

TEST_F(GuessWho, ARightGuessScoresByTheClueShowingOnTheServersClock) {
  // A clue shows for six seconds, so 4.0 is still clue 1, 7.0 is in clue 2 (6 to 12), 12.5 is just
  // into clue 3, and 35.0 is in clue 6, one second before the close.
  struct {
    double at;
    int clue;
    int points;
  } kCases[] = {{0.0, 1, 1200}, {4.0, 1, 1200}, {7.0, 2, 1010}, {12.5, 3, 820}, {35.0, 6, 250}};
  for (const auto& c : kCases) {
    // Emptied before open runs again in the same test, so that index 0 means this case's Ann and
    // not the one from the case before.
    phones.clear();
    players.clear();
    open({"Ann", "Bo"});
    play_guesswho(gw_item(6));
    past_card();
    sim.advance(c.at);
    guess(0, RIGHT);
    const Json locked = phones[0]->last("guesswho_locked");
    EXPECT_EQ(locked["clue"], c.clue) << c.at;
    EXPECT_EQ(locked["worth"], c.points) << c.at;
    // Bo has not guessed, so the round is still open here. The points must be on the score already
    // and not wait for the result.
    EXPECT_EQ(score(0), c.points) << c.at << ": awarded at once";
    EXPECT_EQ(host->last("progress")["answered"], 1) << c.at;
    EXPECT_EQ(host->last("progress")["players"], 2) << c.at;
    expect_ledgers_add_up();
    EXPECT_EQ(players[0]->ledger.back().first, "guesswho");
  }
}

TEST_F(GuessWho, AWrongGuessIsFinalAndScoresNothingButStillShowsItsWorth) {
  open({"Ann", "Bo", "Cy"});
  play_guesswho(gw_item(4));
  past_card();
  // With four clues the same seven seconds are worth less than with six, 883 against 1010, because
  // the fall from 1200 to 250 is spread over fewer steps.
  sim.advance(7.0);  // clue 2 of 4: 883
  guess(0, WRONG);
  // The lock message tells the worth of the clue showing even for a wrong pick. It says nothing of
  // whether the pick was right, which would tell the others in the room.
  EXPECT_EQ(phones[0]->last("guesswho_locked")["worth"], 883);
  EXPECT_EQ(phones[0]->last("guesswho_locked")["clue"], 2);
  guess(0, RIGHT);  // the first guess is final
  EXPECT_EQ(phones[0]->count("guesswho_locked"), 1u);
  EXPECT_EQ(score(0), 0);
  // A wrong guess leaves no ledger entry at all, not one of zero points.
  EXPECT_TRUE(players[0]->ledger.empty());

  // Bad choices are dropped without a reply and leave the guess open.
  for (const Json& bad : {Json(-1), Json(4), Json(99)}) guess(1, bad);
  // A choice of the wrong type is treated like the numbers outside 0 to 3 above it: no lock
  // message and no change to the count.
  say(phones[1], Json{{"type", "guesswho_pick"}, {"choice", "x"}});
  EXPECT_EQ(phones[1]->count("guesswho_locked"), 0u);
  EXPECT_EQ(host->last("progress")["answered"], 1);
  // No time has passed since Ann's guess, so the clue showing is still the second and Bo's first
  // valid pick earns its 883.
  guess(1, RIGHT);
  EXPECT_EQ(score(1), 883);
}

TEST_F(GuessWho, AGuessOutsideTheRoundIsDropped) {
  open({"Ann", "Bo"});
  play_guesswho(gw_item(3));
  guess(0, RIGHT);  // the card is up
  EXPECT_EQ(phones[0]->count("guesswho_locked"), 0u);
  past_card();
  // Three clues of six seconds end the round at exactly 18 seconds, with nobody having guessed.
  sim.advance(18.0);
  ASSERT_EQ(room->state, "guesswho_result");
  guess(0, RIGHT);
  EXPECT_EQ(phones[0]->count("guesswho_locked"), 0u);
  EXPECT_EQ(score(0), 0);
}

TEST_F(GuessWho, EveryoneGuessedClosesAtOnceAndTheResultRanksEarliestRightFirst) {
  // A reveal_time of 1 is below the three second minimum for the hold, so the result ends early
  // enough for the later 30 second advance to reach the next question.
  open({"Ann", "Bo", "Cy", "Di"}, Json{{"banter", "lively"}, {"reveal_time", 1}});
  play_guesswho(gw_item(6));
  past_card();
  sim.advance(7.0);  // clue 2
  guess(0, RIGHT);   // Ann: 1010
  // Half a second keeps both guesses inside clue 2 and so worth the same, which leaves the time of
  // the guess to decide the order of the rows.
  sim.advance(0.5);
  guess(1, RIGHT);   // Bo: 1010, later than Ann
  guess(3, WRONG);   // Di: 0
  EXPECT_EQ(room->state, "guesswho");
  // Brings the round to 12.5 seconds, past the second change of clue at 12, so Cy's guess is worth
  // 820.
  sim.advance(5.0);
  guess(2, RIGHT);   // Cy on clue 3: 820, and everyone is in
  EXPECT_EQ(room->state, "guesswho_result") << "closed without waiting out the clock";
  const auto clues_before = phones[0]->count("guesswho_clue");
  // Long enough to cover the times at which clues 4 to 6 were due, at 18, 24 and 30 seconds, so a
  // clue task left running after the early close would show up in the count.
  sim.advance(30.0);
  EXPECT_EQ(phones[0]->count("guesswho_clue"), clues_before) << "no clue after the result";

  const Json res = host->last("guesswho_result");
  EXPECT_EQ(res["answer"], "Right");
  EXPECT_EQ(res["fact"], "A fact");
  EXPECT_EQ(res["total_clues"], 6);
  EXPECT_EQ(res["clues"].size(), 6u) << "every clue, released or not";
  EXPECT_EQ(res["clues"][5], "clue 6");
  ASSERT_EQ(res["rows"].size(), 4u);
  EXPECT_EQ(res["rows"][0]["name"], "Ann");
  EXPECT_EQ(res["rows"][0]["points"], 1010);
  EXPECT_EQ(res["rows"][1]["name"], "Bo");
  EXPECT_EQ(res["rows"][2]["name"], "Cy");
  EXPECT_EQ(res["rows"][2]["clue"], 3);
  EXPECT_EQ(res["rows"][3]["name"], "Di");
  EXPECT_EQ(res["rows"][3]["right"], false);
  EXPECT_EQ(host->last("banter")["event"], "guesswho_got_it");

  // Phones get the same rows as the host plus a "you" part of their own. Di guessed at 7.5
  // seconds, so the clue kept with the wrong guess is 2, not the 3 showing at the close.
  const Json di = phones[3]->last("guesswho_result");
  EXPECT_EQ(di["you"]["right"], false);
  EXPECT_EQ(di["you"]["points"], 0);
  EXPECT_EQ(di["you"]["clue"], 2);
  EXPECT_EQ(di["rows"], res["rows"]);
  EXPECT_EQ(phones[0]->last("guesswho_result")["score"], 1010);
  EXPECT_EQ(host->count("question"), 1u) << "on to the next step after the hold";
  expect_ledgers_add_up();
}

TEST_F(GuessWho, AFirstClueGuessHeadsTheRowsAndIsAlwaysRemarkedOn) {
  open({"Ann", "Bo", "Cy"}, Json{{"banter", "occasional"}});
  play_guesswho(gw_item(6));
  past_card();
  sim.advance(2.0);
  guess(2, RIGHT);  // Cy on clue 1
  // Two seconds and then five more make seven, which is one second into clue 2.
  sim.advance(5.0);
  guess(0, RIGHT);
  guess(1, RIGHT);  // both on clue 2
  ASSERT_EQ(room->state, "guesswho_result");
  const Json res = host->last("guesswho_result");
  EXPECT_EQ(res["rows"][0]["name"], "Cy");
  EXPECT_EQ(res["rows"][0]["clue"], 1);
  EXPECT_EQ(res["rows"][0]["points"], 1200);
  const Json line = host->last("banter");
  EXPECT_EQ(line["event"], "guesswho_first_clue");
  // The wording of the line is left open; the test only needs it to name the player who got it on
  // the first clue.
  EXPECT_NE(line["text"].get<std::string>().find("Cy"), std::string::npos);
}

// Runs the same two-clue round twice, once with a wrong guess and once with none. Rows are made
// from guesses, so the first run has one row and a remark and the second has neither. Bo stays
// silent in both, so his "you" part is null both times.
TEST_F(GuessWho, NobodyRightIsRemarkedOnAndNobodyGuessingIsNot) {
  for (bool anyone : {true, false}) {
    phones.clear();
    players.clear();
    open({"Ann", "Bo"}, Json{{"banter", "occasional"}, {"auto_advance", false}});
    play_guesswho(gw_item(2));
    past_card();
    if (anyone) guess(0, WRONG);
    // Two clues of six seconds: the round closes on its clock, as Bo's guess is still missing in
    // either run.
    sim.advance(12.0);
    ASSERT_EQ(room->state, "guesswho_result") << anyone;
    EXPECT_EQ(host->last("guesswho_result")["rows"].size(), anyone ? 1u : 0u);
    EXPECT_EQ(host->count("banter"), anyone ? 1u : 0u) << anyone;
    if (anyone) EXPECT_EQ(host->last("banter")["event"], "guesswho_nobody");
    EXPECT_TRUE(phones[1]->last("guesswho_result")["you"].is_null());
  }
}

TEST_F(GuessWho, TheResultHoldsForRevealTimeButNoLessThanThreeSeconds) {
  // The hold is the whole seconds of reveal_time with three as the least: 1 is raised to 3, 6
  // stays, and 7.9 counts as 7.
  struct {
    double reveal_time;
    double hold;
  } kCases[] = {{1, 3.0}, {6, 6.0}, {7.9, 7.0}};
  for (const auto& c : kCases) {
    phones.clear();
    players.clear();
    open({"Ann"}, Json{{"reveal_time", c.reveal_time}, {"auto_advance", false}});
    play_guesswho(gw_item(3));
    past_card();
    // Ann is alone in the room, so her guess closes the round at once and the hold is timed from
    // this moment.
    guess(0, RIGHT);
    ASSERT_EQ(room->state, "guesswho_result");
    sim.advance(c.hold - 0.1);
    EXPECT_EQ(room->state, "guesswho_result") << c.reveal_time;
    sim.advance(0.2);
    EXPECT_EQ(room->state, "question") << c.reveal_time << ": the hold runs even without auto-advance";
  }
}

TEST_F(GuessWho, TheClueIntervalIsTheRoomsSetting) {
  open({"Ann", "Bo"}, Json{{"guesswho_clue_secs", 3}});
  play_guesswho(gw_item(3));
  past_card();
  EXPECT_EQ(phones[0]->last("guesswho_prompt")["clue_secs"], 3.0);
  // Just past the first change of clue at three seconds. Clue 2 of 3 is worth 1200 - 475 = 725.
  sim.advance(3.05);
  EXPECT_EQ(phones[0]->last("guesswho_clue")["clue"], 2);
  guess(0, RIGHT);
  EXPECT_EQ(score(0), 725);
  // Makes 9.05 seconds in all, just over the nine that three clues now take. Bo has not guessed,
  // so only the clock can close the round.
  sim.advance(6.0);
  EXPECT_EQ(room->state, "guesswho_result") << "three clues of three seconds";
}

TEST_F(GuessWho, APhoneBackMidRoundSeesTheCluesSoFarAndItsLockedGuess) {
  open({"Ann", "Bo", "Cy"});
  play_guesswho(gw_item(6));
  past_card();
  sim.advance(7.0);
  guess(0, RIGHT);
  sim.advance(6.0);  // clue 3 is out
  // The token is what lets a new socket claim Ann's seat, so it has to be read before the old
  // socket is dropped.
  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.settle();
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  const Json m = back->last("guesswho_prompt");
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["clues"], Json::array({"clue 1", "clue 2", "clue 3"}));
  EXPECT_EQ(m["clue"], 3);
  EXPECT_EQ(m["worth"], 820);
  // Her move comes back with the clue and worth at which it was locked, 2 and 1010, and not with
  // those of the clue showing now, 3 and 820.
  EXPECT_EQ(m["move"]["choice"], RIGHT);
  EXPECT_EQ(m["move"]["clue"], 2);
  EXPECT_EQ(m["move"]["worth"], 1010);
  // 13 of the 36 seconds are gone. The margin of one second leaves room for a time left that is
  // given in whole seconds.
  EXPECT_NEAR(m["secs"].get<double>(), 36.0 - 13.0, 1.0);
  EXPECT_EQ(m["time"], 36.0);
  // The clues after it come live; a second guess is still refused.
  sim.advance(6.0);
  EXPECT_EQ(back->last("guesswho_clue")["clue"], 4);
  say(back, Json{{"type", "guesswho_pick"}, {"choice", WRONG}});
  EXPECT_EQ(back->count("guesswho_locked"), 0u);
  EXPECT_EQ(score(0), 1010);
}

// Points are paid when the guess is made, while the rows are built at the close from players still
// in the room. A kick in between therefore removes the row but not the points.
TEST_F(GuessWho, AGuesserWhoLeftKeepsThePointsButHasNoRow) {
  open({"Ann", "Bo", "Cy"});
  play_guesswho(gw_item(3));
  past_card();
  guess(0, RIGHT);
  host_says(Json{{"type", "kick"}, {"pid", players[0]->pid}});
  ASSERT_EQ(room->find_player(players[0]->pid), nullptr);
  guess(1, WRONG);
  guess(2, WRONG);
  sim.advance(20.0);
  // The 20 seconds may have carried the game past the result's hold, so the test asks only that
  // the round is over and reads the result from the message the host was sent.
  ASSERT_NE(room->state, "guesswho");
  const Json res = host->last("guesswho_result");
  ASSERT_TRUE(res.is_object());
  for (const auto& row : res["rows"]) EXPECT_NE(row["name"], "Ann");
  EXPECT_EQ(res["rows"].size(), 2u);
  EXPECT_EQ(players[0]->score, 1200) << "the points stay awarded";
}

TEST_F(GuessWho, AQuietPhoneIsHeldForOnceAndItsGuessInTheHoldCounts) {
  open({"Ann", "Bo"});
  play_guesswho(gw_item(6));
  past_card();
  // Bo's phone has just gone quiet: still connected, no longer answering.
  player("Bo")->beats = true;
  // A last beat eight seconds old is what makes Bo count as quiet. Without it Ann's guess would
  // simply leave the round waiting for him, with no holding message.
  player("Bo")->last_beat = runtime::wall() - 8.0;
  guess(0, RIGHT);
  ASSERT_EQ(room->state, "guesswho");
  EXPECT_EQ(host->last("holding")["name"], "Bo");
  // The advance below has to end inside the hold. Should the default be made shorter, this stops
  // the build instead of letting the test fail for a reason that is hard to see.
  static_assert(HOLD_DEFAULT > 5.5);
  sim.advance(5.5);
  EXPECT_EQ(room->state, "guesswho") << "the hold is not over";
  player("Bo")->last_beat = runtime::wall();
  guess(1, RIGHT);  // back in time, and scored by the clock
  EXPECT_EQ(room->state, "guesswho_result");
  EXPECT_EQ(host->count("guesswho_result"), 1u);
  EXPECT_EQ(score(1), 1200) << "5.5 s in: still the first clue";
  // Longer than what is left of the hold and of the 36 second round, so a timer still running from
  // either would send a second result.
  sim.advance(40.0);  // neither the hold nor the round's clock closes it again
  EXPECT_EQ(host->count("guesswho_result"), 1u);
}

TEST_F(GuessWho, HostNextEndsTheResultAtOnce) {
  // A hold of 30 seconds means that only the host's Next can explain the change of state.
  open({"Ann"}, Json{{"reveal_time", 30}});
  play_guesswho(gw_item(3));
  past_card();
  guess(0, RIGHT);
  ASSERT_EQ(room->state, "guesswho_result");
  host_says(Json{{"type", "next"}});
  EXPECT_EQ(room->state, "question");
}

TEST_F(GuessWho, ARestartStopsTheClues) {
  open({"Ann", "Bo"});
  play_guesswho(gw_item(6));
  past_card();
  // Keeps the old game alive after the restart has given the room another, so its tasks can still
  // be counted at the end.
  const GamePtr old = room->game;
  host_says(Json{{"type", "restart"}});
  // More than a whole round of 36 seconds, so all the remaining clues would have come due if their
  // task had outlived the restart.
  sim.advance(60.0);
  EXPECT_EQ(phones[0]->count("guesswho_clue"), 0u);
  EXPECT_EQ(old->live_tasks(), 0u);
}

}  // namespace
}  // namespace ploverly::testkit
