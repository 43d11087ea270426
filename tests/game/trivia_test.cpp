/*
 * Plays hand-made trivia questions in a simulated room and checks what the host page and phones
 * are told and how points, streaks and stakes come out. A test usually opens a room, adjusts
 * players or settings, starts the questions, then moves the simulated clock and sends messages as
 * a phone or the host. The results are read from the last message of a type each fake socket
 * received and from the room's own state. Order matters: the clock starts with the question, so
 * streaks, round-trip times and wagers are set before it.
 */
#include "server/game/trivia.h"

#include <set>

#include "server/runtime/random.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

class Trivia : public TriviaGame {};

TEST_F(Trivia, QuestionReachesEveryScreenWithoutTheAnswer) {
  open({"Ann", "Bob"}, Json{{"answer_lock_seconds", 3}});
  play(four_questions(2));
  const Json hq = host->last("question");
  ASSERT_TRUE(hq.is_object());
  // The index sent to screens counts from 1; room->game->index, checked in later tests, counts
  // from 0.
  EXPECT_EQ(hq["index"], 1);
  EXPECT_EQ(hq["total"], 2);
  EXPECT_EQ(hq["time"], 20.0);
  EXPECT_EQ(hq["answered"], 0);
  EXPECT_EQ(hq["players"], 2);
  const Json pq = phones[0]->last("question");
  EXPECT_EQ(pq["lock"], 3);
  EXPECT_TRUE(pq["can_5050"].get<bool>());
  // Host and phones get separate messages, so both are searched for fields that would give the
  // answer away.
  for (const Json* m : {&hq, &pq}) {
    EXPECT_FALSE(m->contains("answer"));
    EXPECT_FALSE(m->contains("correct"));
    EXPECT_FALSE(m->contains("fact"));
  }
  EXPECT_EQ(room->state, "question");
}

TEST_F(Trivia, SpeedScoresAtTwentySeconds) {
  // 0 s → 1000, 5 s → 875, 10 s → 750, the last moment → 500.
  open({"A", "B", "C", "D"});
  play(four_questions(2));
  // A right answer loses 25 points per second: at 19.99 s that is 1000 - 499.75 = 500.25, rounded
  // to 500.
  const struct {
    double at;
    int points;
  } kCases[] = {{0.0, 1000}, {5.0, 875}, {10.0, 750}, {19.99, 500}};
  double now = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The case times count from the question's start, but advance() takes a step, so the time
    // already spent is subtracted.
    sim.advance(kCases[i].at - now);
    now = kCases[i].at;
    answer(i, 1);
  }
  ASSERT_EQ(room->state, "reveal") << "the fourth answer closes the question";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(players[i]->score, kCases[i].points) << "answer at " << kCases[i].at;
    EXPECT_EQ(phones[i]->last("reveal")["gained"], kCases[i].points);
    EXPECT_TRUE(phones[i]->last("reveal")["correct_answer"].get<bool>());
  }
  const Json hr = host->last("reveal");
  // This is the index of the right option, not how many got it right; that number is the 4 in
  // counts.
  EXPECT_EQ(hr["correct"], 1);
  EXPECT_EQ(hr["counts"], Json::array({0, 4, 0, 0}));
  EXPECT_EQ(hr["fact"], "Fact about Q1");
  EXPECT_EQ(phones[0]->last("reveal")["rank"], 1);
  EXPECT_EQ(phones[3]->last("reveal")["rank"], 4);
  expect_ledgers_add_up();
}

TEST_F(Trivia, StreakBonusFromTheThirdRightAnswerInARow) {
  // Ann: two right answers already, right at half time → 750 + 100.
  // Bob: on a run, wrong → 0 and the run ends. Cal: no answer keeps the run.
  open({"Ann", "Bob", "Cal"});
  players[0]->streak = 2;
  players[1]->streak = 4;
  players[2]->streak = 2;
  play(four_questions(2));
  sim.advance(10.0);
  answer(0, 1);
  answer(1, 3);
  // 10 + 10.5 = 20.5 s, just past the 20 s limit. Cal stays connected, so two answers out of three
  // don't close the question early.
  sim.advance(10.5);  // Cal never answers: the clock closes it
  ASSERT_EQ(room->state, "reveal");
  EXPECT_EQ(players[0]->score, 850);
  EXPECT_EQ(players[0]->streak, 3);
  // An unset best streak reads as 0 here, so the check fails if the reveal never recorded one.
  EXPECT_EQ(players[0]->_max_streak.value_or(0), 3);
  EXPECT_EQ(phones[0]->last("reveal")["streak"], 3);
  EXPECT_EQ(players[1]->streak, 0);
  EXPECT_EQ(players[1]->score, 0);
  EXPECT_EQ(players[2]->streak, 2);
  EXPECT_TRUE(phones[2]->last("reveal")["your_choice"].is_null());
  expect_ledgers_add_up();
}

TEST_F(Trivia, FiftyFiftyOnTwoThreeAndFourOptions) {
  // A 50/50 leaves two options standing: three lose one, four lose two, and with two there is
  // nothing to take away.
  const struct {
    std::vector<std::string> options;
    bool refused;
    std::size_t removed;
  } kCases[] = {{{"x", "y"}, true, 0}, {{"x", "y", "z"}, false, 1}, {{"w", "x", "y", "z"}, false, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options.size());
    // open() appends to these lists, so without clearing them phones[0] would still be the phone
    // from the previous case's room.
    phones.clear();
    players.clear();
    open({"Ann", "Bob"});
    play({make_question("Q", c.options, 1), make_question("Q2", {"a", "b", "c"}, 0)});
    say(phones[0], Json{{"type", "lifeline"}, {"kind", "5050"}});
    if (c.refused) {
      const Json r = phones[0]->last("lifeline_refused");
      EXPECT_EQ(r["message"], "Save it — there are only two answers on this one!");
      EXPECT_TRUE(players[0]->lifelines["5050"].get<bool>()) << "still there for the next question";
      continue;
    }
    const Json l = phones[0]->last("lifeline");
    ASSERT_TRUE(l.is_object());
    ASSERT_EQ(l["removed"].size(), c.removed);
    for (const auto& i : l["removed"]) EXPECT_NE(i, 1) << "never the right one";
    EXPECT_FALSE(players[0]->lifelines["5050"].get<bool>());
    // A tap on a removed option is ignored; a second 50/50 does nothing.
    answer(0, l["removed"][0].get<int>());
    EXPECT_EQ(phones[0]->count("locked"), 0u);
    // Drops the messages received so far; otherwise the first 50/50's reply would be counted as a
    // reply to the second.
    phones[0]->forget();
    say(phones[0], Json{{"type", "lifeline"}, {"kind", "5050"}});
    EXPECT_EQ(phones[0]->count("lifeline"), 0u);
    // The ignored tap must not have used up Ann's one answer, so the right option still locks.
    answer(0, 1);
    EXPECT_EQ(phones[0]->last("locked")["choice"], 1);
  }
}

TEST_F(Trivia, ClosesEarlyWhenTheFourthPhoneHasGone) {
  open({"A", "B", "C", "D"});
  play(four_questions(2));
  phones[3]->drop();
  // Lets the server handle the closed socket before the answers arrive; the early close depends on
  // Ann to C's phones being the ones still connected.
  sim.settle();
  ASSERT_FALSE(players[3]->connected);
  answer(0, 1);
  answer(1, 0);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(host->last("progress")["answered"], 2);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(host->last("progress")["who"], (Json{players[0]->pid, players[1]->pid}));
  answer(2, 1);
  EXPECT_EQ(room->state, "reveal") << "a closed socket is never waited for";
  EXPECT_EQ(host->count("holding"), 0u);
}

TEST_F(Trivia, AboveFiftyPlayersProgressCarriesTheCountsWithoutTheList) {
  std::vector<std::string> names;
  // 51 players is the first size above the limit in the test's name.
  for (int i = 0; i < 51; ++i) names.push_back("P" + std::to_string(i));
  open(names);
  play(four_questions(2));
  answer(0, 1);
  answer(1, 0);
  const Json p = host->last("progress");
  EXPECT_EQ(p["answered"], 2);
  EXPECT_EQ(p["players"], 51);
  EXPECT_FALSE(p.contains("who"));
}

TEST_F(Trivia, AHoldLeftFromTheLastQuestionNeverClosesTheNextOne) {
  open({"Ann", "Bob"}, Json{{"reveal_time", 2}});
  play(four_questions(3));
  sim.advance(18.0);
  players[1]->beats = true;  // Bob's phone has gone quiet, but its socket is open
  // Eight seconds without a beat makes Bob count as quiet, while his open socket still makes him
  // worth a hold.
  players[1]->last_beat = runtime::wall() - 8.0;
  answer(0, 1);  // everyone present has answered: hold 6 s for Bob
  ASSERT_EQ(host->last("holding")["name"], "Bob");
  sim.advance(2.2);  // the clock closes the question at 20 s
  ASSERT_EQ(room->state, "reveal");
  sim.advance(2.0);  // the next question at 22 s
  ASSERT_EQ(room->game->index, 1);
  EXPECT_TRUE(host->last("holding")["name"].is_null()) << "the notice came down";
  // The clock is now at 25.2 s. The second question opened at 22 s with 20 s of its own, so a
  // close here could come only from the old hold.
  sim.advance(3.0);  // past the old hold's 24 s
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->index, 1);
}

TEST_F(Trivia, SecondAnswersAndBadChoicesAreIgnored) {
  // Bob never answers, which keeps the question open after Ann's first valid choice so that her
  // second one can be tried.
  open({"Ann", "Bob"});
  play(four_questions(2));
  answer(0, 7);
  answer(0, -1);
  EXPECT_EQ(phones[0]->count("locked"), 0u);
  answer(0, 2);
  answer(0, 1);
  EXPECT_EQ(phones[0]->count("locked"), 1u);
  EXPECT_EQ(room->game->answers[players[0]->pid]["choice"], 2);
}

TEST_F(Trivia, HostNextCutsTheRevealShort) {
  open({"Ann"});
  play(four_questions(2));
  answer(0, 1);
  ASSERT_EQ(room->state, "reveal");
  sim.advance(1.0);
  host_says(Json{{"type", "next"}});
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->index, 1);
}

TEST_F(Trivia, ExtendRevealStretchesOneWaitByAtMostEightSeconds) {
  // reveal_time 6: asked twice for 5 s and then for 10 s, the screen stays
  // 6 + 8 = 14 s, never longer.
  open({"Ann"}, Json{{"reveal_time", 6}});
  play(four_questions(2));
  answer(0, 1);
  ASSERT_EQ(room->state, "reveal");
  sim.advance(1.0);
  host_says(Json{{"type", "extend_reveal"}, {"ms", 5000}});
  sim.advance(6.0);  // t = 7, in the first extra stretch (until 11)
  EXPECT_EQ(room->state, "reveal");
  host_says(Json{{"type", "extend_reveal"}, {"ms", 5000}});
  sim.advance(5.0);  // t = 12, only 3 s of the cap were left (until 14)
  EXPECT_EQ(room->state, "reveal");
  // The earlier requests were given 5 s and 3 s, which uses up the 8 s, so this one adds nothing.
  host_says(Json{{"type", "extend_reveal"}, {"ms", 10000}});
  sim.advance(1.9);
  EXPECT_EQ(room->state, "reveal");
  sim.advance(0.2);
  EXPECT_EQ(room->state, "question") << "14 s after the reveal the next question is up";
  EXPECT_EQ(room->game->waiters, 0);
}

TEST_F(Trivia, ClockStandsStillWhileEveryPhoneIsGone) {
  open({"Ann", "Bob"});
  play(four_questions(2));
  sim.advance(5.0);
  for (auto& p : players) p->connected = false;
  sim.advance(10.0);
  EXPECT_EQ(room->state, "question");
  // 20 - 5 = 15 s were left when the phones went; the tolerance allows for the pause being noticed
  // slightly late.
  EXPECT_NEAR(question_time_left(*room), 15.0, 0.3) << "the time left did not run down";
  for (auto& p : players) p->connected = true;
  // Leaves about half a second of the remaining 15 s, so the next 0.8 s must carry the question
  // past its end.
  sim.advance(14.5);
  EXPECT_EQ(room->state, "question");
  sim.advance(0.8);
  EXPECT_EQ(room->state, "reveal");
  EXPECT_NE(log().find("resumed after 10.0s paused for a reconnect"), std::string::npos);
}

TEST_F(Trivia, NobodyBackAfterTheStallLimitTheQuestionRunsOut) {
  open({"Ann"});
  play(four_questions(2));
  players[0]->connected = false;
  // The phone is gone from the start, so the question's full 20 s are still to run once the stall
  // wait gives up.
  sim.advance(MAX_STALL_WAIT + 20.0 + 0.5);
  EXPECT_EQ(room->state, "reveal");
  EXPECT_NE(log().find("carried on after 25s with nobody connected"), std::string::npos);
}

TEST_F(Trivia, OnlineModeAllowsHalfTheRoundTrip) {
  open({"Ann", "Bob"}, Json{{"online_mode", true}});
  players[0]->rtt_ms = 400;    // 0.2 s back
  // Half of 5000 ms would be 2.5 s and score about 938; the cap keeps a slow line from earning
  // that.
  players[1]->rtt_ms = 5000;   // capped: 0.5 s back
  play(four_questions(2));
  sim.advance(4.0);
  answer(0, 1);  // counts as 3.8 s: 905
  sim.advance(1.0);
  answer(1, 1);  // counts as 4.5 s: 887.5 → 888
  EXPECT_EQ(players[0]->score, 905);
  EXPECT_EQ(players[1]->score, 888);
}

TEST_F(Trivia, TrueFalseIsNeverShuffledOtherOptionsAre) {
  open({"Ann"});
  room->settings["shuffle_answers"] = true;
  bool yes_no_moved = false;
  for (int seed = 1; seed <= 12; ++seed) {
    runtime::seed_rng(seed);
    // Stray spaces and mixed case must not stop the pair from being recognised as true/false.
    Json tf = make_question("TF", {" True", "FALSE "}, 1);
    room->game->current = tf;
    _shuffle_current(*room);
    EXPECT_EQ(room->game->current["options"], tf["options"]);
    Json yn = make_question("YN", {"Yes", "No", "Maybe"}, 2);
    // One entry shorter than the options, with a null: the shuffle must fill the list to three and
    // keep the picture with "Yes".
    yn["option_images"] = Json::array({"y.png", nullptr});
    room->game->current = yn;
    _shuffle_current(*room);
    const Json& opts = room->game->current["options"];
    const int a = room->game->current["answer"].get<int>();
    EXPECT_EQ(opts[a], "Maybe") << "the answer follows its option";
    const Json& imgs = room->game->current["option_images"];
    ASSERT_EQ(imgs.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(imgs[i].is_string(), opts[i] == "Yes");
    // Without one changed order in twelve seeds, a shuffle that did nothing would pass the checks
    // above.
    if (opts != yn["options"]) yes_no_moved = true;
  }
  EXPECT_TRUE(yes_no_moved);
}

TEST_F(Trivia, TheWholeRoomConfidentlyWrongMakesAHighlight) {
  // The right answer is 1. Three of four on the same wrong option is enough for a card; wrong
  // answers spread over three options, or one right answer among three, give none.
  const struct {
    std::vector<int> choices;
    bool card;
  } kCases[] = {{{0, 0, 0}, true}, {{0, 0, 2, 0}, true}, {{0, 2, 3}, false}, {{0, 0, 1}, false}};
  for (const auto& c : kCases) {
    phones.clear();
    players.clear();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.choices.size(); ++i) names.push_back("P" + std::to_string(i));
    open(names);
    play(four_questions(2));
    for (std::size_t i = 0; i < c.choices.size(); ++i) answer(i, c.choices[i]);
    ASSERT_EQ(room->state, "reveal");
    EXPECT_EQ(room->game->highlights.size(), c.card ? 1u : 0u) << c.choices.size();
    if (c.card) {
      EXPECT_EQ(room->game->highlights[0]["type"], "confident");
      EXPECT_EQ(room->game->highlights[0]["wrong_text"], "a");
      EXPECT_EQ(room->game->highlights[0]["correct_text"], "b");
    }
  }
}

TEST_F(Trivia, WagerQuestionScoresTheStake) {
  open({"Ann", "Bob", "Cal"});
  players[0]->score = 50;
  // The ledger is set along with the score because the closing check compares the two.
  players[0]->ledger = {{"trivia", 50}};
  room->game->wager.active = true;
  room->game->wager.stakes = Json{{players[0]->pid, 500}, {players[1]->pid, 300}};
  play(four_questions(1));
  answer(0, 0);
  answer(1, 1);
  answer(2, 1);  // no stake placed: the smallest, 100
  ASSERT_EQ(room->state, "reveal");
  // Losing 500 from 50 stops at 0. The phone is still told -500, but the ledger must sum to 0, so
  // it can take off only the 50 Ann had.
  EXPECT_EQ(players[0]->score, 0);
  EXPECT_EQ(phones[0]->last("reveal")["gained"], -500);
  // A right answer at 0 s would normally earn 1000; here the stake replaces the speed score.
  EXPECT_EQ(players[1]->score, 300);
  EXPECT_EQ(players[2]->score, 100);
  // The wager is switched off by the time of the reveal, yet the reveal message must still mark
  // the question as one.
  EXPECT_FALSE(room->game->wager.active);
  EXPECT_TRUE(host->last("reveal")["wager"].get<bool>());
  expect_ledgers_add_up();
}

}  // namespace
}  // namespace ploverly::testkit
