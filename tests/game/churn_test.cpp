// The game under churn: players who join late, drop, come back or are held
// for, hosts who pause, press Next from a pause, reload or restart at awkward
// moments. Each case is one of the ways a party breaks a game.
#include <gtest/gtest.h>

#include "server/game/holding.h"
#include "server/game/sequence.h"
#include "server/game/trivia.h"
#include "server/rounds/binary.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

// Plays games in simulated time over fake connections and upsets them partway: phones drop, rejoin
// or fall silent, players arrive late, and the host pauses, presses Next or restarts. A test opens
// a room, starts it with play or play_plan, sends messages as a phone or the host would, moves the
// simulated clock on, then checks the room's state and the last or counted messages on the
// screens. play_plan and rejoin use the room directly, so open has to come first. rejoin swaps a
// player's slot in phones for the new connection.
class Churn : public TriviaGame {
 protected:
  /// Play `plan` over `order` from its first step.
  void play_plan(std::vector<Json> order, std::vector<PlanStep> plan) {
    // A trivia step carries an index into order, so {"trivia", 1} serves the second question; a
    // bonus step names a round, which takes its item from that round's own queue.
    room->game->order = Json(std::move(order));
    room->game->plan = std::move(plan);
    // -1 stands just before step 0, so the first advance lands on the plan's first entry.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  // Comes back on a new connection with the token from the earlier "joined" message. The new one
  // takes the player's slot, so message counts through phones[who] start from nothing.
  FakePtr rejoin(std::size_t who, const std::string& token) {
    auto back = open_phone();
    say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
    phones[who] = back;
    return back;
  }
  // Backdates the last heartbeat without closing the connection: the player still counts as
  // present but has been silent for `secs`, which is what brings on a hold in the tests below.
  static void quiet(Player& p, double secs) {
    p.beats = true;
    p.last_beat = runtime::wall() - secs;
  }
  static Json binary_item() {
    return Json{{"kind", "hilo"}, {"text", "Which?"}, {"a", "A"}, {"b", "B"}, {"answer", 1}};
  }
};

// Only Bob and Cal are waited for: Ann is gone though her answer is in, and Late came after the
// question opened. Cal's choice 0 is wrong, yet it still closes the question.
TEST_F(Churn, AQuestionWaitsForEveryPresentPlayerNotForThoseWhoLeftOrJoinedLate) {
  open({"Ann", "Bob", "Cal"});
  play(four_questions(2));
  answer(0, 1);
  phones[0]->drop();  // answered, then gone
  sim.settle();
  join(room, "Late");  // joined during the question: not expected to answer it
  answer(1, 1);
  EXPECT_EQ(room->state, "question") << "Cal is here and has not answered";
  answer(2, 0);
  EXPECT_EQ(room->state, "reveal");
}

TEST_F(Churn, JoiningDuringAQuestionExcusesThatQuestionOnlyNotTheNextRound) {
  open({"Ann", "Bob"});
  play_plan({make_question("Q1", {"a", "b", "c", "d"}, 1), make_question("Q2", {"a", "b", "c", "d"}, 1)},
            {PlanStep{"trivia", 0}, PlanStep{"bonus", "binary"}, PlanStep{"trivia", 1}});
  // Can be filled after the start because trivia comes first in this plan; where the binary round
  // is step 0, the queue has to be filled before play_plan.
  room->game->binary.queue = Json::array({binary_item()});
  phones.push_back(join(room, "Late"));
  answer(0, 1);
  answer(1, 1);
  ASSERT_EQ(room->state, "reveal") << "Late is excused from the question joined in";
  sim.advance(reveal_secs(*room) + INTRO_SECS + 0.5);
  ASSERT_EQ(room->state, "binary");
  say(phones[0], Json{{"type", "binary_pick"}, {"choice", 1}});
  say(phones[1], Json{{"type", "binary_pick"}, {"choice", 1}});
  EXPECT_EQ(room->state, "binary") << "the round waits for Late";
  say(phones[2], Json{{"type", "binary_pick"}, {"choice", 0}});
  EXPECT_EQ(room->state, "binary_result");
}

TEST_F(Churn, EveryoneBackOnATwoOptionResultBeforeTheHaltGoesOn) {
  open({"Ann", "Bob"});
  room->game->binary.queue = Json::array({binary_item()});
  play_plan({make_question("After", {"a", "b", "c", "d"}, 1)}, {PlanStep{"bonus", "binary"}, PlanStep{"trivia", 0}});
  sim.advance(INTRO_SECS + 0.1);
  say(phones[0], Json{{"type", "binary_pick"}, {"choice", 1}});
  say(phones[1], Json{{"type", "binary_pick"}, {"choice", 1}});
  ASSERT_EQ(room->state, "binary_result");
  const std::string ann = phones[0]->last("joined")["token"], bob = phones[1]->last("joined")["token"];
  phones[0]->drop();
  phones[1]->drop();
  sim.settle();
  sim.advance(BINARY_RESULT_SECS + 2.0);  // the result wait ends on an empty room
  EXPECT_EQ(room->state, "binary_result");
  rejoin(0, ann);
  rejoin(1, bob);
  sim.advance(1.0);
  EXPECT_EQ(room->state, "question") << "the step owed to the empty room is taken";
  EXPECT_TRUE(phones[0]->last("question").is_object());
}

TEST_F(Churn, AHoldThatRunsOutWhileHostPausedRevealsNothingUntilResume) {
  open({"Ann", "Bob"});
  play(four_questions(2));
  // Eight silent seconds make Bob the one the room holds for once Ann's answer leaves him the last
  // to come.
  quiet(*players[1], 8.0);
  answer(0, 1);
  ASSERT_EQ(host->last("holding")["name"], "Bob");
  host_says(Json{{"type", "pause"}});
  // Longer than the hold itself, so it expires under the pause and its reveal has to wait for the
  // resume.
  sim.advance(HOLD_DEFAULT + 30.0);
  EXPECT_EQ(room->state, "question") << "nothing reveals while paused";
  EXPECT_TRUE(host->last("holding")["name"].is_null()) << "the hold's notice is down";
  host_says(Json{{"type", "resume"}});
  EXPECT_EQ(room->state, "reveal") << "everyone who can answer has: resuming closes it";
}

TEST_F(Churn, TheClockClosingAQuestionDuringAHoldTakesTheNoticeDown) {
  open({"Ann", "Bob"}, Json{{"question_time", 3}});
  play(four_questions(2));
  sim.advance(1.0);
  quiet(*players[1], 8.0);
  answer(0, 1);
  ASSERT_EQ(host->last("holding")["name"], "Bob");
  // The hold is six seconds; the question has two left.
  sim.advance(2.5);
  // The clock stands at 1.0 + 2.5 = 3.5 s, past the 3 s question, while the hold that began at 1.0
  // s would have lasted to 7.0 s; so it was the question clock that closed it.
  ASSERT_EQ(room->state, "reveal");
  EXPECT_TRUE(host->last("holding")["name"].is_null());
  EXPECT_TRUE(phones[0]->last("holding")["name"].is_null());
}

TEST_F(Churn, TheHalfwayLineIsSaidOnceWithAWagerAfterIt) {
  open({"Ann", "Bob"}, Json{{"banter", "occasional"}});
  std::vector<Json> order = four_questions(6);
  room->game->wager.queue = Json::array({make_question("Bet", {"a", "b", "c", "d"}, 1)});
  // The wager follows the third of six questions, just where halfway falls, so its own reveal
  // could repeat the line.
  play_plan(order, {PlanStep{"trivia", 0}, PlanStep{"trivia", 1}, PlanStep{"trivia", 2}, PlanStep{"bonus", "wager"},
                    PlanStep{"trivia", 3}, PlanStep{"trivia", 4}, PlanStep{"trivia", 5}});
  // Each pass is one simulated second, and the cap of 80 stops a stuck game from looping forever.
  // The wager's question also shows as "question", so the same branch answers it.
  for (int step = 0; step < 80 && room->state != "over"; ++step) {
    if (room->state == "question") {
      answer(0, 1);
      answer(1, step % 2);
    } else if (room->state == "wager_bet") {
      say(phones[0], Json{{"type", "wager_stake"}, {"amount", 100}});
      say(phones[1], Json{{"type", "wager_stake"}, {"amount", 100}});
    }
    sim.advance(1.0);
  }
  ASSERT_EQ(room->state, "over");
  std::size_t halfway = 0, final_q = 0;
  for (const auto& m : host->of_type("banter")) {
    halfway += m["event"] == "halfway";
    final_q += m["event"] == "final_question";
  }
  EXPECT_EQ(halfway, 1u);
  EXPECT_EQ(final_q, 1u);
}

TEST_F(Churn, TheWagerQuestionRefusesTheFiftyFiftyAndComesBackAsAWager) {
  open({"Ann", "Bob"});
  room->game->wager.queue = Json::array({make_question("Bet on me", {"a", "b", "c", "d"}, 1)});
  play_plan({make_question("After", {"a", "b", "c", "d"}, 1)}, {PlanStep{"bonus", "wager"}, PlanStep{"trivia", 0}});
  sim.advance(INTRO_SECS + 0.1);
  say(phones[0], Json{{"type", "wager_stake"}, {"amount", 500}});
  say(phones[1], Json{{"type", "wager_stake"}, {"amount", 300}});
  ASSERT_EQ(room->state, "question");
  say(phones[0], Json{{"type", "lifeline"}, {"kind", "5050"}});
  EXPECT_EQ(phones[0]->count("lifeline"), 0u);
  EXPECT_TRUE(msg::truthy(players[0]->lifelines["5050"])) << "the lifeline is kept for a real question";

  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.advance(3.0);
  auto back = rejoin(0, token);
  const Json q = back->last("question");
  ASSERT_TRUE(q.is_object());
  EXPECT_TRUE(q["wager"].get<bool>());
  // A wager stands outside the numbered questions, so both index and total are sent as 0.
  EXPECT_EQ(q["index"], 0);
  EXPECT_EQ(q["total"], 0);
  EXPECT_FALSE(q["can_5050"].get<bool>());
  EXPECT_EQ(q["stake"], 500);

  host->drop();
  sim.settle();
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  EXPECT_TRUE(again->last("question")["wager"].get<bool>());
  EXPECT_EQ(again->last("question")["index"], 0);
}

TEST_F(Churn, NextFromAPauseOnTheLastRevealEndsItOnEveryScreen) {
  open({"Ann"}, Json{{"auto_advance", false}});
  play(four_questions(1));
  answer(0, 1);
  ASSERT_EQ(room->state, "reveal");
  host_says(Json{{"type", "pause"}});
  host_says(Json{{"type", "next"}});
  EXPECT_EQ(room->state, "over");
  EXPECT_EQ(phones[0]->count("resumed"), 1u);
  EXPECT_EQ(host->count("resumed"), 1u);
  EXPECT_FALSE(room->game->paused) << "nothing of that game's pause is left for the next";
}

TEST_F(Churn, TheRollOffRunsOutsideTheHostsNextSoARestartIsHeardAtOnce) {
  open({"Ann", "Bob"}, Json{{"auto_advance", false}});
  play(four_questions(1));
  answer(0, 1);
  answer(1, 1);  // both 1000 at the same moment: a tie
  ASSERT_EQ(room->state, "reveal");
  host_says(Json{{"type", "next"}});
  ASSERT_TRUE(host->last("tiebreaker").is_object());
  host_says(Json{{"type", "restart"}});
  EXPECT_EQ(room->state, "lobby") << "the restart did not wait for the roll-off";
  sim.advance(10.0);
  EXPECT_EQ(host->count("game_over"), 0u);
  EXPECT_EQ(room->games_played, 0);
}

TEST_F(Churn, PhonesHearNoLobbyMidGame) {
  open({"Ann", "Bob", "Cal"});
  play(four_questions(2));
  // Counted after the start, so the lobby messages sent while the room filled do not matter.
  const auto before = phones[1]->count("lobby");
  phones[0]->drop();
  sim.settle();
  join(room, "Late");
  sim.advance(1.0);
  EXPECT_EQ(phones[1]->count("lobby"), before);
  EXPECT_GT(host->count("lobby"), 0u) << "the host's roster still follows";
}

}  // namespace
}  // namespace ploverly::testkit
