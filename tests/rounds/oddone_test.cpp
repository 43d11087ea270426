// Odd One Out, played through the step walker over fake sockets on
// simulated time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/game/holding.h"
#include "server/game/screens.h"
#include "server/rounds/oddone.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

/// Four options with the odd one at `answer`; the odd one's text starts "Odd".
Json odd_item(const std::string& tag, int answer = 0, bool with_text = true) {
  Json opts = Json::array();
  // Each option's text keeps its authored index, so a test can recognise an option after
  // shuffling. For example, tag "cat" with answer 2 gives "Same cat 0", "Same cat 1", "Odd cat 2",
  // "Same cat 3".
  for (int i = 0; i < 4; ++i) opts.push_back((i == answer ? "Odd " : "Same ") + tag + " " + std::to_string(i));
  Json it{{"options", opts}, {"answer", answer}, {"fact", "Because " + tag}, {"pack", "nopack"}};
  // The key is left out altogether rather than set to an empty string; that is the case in which
  // the round has to supply its own question.
  if (with_text) it["text"] = "Which " + tag + "?";
  return it;
}

// Fixture for the round. play_oddone loads a queue and starts the plan, past_card moves from the
// rules card to the live prompt, and tap and odd_position act on that prompt, so a test calls them
// in that order.
class OddOne : public TriviaGame {
 protected:
  /// A plan of `steps` oddone steps then one trivia question.
  void play_oddone(std::vector<Json> items, int steps) {
    // The trivia question gives the plan somewhere to go after the round. Tests read the state
    // "question" as the sign that the oddone steps are finished.
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan.clear();
    for (int i = 0; i < steps; ++i) room->game->plan.push_back(PlanStep{"bonus", "oddone"});
    room->game->plan.push_back(PlanStep{"trivia", 0});
    // Items and plan steps are set separately and need not match in number. One step plays the
    // whole queue, as the six-item shuffle test shows, and a later step that finds it empty is
    // passed over.
    room->game->oddone.queue = Json(std::move(items));
    room->state = "reveal";
    // One before the first plan entry, so that next_question moves on to index 0.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    // Runs the spawned step as far as the rules card. On return round_rules has been sent, but
    // oddone_prompt has not.
    sim.settle();
  }
  // The choice is passed as Json rather than int so that a test can also send strings, null and
  // numbers out of range.
  void tap(std::size_t who, const Json& choice) { say(phones[who], Json{{"type", "oddone_pick"}, {"choice", choice}}); }
  // The extra hundredth puts the clock just beyond the end of the card, so the timer due at
  // INTRO_SECS has fired by the time this returns.
  void past_card() { sim.advance(INTRO_SECS + 0.01); }
  /// Where the odd one (its text starts "Odd") is shown on the prompt up now.
  int odd_position() {
    const Json opts = host->last("oddone_prompt")["options"];
    // rfind with a start position of 0 can match only at the beginning of the text, which makes it
    // a prefix test. With no match the result is -1.
    for (int i = 0; i < static_cast<int>(opts.size()); ++i)
      if (opts[i].get<std::string>().rfind("Odd", 0) == 0) return i;
    return -1;
  }
};

// Plays one item with three outcomes side by side: Ann right, Bo wrong, Cy silent. Shuffling is
// off, so authored index 2 is also the index shown and tapped.
TEST_F(OddOne, ARightTapScoresAndTheResultSaysWhichAndWhy) {
  open({"Ann", "Bo", "Cy"}, Json{{"shuffle_answers", false}});
  play_oddone({odd_item("cat", 2)}, 1);
  auto card = host->last("round_rules");
  EXPECT_EQ(card["round"], "oddone");
  EXPECT_EQ(card["title"], "Odd One Out");
  EXPECT_EQ(card["tagline"], "Three belong together. One doesn't.");
  EXPECT_EQ(card["rules"], Json::array({"Pick the one that doesn't fit", "It isn't always the obvious one",
                                        "We'll tell you why afterwards"}));
  EXPECT_EQ(phones[2]->last("round_rules")["title"], "Odd One Out");
  EXPECT_EQ(host->count("oddone_prompt"), 0u);  // the card comes first
  EXPECT_EQ(host->count("round_intro"), 0u);    // and no flash before it

  past_card();
  EXPECT_EQ(room->state, "oddone");
  auto prompt = phones[1]->last("oddone_prompt");
  EXPECT_EQ(prompt, host->last("oddone_prompt"));  // every screen gets the same prompt
  EXPECT_EQ(prompt["text"], "Which cat?");
  EXPECT_EQ(prompt["options"].size(), 4u);
  EXPECT_EQ(prompt["options"][2], "Odd cat 2");
  EXPECT_EQ(prompt["time"], 15.0);
  EXPECT_EQ(prompt["answered"], 0);
  EXPECT_EQ(prompt["players"], 3);
  EXPECT_FALSE(prompt.contains("answer"));  // the odd one never leaves early
  EXPECT_FALSE(prompt.contains("secs"));    // live, the whole item is ahead

  tap(0, 2);
  EXPECT_EQ(phones[0]->last("oddone_locked")["choice"], 2);
  EXPECT_EQ(host->last("oddone_progress"), (Json{{"type", "oddone_progress"}, {"answered", 1}, {"players", 3}}));
  tap(0, 1);  // the first tap is final
  EXPECT_EQ(phones[0]->count("oddone_locked"), 1u);
  tap(1, 3);
  EXPECT_EQ(host->last("oddone_progress")["answered"], 2);
  // past_card already used 0.01 of the 15 seconds. This brings the item to 14.91, still open, and
  // the next 0.2 takes it to 15.11, past the limit.
  sim.advance(14.9);
  EXPECT_EQ(room->state, "oddone");  // Cy never taps: the clock closes it
  sim.advance(0.2);
  ASSERT_EQ(room->state, "oddone_result");

  auto res = host->last("oddone_result");
  EXPECT_EQ(res["correct"], 2);
  EXPECT_EQ(res["correct_text"], "Odd cat 2");
  EXPECT_EQ(res["fact"], "Because cat");
  EXPECT_TRUE(res["leaderboard"].is_array());
  // The big screen belongs to no player, so its copy of the result carries no personal fields. The
  // phones' copies add your_choice, gained and score.
  EXPECT_FALSE(res.contains("your_choice"));
  auto ann = phones[0]->last("oddone_result");
  EXPECT_EQ(ann["your_choice"], 2);
  EXPECT_EQ(ann["gained"], 350);
  EXPECT_EQ(ann["score"], 350);
  EXPECT_EQ(ann["correct_text"], "Odd cat 2");
  EXPECT_EQ(phones[1]->last("oddone_result")["your_choice"], 3);
  EXPECT_EQ(phones[1]->last("oddone_result")["gained"], 0);
  // Null is how a silent player's result differs from a wrong one: Bo also gained nothing, but his
  // shows the 3 he tapped.
  EXPECT_TRUE(phones[2]->last("oddone_result")["your_choice"].is_null());
  // Comparing the whole ledger proves that there is one entry and no other. The decltype lets the
  // braces build a value of the ledger's own type.
  EXPECT_EQ(player("Ann")->ledger, (decltype(player("Ann")->ledger){{"oddone", 350}}));
  EXPECT_TRUE(player("Bo")->ledger.empty());  // a wrong tap costs nothing
  EXPECT_EQ(player("Ann")->speeds["oddone"].size(), 1u);
  expect_ledgers_add_up();
  EXPECT_THAT(log(), HasSubstr("ROUND START  oddone (3 player(s))"));
  // Two submissions from three players: Ann's repeated tap is not counted again, and Cy sent none.
  EXPECT_THAT(log(), HasSubstr("ROUND END    oddone (2 submission(s))"));

  sim.advance(ODDONE_RESULT_SECS + 0.01);  // the hold, then the next plan step
  EXPECT_EQ(room->state, "question");
}

// The item is built without a text key, so the prompt has to fall back on the round's stock
// wording.
TEST_F(OddOne, AnItemWithoutItsOwnPromptAsksTheUsualQuestion) {
  open({"Ann"});
  play_oddone({odd_item("x", 0, /*with_text=*/false)}, 1);
  past_card();
  EXPECT_EQ(host->last("oddone_prompt")["text"], "Which is the odd one out?");
}

// Plays six items with shuffling on, then six with it off. The odd one is written first in each
// item, so a shown position other than 0 can come only from the shuffle.
TEST_F(OddOne, ShuffleMovesTheOddOneAndTheResultNamesWhereItIsShown) {
  struct Case {
    const char* what;
    bool shuffle;
  };
  for (const Case c : {Case{"shuffle on", true}, Case{"shuffle off", false}}) {
    // Both passes run inside one test, so the previous pass's phones and players are dropped
    // first. Index 0 then means the Ann who joins in this pass.
    phones.clear();
    players.clear();
    open({"Ann"}, Json{{"shuffle_answers", c.shuffle}});
    std::vector<Json> items;
    for (int i = 0; i < 6; ++i) items.push_back(odd_item("t" + std::to_string(i), 0));  // authored odd one first
    play_oddone(items, 1);
    std::set<int> shown_at;
    for (int i = 0; i < 6; ++i) {
      // On the first turn this ends the card put up by play_oddone. On later turns it ends the
      // card that followed the previous item's result.
      past_card();
      ASSERT_EQ(room->state, "oddone") << c.what << " item " << i;
      const int at = odd_position();
      ASSERT_GE(at, 0) << c.what;
      shown_at.insert(at);
      if (!c.shuffle) {
        EXPECT_EQ(host->last("oddone_prompt")["options"], odd_item("t" + std::to_string(i), 0)["options"]);
      }
      // Ann is the sole player, so her tap completes the item and the result is there without
      // waiting for the clock.
      tap(0, at);
      ASSERT_EQ(room->state, "oddone_result") << c.what;
      const auto res = host->last("oddone_result");
      // The index follows the screen while the text follows the author. If item 4 shows its odd
      // one at position 3, correct is 3 and correct_text is still "Odd t4 0".
      EXPECT_EQ(res["correct"], at) << c.what;
      EXPECT_EQ(res["correct_text"], "Odd t" + std::to_string(i) + " 0") << c.what;
      EXPECT_EQ(phones[0]->last("oddone_result")["gained"], 350) << c.what;
      sim.advance(ODDONE_RESULT_SECS + 0.01);
    }
    if (c.shuffle) {
      EXPECT_GT(shown_at.size(), 1u) << "the odd one does not always sit where it was written";
    } else {
      // With shuffling off, six items leave a single entry in the set, the authored position 0.
      EXPECT_EQ(shown_at, std::set<int>{0});
    }
    // Six right taps at 350 each make 2100, so no item was skipped or paid twice.
    EXPECT_EQ(player("Ann")->score, 6 * 350) << c.what;
  }
}

// The plan is oddone, oddone, trivia. Step 0 plays both queued items, step 1 has nothing left to
// play, and step 2 is the question.
TEST_F(OddOne, TwoItemsPlayBackToBackEachWithItsCardAndTheLaterStepIsSkipped) {
  open({"Ann", "Bo"}, Json{{"shuffle_answers", false}});
  play_oddone({odd_item("one", 1), odd_item("two", 3)}, 2);
  for (int i = 0; i < 2; ++i) {
    // The count runs over the whole game: one card before the first item and two before the
    // second.
    EXPECT_EQ(host->count("round_rules"), static_cast<std::size_t>(i + 1)) << "a card before item " << i;
    past_card();
    ASSERT_EQ(room->state, "oddone") << i;
    // The odd ones were written at 1 and 3, so Ann is right both times and ends on 700. Bo taps 0
    // twice and is wrong both times.
    tap(0, i == 0 ? 1 : 3);
    tap(1, 0);  // everyone in: the result comes at once
    ASSERT_EQ(room->state, "oddone_result") << i;
    sim.advance(ODDONE_RESULT_SECS + 0.01);
  }
  EXPECT_EQ(host->count("oddone_result"), 2u);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->step, 2);  // the second oddone step found the queue empty
  EXPECT_EQ(player("Ann")->score, 700);
  EXPECT_EQ(player("Bo")->score, 0);
  EXPECT_EQ(room->round_no, 2) << "each item settles as a round of its own";
  expect_ledgers_add_up();
}

// Runs with the away policy set to "par", so that a credit for a silent player would show up in
// the ledgers if one were given.
TEST_F(OddOne, ASetNobodyAnswersStillShowsTheOddOneAndScoresNobody) {
  open({"Ann", "Bo"}, Json{{"shuffle_answers", false}, {"away_policy", "par"}});
  play_oddone({odd_item("quiet", 1)}, 1);
  past_card();
  // Nobody taps, so the clock alone has to close the item.
  sim.advance(15.01);
  ASSERT_EQ(room->state, "oddone_result");
  EXPECT_EQ(host->last("oddone_result")["correct"], 1);
  for (auto& ph : phones) {
    auto m = ph->last("oddone_result");
    EXPECT_TRUE(m["your_choice"].is_null());
    EXPECT_EQ(m["gained"], 0);
    EXPECT_EQ(m["score"], 0);
  }
  // Present but silent is not away: nobody is credited at par.
  for (const auto& p : room->players) EXPECT_TRUE(p->ledger.empty()) << p->name;
  EXPECT_THAT(log(), HasSubstr("ROUND END    oddone (0 submission(s))"));
  sim.advance(ODDONE_RESULT_SECS + 0.01);
  EXPECT_EQ(room->state, "question");
}

// Sends taps at the wrong time, out of range and of the wrong type. A refused tap must leave no
// lock, no progress message and no stored answer.
TEST_F(OddOne, BadTapsAreDroppedWithoutAReply) {
  open({"Ann", "Bo"});
  play_oddone({odd_item("bad", 0)}, 1);
  tap(0, 0);  // during the card
  EXPECT_EQ(phones[0]->count("oddone_locked"), 0u);
  past_card();
  // With four options the valid indices are 0 to 3, so 4 and -1 are the nearest misses on either
  // side. The string and the null test the type check.
  for (const Json& c : {Json(4), Json(-1), Json("x"), Json(), Json(99)}) tap(0, c);
  EXPECT_EQ(phones[0]->count("oddone_locked"), 0u);
  EXPECT_EQ(host->count("oddone_progress"), 0u);
  EXPECT_TRUE(room->game->oddone.answers.empty());
  // The refused taps did not use up Ann's one answer: a valid tap after them is still locked in.
  tap(0, 3);
  EXPECT_EQ(phones[0]->count("oddone_locked"), 1u);
  tap(1, 0);
  ASSERT_EQ(room->state, "oddone_result");
  tap(1, 1);  // after the close
  EXPECT_EQ(phones[1]->count("oddone_locked"), 1u);
  // The stored answer is still the 0 Bo tapped while the item was open, so the late tap neither
  // got a reply nor replaced it.
  EXPECT_EQ(room->game->oddone.answers[player("Bo")->pid], 0);
}

TEST_F(OddOne, AQuietPhoneGetsOneVisibleHoldBeforeTheResult) {
  open({"Ann", "Bo"});
  play_oddone({odd_item("hold", 0)}, 1);
  past_card();
  player("Bo")->beats = true;
  // Set after the card has passed, so the beat is 8 seconds old at the moment Ann taps. Setting it
  // earlier would add the card's time to its age.
  player("Bo")->last_beat = runtime::wall() - 8.0;
  // Shuffling is not switched off here, so the right tap has to be looked up on the prompt.
  tap(0, odd_position());
  ASSERT_EQ(room->state, "oddone");
  EXPECT_EQ(host->last("holding")["name"], "Bo");
  sim.advance(HOLD_DEFAULT + 0.01);
  EXPECT_EQ(room->state, "oddone_result");
  // A null name takes the holding notice down again.
  EXPECT_EQ(host->last("holding")["name"], nullptr);
  sim.advance(0.5);
  EXPECT_EQ(host->count("oddone_result"), 1u) << "the item clock, cancelled, scores nothing twice";
  EXPECT_EQ(player("Ann")->score, 350);
}

// Covers two reconnections, one during the item and one on its result. Each time the new socket
// must be given the player's own state, not just the common screen.
TEST_F(OddOne, APhoneThatDropsAndReturnsMidItemIsShownItsTapAndTheTimeLeft) {
  open({"Ann", "Bo"}, Json{{"shuffle_answers", false}, {"auto_advance", false}});
  play_oddone({odd_item("back", 2)}, 1);
  past_card();
  tap(0, 2);
  sim.advance(5.0);
  // Read before the drop because the rejoin message needs it to claim the same seat.
  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.settle();
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  // The new socket takes over slot 0, so tap(0, ...) below speaks for Ann through it.
  phones[0] = back;
  auto m = back->last("oddone_prompt");
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["move"], (Json{{"choice", 2}}));
  EXPECT_EQ(m["time"], 15.0);
  // About 5 of the 15 seconds are gone, leaving just under 10. time still gives the full length,
  // while secs, absent from the live prompt, gives what is left.
  EXPECT_GE(m["secs"].get<double>(), 9.0);
  EXPECT_LE(m["secs"].get<double>(), 10.0);
  EXPECT_EQ(m["answered"], 1);
  tap(0, 1);  // still the first tap that counts
  EXPECT_EQ(room->game->oddone.answers[player("Ann")->pid], 2);
  // Bo's is the last answer outstanding, so it closes the item. Ann's tap from before the drop
  // still counts as hers.
  tap(1, 0);
  ASSERT_EQ(room->state, "oddone_result");

  // Back again on the result: its own result, the points it won.
  const std::string token2 = back->last("joined")["token"];
  back->drop();
  sim.settle();
  auto again = open_phone();
  say(again, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token2}});
  auto res = again->last("oddone_result");
  ASSERT_TRUE(res.is_object());
  EXPECT_EQ(res["your_choice"], 2);
  EXPECT_EQ(res["gained"], 350);
}

TEST_F(OddOne, AReturningBigScreenIsToldItIsOddOneOut) {
  open({"Ann"});
  play_oddone({odd_item("tv", 0)}, 1);
  past_card();
  host->drop();
  sim.settle();
  host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  // The resume message carries the round's display title, not the internal name "oddone".
  EXPECT_EQ(host->last("host_resumed")["round"], "Odd One Out");
  // host now points to the new socket, so a prompt found on it was sent after the resume.
  EXPECT_TRUE(host->last("oddone_prompt").is_object());
}

TEST_F(OddOne, AnItemCannotBePausedAndItsResultHoldRunsWithAutoAdvanceOff) {
  open({"Ann"}, Json{{"auto_advance", false}});
  // Two items on one step, so that something is queued behind the first result: if the hold runs
  // out unaided, a second card appears.
  play_oddone({odd_item("one"), odd_item("two")}, 1);
  past_card();
  host_says(Json{{"type", "pause"}});
  EXPECT_EQ(host->count("paused"), 0u);
  EXPECT_EQ(phones[0]->count("paused"), 0u);
  sim.advance(15.01);  // the clock ran on through the pause
  ASSERT_EQ(room->state, "oddone_result");
  sim.advance(ODDONE_RESULT_SECS + 0.01);  // no Next needed
  EXPECT_EQ(host->count("round_rules"), 2u) << "the next set's card is up";
}

// Four players with three taps keep the item open, so the snapshot is taken while answers are
// still coming in.
TEST_F(OddOne, TheQuizmastersLiveViewTalliesTheTapsAgainstTheOddOne) {
  open({"Ann", "Bo", "Cy", "Di"}, Json{{"shuffle_answers", false}});
  play_oddone({odd_item("live", 2)}, 1);
  past_card();
  tap(0, 2);
  tap(1, 2);
  tap(2, 0);
  Json live = live_snapshot(*room);
  EXPECT_EQ(live["round"]["kind"], "oddone");
  EXPECT_EQ(live["round"]["label"], "Odd One Out");
  EXPECT_EQ(live["question"]["text"], "Which live?");
  EXPECT_EQ(live["question"]["answer"], 2);
  // One count per option in shown order: one tap on 0, none on 1, two on 2, none on 3.
  EXPECT_EQ(live["question"]["tally"], Json::array({1, 0, 2, 0}));
  EXPECT_EQ(live["answered"], 3);
  // Di has not tapped, so the clock closes the item. The tally must outlive the close, since the
  // view goes on showing it with the result.
  sim.advance(15.01);
  ASSERT_EQ(room->state, "oddone_result");
  EXPECT_EQ(live_snapshot(*room)["question"]["tally"], Json::array({1, 0, 2, 0})) << "still up on the result";
}

}  // namespace
}  // namespace ploverly::testkit
