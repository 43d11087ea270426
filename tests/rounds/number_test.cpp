// Guess the Number: the closeness bands, the display rule, and the round
// played through the step walker over fake sockets on simulated time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "server/game/holding.h"
#include "server/rounds/number.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

// Bands are a share of the answer's size with a floor for small answers, and the first that fits
// decides. For 206 and 190 the difference is 16: over 5% (10.3) but within 10% (20.6), so 350
// points, and the tolerance is shown rounded as 21.
TEST(NumberBands, EachGuessScoresByTheFirstBandItFallsIn) {
  const struct {
    double answer, guess;
    int points;
    const char* reason;
  } kCases[] = {
      {206, 206, 1000, "spot on!"},
      {206, 210, 700, "within 4 of the answer"},  // 2% of 206 is 4.12
      {206, 190, 350, "within 21 of the answer"},
      {206, 130, 0, "too far off"},
      // A small answer: the floors decide, and the 500 and 200 bands are
      // never reached because their tolerances equal the band before.
      {3, 4, 700, "within 1 of the answer"},
      {3, 5, 350, "within 2 of the answer"},
      {3, 6, 100, "within 3 of the answer"},
      {3, 7, 0, "too far off"},
      {3, 2, 700, "within 1 of the answer"},  // under the answer counts the same
      // A tolerance of 2.5 is shown rounded to the even neighbour.
      {50, 52.5, 500, "within 2 of the answer"},
      {50, 47.5, 500, "within 2 of the answer"},
      // Bands scale with the answer's size, negative answers included.
      {21196, 21600, 700, "within 424 of the answer"},
      {21196, 25000, 200, "within 4239 of the answer"},
      {-40, -41, 700, "within 1 of the answer"},
      {-40, -47, 200, "within 8 of the answer"},
      {0, 1, 700, "within 1 of the answer"},
      {0, 3, 100, "within 3 of the answer"},
      {0, 3.01, 0, "too far off"},
      {9.8, 10, 700, "within 1 of the answer"},
  };
  for (const auto& c : kCases) {
    // The reason names the band's tolerance and not the player's own distance, so 200 guessed for
    // 206 would read the same as 190.
    const auto [points, reason] = _number_award(c.answer, c.guess);
    EXPECT_EQ(points, c.points) << c.answer << " / " << c.guess;
    EXPECT_EQ(reason, c.reason) << c.answer << " / " << c.guess;
  }
}

// Values are rounded to two decimals and then lose their trailing zeros, so 2.999 becomes 3.00 and
// is shown as "3". A small negative such as -0.001 must come out as "0" with no minus sign, and
// text passes through unchanged.
TEST(NumberBands, NumbersAreShownWholeOrToTwoDecimals) {
  const struct {
    Json value;
    const char* shown;
  } kCases[] = {
      {Json(88), "88"},          {Json(88.0), "88"},   {Json(412.0), "412"}, {Json(-7), "-7"},
      {Json(2.5), "2.5"},        {Json(3.14159), "3.14"}, {Json(2.999), "3"},  {Json(-0.001), "0"},
      {Json(1e15), "1000000000000000"}, {Json("88"), "88"}, {Json("about six"), "about six"},
  };
  for (const auto& c : kCases) EXPECT_EQ(_fmt_num(c.value), c.shown) << c.value.dump();
}

// Text may have spaces around it and underscores between digits, so " 21_196 " reads as 21196.
// "inf" is refused even though many number parsers accept it, because distances from an infinite
// answer would mean nothing.
TEST(NumberBands, AnAnswerIsReadFromANumberOrFromText) {
  EXPECT_EQ(number_answer(Json{{"answer", 88}}), 88.0);
  EXPECT_EQ(number_answer(Json{{"answer", "2.5"}}), 2.5);
  EXPECT_EQ(number_answer(Json{{"answer", " 21_196 "}}), 21196.0);
  EXPECT_FALSE(number_answer(Json{{"answer", "twelve"}}));
  EXPECT_FALSE(number_answer(Json{{"answer", "inf"}}));
  EXPECT_FALSE(number_answer(Json{{"text", "no answer"}}));
}

// The answer 88 gives tolerances of 1.76 at 2%, 4.4 at 5% and 8.8 at 10%. The expected points in
// the tests below follow from these.
Json piano() { return Json{{"text", "How many keys are on a standard piano?"}, {"answer", 88}}; }

// Sets up the plan and the queue by hand and then lets the step walker run. Call open first, since
// play_number writes into the room it makes, and past_card before a guess that is meant to count.
class Number : public TriviaGame {
 protected:
  /// A plan of one Guess the Number step on `item`, then one question.
  void play_number(const Json& item) {
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "number"}, PlanStep{"trivia", 0}};
    room->game->number.queue = Json::array({item});
    room->state = "reveal";
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  // Ends a hundredth of a second into the guessing time, so a later advance measured from here is
  // that much further along on the round's clock.
  void past_card() { sim.advance(INTRO_SECS + 0.01); }
  void guess(std::size_t who, const Json& value) { say(phones[who], Json{{"type", "number_guess"}, {"value", value}}); }
  // Finds a row by name, since the place of a row depends on how close the guess was. A name that
  // is not listed gives a null value.
  Json row_of(const Json& res, const std::string& name) {
    for (const auto& row : res["results"])
      if (row["name"] == name) return row;
    return nullptr;
  }
};

TEST_F(Number, CardThenGuessesThenTheClosestFirstResult) {
  // Asks for the flash before the card, and for a reveal_time of 2, which is below the minimum
  // time the result stays up.
  open({"Ann", "Bo", "Cy"}, Json{{"round_intros", true}, {"reveal_time", 2}});
  play_number(piano());
  auto flash = host->last("round_intro");
  EXPECT_EQ(flash["emoji"], "🔢");
  EXPECT_EQ(flash["sub"], "Closest wins!");
  auto card = phones[0]->last("round_rules");
  EXPECT_EQ(card["round"], "number");
  EXPECT_EQ(card["title"], "Guess the Number");
  EXPECT_EQ(card["tagline"], "Closest wins");
  EXPECT_EQ(card["rules"].size(), 2u);
  EXPECT_EQ(host->count("number_prompt"), 0u) << "the card comes first";
  EXPECT_TRUE(room->game->number.queue.empty()) << "the step took its item";

  past_card();
  ASSERT_EQ(room->state, "number_guess");
  auto prompt = host->last("number_prompt");
  EXPECT_EQ(prompt["text"], "How many keys are on a standard piano?");
  EXPECT_EQ(prompt["guessed"], 0);
  EXPECT_EQ(prompt["players"], 3);
  EXPECT_EQ(prompt["time"], NUMBER_TIME);
  auto mine = phones[2]->last("number_prompt");
  EXPECT_EQ(mine["time"], NUMBER_TIME);
  EXPECT_FALSE(mine.contains("answer")) << "the answer never leaves early";
  // The time left is for a phone that comes back in the middle of the round. One that was there
  // from the start gets only the full time.
  EXPECT_FALSE(mine.contains("secs"));

  guess(1, 100);
  EXPECT_EQ(phones[1]->last("number_guessed")["value"], 100);
  // Compares the whole message, so the host's screen is shown to carry the counts and neither the
  // guess nor who made it.
  EXPECT_EQ(host->last("number_progress"), (Json{{"type", "number_progress"}, {"guessed", 1}, {"players", 3}}));
  guess(2, "86");  // numeric text is read as a number
  guess(1, 90);    // a change replaces the guess, and keeps Bo's place in the order
  EXPECT_EQ(phones[1]->last("number_guessed")["value"], 90);
  EXPECT_EQ(host->last("number_progress")["guessed"], 2) << "a changed guess is counted once";
  EXPECT_EQ(room->state, "number_guess");
  // Ann guesses last and must still be listed first, which shows that distance comes before the
  // order of guessing.
  guess(0, 88);  // everyone is in: the result comes at once
  ASSERT_EQ(room->state, "number_result");

  auto res = host->last("number_result");
  EXPECT_EQ(res["text"], "How many keys are on a standard piano?");
  EXPECT_EQ(res["answer"], 88);
  EXPECT_EQ(res["last"], false);
  EXPECT_EQ(res["leaderboard"].size(), 3u);
  // Closest first; Bo and Cy are equally close, and Bo guessed first.
  ASSERT_EQ(res["results"].size(), 3u);
  EXPECT_EQ(res["results"][0], (Json{{"name", "Ann"}, {"guess", 88}, {"diff", 0.0}, {"gained", 1000}, {"reason", "spot on!"}}));
  // 90 is off by 2: more than 1.76 but within 4.4, so it earns 500, and the tolerance is shown as
  // 4.
  EXPECT_EQ(res["results"][1], (Json{{"name", "Bo"}, {"guess", 90}, {"diff", 2.0}, {"gained", 500}, {"reason", "within 4 of the answer"}}));
  EXPECT_EQ(res["results"][2]["name"], "Cy");
  EXPECT_EQ(res["results"][2]["gained"], 500);

  auto ann = phones[0]->last("number_result");
  EXPECT_EQ(ann["answer"], 88);
  EXPECT_EQ(ann["your_guess"], 88);
  EXPECT_EQ(ann["gained"], 1000);
  EXPECT_EQ(ann["reason"], "spot on!");
  EXPECT_EQ(ann["score"], 1000);
  EXPECT_EQ(ann["rank"], 1);
  EXPECT_EQ(ann["racers"].size(), 3u);
  // Bo and Cy both have 500 points, and they still get different ranks, 2 and 3, not a shared one.
  EXPECT_EQ(phones[2]->last("number_result")["rank"], 3) << "equal scores keep the room's order";
  EXPECT_EQ(player("Bo")->ledger, (decltype(player("Bo")->ledger){{"number", 500}}));
  expect_ledgers_add_up();
  EXPECT_TRUE(room->game->highlights.empty()) << "nobody was wildly off";
  EXPECT_THAT(log(), HasSubstr("ROUND START  number (3 player(s))"));
  EXPECT_THAT(log(), HasSubstr("ROUND END    number (3 submission(s), state=number_guess)"));

  // The result stays the larger of reveal_time and 5 seconds.
  sim.advance(NUMBER_RESULT_MIN_SECS - 0.1);
  EXPECT_EQ(room->state, "number_result");
  sim.advance(0.2);
  EXPECT_EQ(room->state, "question");
}

TEST_F(Number, TheClockClosesTheRoundAndNoGuessScoresNothing) {
  open({"Ann", "Bo", "Cy"}, Json{{"number_secs", 12}});
  play_number(piano());
  past_card();
  EXPECT_EQ(host->last("number_prompt")["time"], 12.0);
  // Off by 8, within the 8.8 of the 10% band, which gives 350 points and is shown as "within 9".
  guess(0, 80);
  guess(1, 500);
  sim.advance(11.9);
  EXPECT_EQ(room->state, "number_guess") << "Cy has not guessed: the clock runs";
  // Goes from 11.91 to 12.11 seconds on the round's clock, across the 12 that the room has set.
  sim.advance(0.2);
  ASSERT_EQ(room->state, "number_result");
  auto cy = phones[2]->last("number_result");
  // A player with no guess still gets a result with points and a reason, but a null guess, so the
  // phone can tell it from a guess of zero.
  EXPECT_TRUE(cy["your_guess"].is_null());
  EXPECT_EQ(cy["gained"], 0);
  EXPECT_EQ(cy["reason"], "too far off");
  auto res = host->last("number_result");
  EXPECT_EQ(res["results"].size(), 2u) << "one row per guess";
  EXPECT_EQ(row_of(res, "Ann")["reason"], "within 9 of the answer");  // 10% of 88 is 8.8
  EXPECT_EQ(row_of(res, "Ann")["gained"], 350);
  EXPECT_EQ(row_of(res, "Bo")["reason"], "too far off");
  EXPECT_EQ(row_of(res, "Bo")["diff"], 412.0);
  // The wildest guess is kept for the reel, its numbers as the screens show them.
  ASSERT_EQ(room->game->highlights.size(), 1u);
  EXPECT_EQ(room->game->highlights[0], (Json{{"type", "number"}, {"name", "Bo"},
                                              {"question", "How many keys are on a standard piano?"},
                                              {"guess", "500"}, {"answer", "88"}, {"off", "412"}}));
  host_says(Json{{"type", "next"}});  // the host's Next cuts the result's hold short
  EXPECT_EQ(room->state, "question");
  // Gives a leftover timer of the round or of its hold time to go off. A second result would also
  // mean a second scoring.
  sim.advance(60.0);
  EXPECT_EQ(host->count("number_result"), 1u) << "scored once";
}

TEST_F(Number, TiesAndTheWildestGuessAcrossRounds) {
  // A guess is wild when it is off by more than the larger of three and half the answer. 75 for 64
  // is off by 11, over three but under 32, so there is no highlight; 2600 for 1000 is off by 1600,
  // over 500, so there is one.
  const struct {
    const char* what;
    Json answer;
    std::vector<double> guesses;  // Ann, Bo, ... in the order they guess
    std::vector<std::string> order;
    std::vector<int> gained;
    const char* wildest;  ///< the highlight's name, or null for none
    const char* off;
  } kCases[] = {
      {"two spot on", 64, {64, 64, 75}, {"Ann", "Bo", "Cy"}, {1000, 1000, 200}, nullptr, nullptr},
      {"a tie for the worst goes to the first guess", 10, {30, -10}, {"Ann", "Bo"}, {0, 0}, "Ann", "20"},
      {"an answer of text", "2.5", {2.75, 6.5}, {"Ann", "Bo"}, {700, 0}, "Bo", "4"},
      {"off by exactly three is not wild", 2, {5}, {"Ann"}, {100}, nullptr, nullptr},
      {"off by more than half a large answer", 1000, {2600, 1100}, {"Bo", "Ann"}, {350, 0}, "Ann", "1600"},
  };
  for (const auto& c : kCases) {
    phones.clear();
    players.clear();
    const std::vector<std::string> all{"Ann", "Bo", "Cy"};
    // Opens only as many players as there are guesses, so the last guess closes the round without
    // the clock.
    open(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.guesses.size())));
    play_number(Json{{"text", "How many?"}, {"answer", c.answer}});
    past_card();
    // Guesses go in by player order, which settles the ties: 30 and -10 are both 20 away from 10,
    // and Ann comes first in the rows and in the highlight.
    for (std::size_t i = 0; i < c.guesses.size(); ++i) guess(i, c.guesses[i]);
    ASSERT_EQ(room->state, "number_result") << c.what;
    const Json rows = host->last("number_result")["results"];
    ASSERT_EQ(rows.size(), c.order.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["name"], c.order[i]) << c.what << " row " << i;
      EXPECT_EQ(rows[i]["gained"], c.gained[i]) << c.what << " row " << i;
    }
    if (!c.wildest) {
      EXPECT_TRUE(room->game->highlights.empty()) << c.what;
    } else {
      ASSERT_EQ(room->game->highlights.size(), 1u) << c.what;
      EXPECT_EQ(room->game->highlights[0]["name"], c.wildest) << c.what;
      EXPECT_EQ(room->game->highlights[0]["off"], c.off) << c.what;
    }
    expect_ledgers_add_up();
  }
}

TEST_F(Number, GuessesThatAreNoFiniteNumberInRangeAreDroppedAndCanBeCorrected) {
  open({"Ann", "Bo"});
  play_number(piano());
  // The card is still up, so a good value is dropped too. What counts is the state of the room and
  // not only the value.
  guess(0, 88);  // during the card
  EXPECT_EQ(phones[0]->count("number_guessed"), 0u);
  past_card();

  // Text that is no number, or too large to be one (a double overflows at
  // 1e309), and numbers outside the range.
  for (const Json& v : {Json("1e400"), Json("-1e400"), Json("inf"), Json("NaN"), Json("abc"), Json(""), Json("0x10"),
                        Json(), Json::array({5}), Json(1e16), Json(-1.5e15)})
    guess(0, v);
  say(phones[0], Json{{"type", "number_guess"}});  // no value at all
  // The round's own check, whatever reaches it.
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    // Calls the round's function directly, because JSON has no way to write an infinity or a NaN
    // and so no message could bring one this far.
    room->game->spawn(record_number_guess(room, players[0], v));
    sim.settle();
  }
  // One check after all the bad values is enough, since a single one taken would have left a
  // reply, a progress message and an entry in guesses.
  EXPECT_EQ(phones[0]->count("number_guessed"), 0u);
  EXPECT_EQ(host->count("number_progress"), 0u);
  EXPECT_TRUE(room->game->number.guesses.empty());
  EXPECT_EQ(room->state, "number_guess");

  // A frame with the number 1e400 in it does not read as JSON at all: like
  // any such frame it ends that socket, and the phone comes back to guess.
  const std::string bo_token = phones[1]->last("joined")["token"];
  // Sent as raw text, because a Json value built here could not hold that number and write it out
  // again.
  phones[1]->push_text(R"({"type":"number_guess","value":1e400})");
  sim.settle();
  EXPECT_FALSE(player("Bo")->connected);
  // With Bo's socket gone Ann is the only one connected, and she has no guess yet, so the round
  // must stay open.
  EXPECT_EQ(room->state, "number_guess");
  phones[1] = open_phone();
  say(phones[1], Json{{"type", "rejoin"}, {"code", room->code}, {"token", bo_token}});
  EXPECT_EQ(phones[1]->last("number_prompt")["text"], "How many keys are on a standard piano?");
  EXPECT_TRUE(room->game->number.guesses.empty());

  // The same phone corrects it: the edge of the range is taken, then 87.5.
  guess(0, -NUMBER_GUESS_MAX);
  // The limit itself is allowed, while -1.5e15 was dropped above. It comes back as a whole number
  // and not in exponent form.
  EXPECT_EQ(phones[0]->last("number_guessed")["value"], -1000000000000000LL);
  guess(0, "87.5");
  EXPECT_EQ(phones[0]->last("number_guessed")["value"], 87.5);
  guess(1, 88);
  ASSERT_EQ(room->state, "number_result");
  EXPECT_EQ(row_of(host->last("number_result"), "Ann")["guess"], 87.5);
  // Off by half, within the 1.76 of the 2% band.
  EXPECT_EQ(row_of(host->last("number_result"), "Ann")["gained"], 700);
  // Searches the raw frames, so a bad value would be found in whatever field or message it had
  // slipped into.
  for (const auto& text : host->sent_text) {
    EXPECT_THAT(text, ::testing::Not(HasSubstr("inf")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("nan")));
  }

  guess(0, 10);  // after the close
  // The two replies are those for the lower limit and for 87.5. The late guess adds none and
  // leaves the stored value alone.
  EXPECT_EQ(phones[0]->count("number_guessed"), 2u);
  EXPECT_EQ(room->game->number.guesses[players[0]->pid], 87.5);
}

TEST_F(Number, APhoneAndTheBigScreenComingBackFindTheirPhaseAndTheirResult) {
  // With auto-advance off the result stays until Next, which leaves time for both the phone and
  // the host to come back to it.
  open({"Ann", "Bo"}, Json{{"auto_advance", false}});
  play_number(piano());
  past_card();
  sim.advance(10.0);
  guess(0, 42);

  // Ann's phone drops and comes back: the prompt with the time left and her guess.
  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.settle();
  phones[0] = open_phone();
  say(phones[0], Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  auto back = phones[0]->last("number_prompt");
  ASSERT_TRUE(back.is_object());
  EXPECT_EQ(phones[0]->count("wait"), 0u);
  EXPECT_EQ(back["time"], NUMBER_TIME);
  EXPECT_EQ(back["secs"], 19.0);  // 19.99 left, in whole seconds
  EXPECT_EQ(back["move"], (Json{{"value", 42}}));
  // The new socket stands for the same player, so this replaces the guess made before the drop,
  // and the count of guesses stays at one.
  guess(0, 50);  // and she may still change it
  EXPECT_EQ(phones[0]->last("number_guessed")["value"], 50);

  // The big screen comes back to the prompt with the count so far.
  host->drop();
  sim.settle();
  host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  auto again = host->last("number_prompt");
  EXPECT_EQ(again["guessed"], 1);
  EXPECT_EQ(again["players"], 2);
  // The clock has not moved since Ann came back, so the host's screen must show the same time left
  // as her phone.
  EXPECT_EQ(again["secs"], 19.0);
  EXPECT_EQ(host->last("host_resumed")["round"], "Guess the Number");

  // Bo's phone goes before he guesses: nobody is left to wait for.
  const std::string bo_token = phones[1]->last("joined")["token"];
  // Ann has guessed and is now the only one connected, so the drop itself closes the round, with
  // no further message from a phone.
  phones[1]->drop();
  sim.settle();
  ASSERT_EQ(room->state, "number_result");
  EXPECT_EQ(phones[1]->count("number_result"), 0u);
  phones[1] = open_phone();
  say(phones[1], Json{{"type", "rejoin"}, {"code", room->code}, {"token", bo_token}});
  auto bo = phones[1]->last("number_result");
  ASSERT_TRUE(bo.is_object()) << "his own result, though he missed the close";
  EXPECT_TRUE(bo["your_guess"].is_null());
  EXPECT_EQ(bo["reason"], "too far off");
  EXPECT_EQ(bo["racers"].size(), 2u);

  host->drop();
  sim.settle();
  host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  // One row, although two players are in the room: Bo made no guess, and rows are made from
  // guesses.
  EXPECT_EQ(host->last("number_result")["results"].size(), 1u);
  EXPECT_EQ(host->last("host_resumed")["state"], "number_result");
  sim.advance(60.0);
  EXPECT_EQ(room->state, "number_result") << "auto-advance is off: only Next moves on";
  host_says(Json{{"type", "next"}});
  EXPECT_EQ(room->state, "question");
}

TEST_F(Number, AGuessFromAPlayerNoLongerInTheRoomIsListedButNeitherPaidNorHighlighted) {
  open({"Ann", "Bo"});
  play_number(piano());
  past_card();
  // The guess is stored under Bo's pid and stays there after the kick, so at the close it has a
  // value but no player to go with it. Its row is listed under "?".
  guess(1, 500);
  host_says(Json{{"type", "kick"}, {"pid", players[1]->pid}});
  ASSERT_EQ(room->players.size(), 1u);
  // Ann has not guessed yet, so removing Bo must not close the round.
  ASSERT_EQ(room->state, "number_guess");
  guess(0, 80);
  ASSERT_EQ(room->state, "number_result");
  const Json rows = host->last("number_result")["results"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], "Ann");
  EXPECT_EQ(rows[1]["name"], "?");
  EXPECT_EQ(rows[1]["guess"], 500);
  // 500 is off by 412 and would be the wildest guess, but a highlight needs a name to show.
  EXPECT_TRUE(room->game->highlights.empty()) << "the wildest guesser is gone";
  expect_ledgers_add_up();
}

TEST_F(Number, AQuietPhoneIsHeldForOnceBeforeTheResult) {
  open({"Ann", "Bo"});
  play_number(piano());
  past_card();
  player("Bo")->beats = true;
  // Eight seconds without a beat make Bo's phone count as quiet, so his missing guess starts a
  // hold and is not just waited for on the round's clock.
  player("Bo")->last_beat = runtime::wall() - 8.0;
  guess(0, 88);
  ASSERT_EQ(room->state, "number_guess");
  EXPECT_EQ(host->last("holding")["name"], "Bo");
  guess(1, 80);  // Bo gets his guess in during the hold: it closes at once
  EXPECT_EQ(room->state, "number_result");
  // The last holding message has no name in it, so the host's screen does not go on saying that it
  // waits for Bo.
  EXPECT_EQ(host->last("holding")["name"], nullptr);
  EXPECT_EQ(row_of(host->last("number_result"), "Bo")["gained"], 350);
}

TEST_F(Number, AnItemWithoutANumericAnswerIsSkippedWithoutACard) {
  open({"Ann"});
  play_number(Json{{"text", "How many?"}, {"answer", "twelve"}});
  EXPECT_EQ(host->count("round_rules"), 0u);
  EXPECT_EQ(room->state, "question");
  // The walker passed over step 0 and went straight on to the question at step 1, so a bad item
  // costs the players no waiting.
  EXPECT_EQ(room->game->step, 1);
}

// Unlike the tests above, this one goes from pack text through the loader and the host's start
// message, so it covers how the round gets into a plan and how its item gets into the queue.
TEST_F(Number, APlannedStepPlaysInAGameFromTheInstalledPacks) {
  Json pack{{"id", "p"},
            {"categories", {{{"id", "gen"}, {"name", "General"}}}},
            {"questions", {{{"category", "gen"}, {"text", "Q"}, {"options", {"A", "B", "C", "D"}}, {"answer", 0}}}},
            {"numbers", {{{"text", "How many squares are on a chessboard?"}, {"answer", 64}}}}};
  auto loaded = content::load_pack_text("p.json", pack.dump());
  ASSERT_TRUE(loaded.pack);
  Json db = Json::object();
  db["p"] = *loaded.pack;
  content::install_pack_db(db);
  // The installed packs are shared by the whole process. A destructor clears them even when an
  // ASSERT leaves the test early, so later tests do not find this pack.
  struct Uninstall {
    ~Uninstall() { content::install_pack_db(Json::object()); }
  } uninstall;
  Json settings{{"num_questions", 1}, {"intro_titles", false}, {"count_number", 1}};
  open({"Ann"}, settings);
  // Turns off each bonus setting in the room except bonus_number, so that the only bonus step in
  // the plan is the one under test.
  for (auto& [k, v] : room->settings.items())
    if (k.rfind("bonus_", 0) == 0) v = k == "bonus_number";
  // Set by name as well, so it is off whether or not the loop found the key among the settings.
  room->settings["bonus_guesswho"] = false;
  host_says(Json{{"type", "start"}});
  // Steps in half seconds with a limit of 100 turns, 50 seconds in all, so a game that gets stuck
  // fails the check after the loop and does not hang. A question on the way is answered so that
  // the game moves on.
  for (int i = 0; i < 100 && room->state != "number_guess"; ++i) {
    if (room->state == "question") answer(0, 0);
    sim.advance(0.5);
  }
  ASSERT_EQ(room->state, "number_guess");
  EXPECT_EQ(phones[0]->last("number_prompt")["text"], "How many squares are on a chessboard?");
  // Off by one from 64, within the 1.28 of the 2% band, so 700 points. Ann is alone, so the result
  // comes at once.
  guess(0, 63);
  EXPECT_EQ(phones[0]->last("number_result")["gained"], 700);
  for (int i = 0; i < 100 && room->state != "over"; ++i) {
    if (room->state == "question") answer(0, 0);
    sim.advance(0.5);
  }
  EXPECT_EQ(room->state, "over");
  // The settings ask for one number round, so by the end of the game exactly one result has been
  // sent.
  EXPECT_EQ(host->count("number_result"), 1u);
}

}  // namespace
}  // namespace ploverly::testkit
