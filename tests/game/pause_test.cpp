/*
 * Checks that a pause, a lost host or a phone coming back leaves a trivia game as it was. Each
 * test opens a room with fake phones, plays questions on the simulated clock, interrupts them and
 * then looks at scores, state and the messages sent. A question goes on with the seconds it had
 * left, while a reveal starts its wait again. A returning host or phone proves itself with the
 * token it was given and receives what it needs to draw the current screen. Questions last 20 s,
 * and a right answer earns 500 plus up to 500 for speed.
 */
#include "server/game/pause.h"

#include "server/game/catchup.h"
#include "server/game/trivia.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

class Pause : public TriviaGame {};

TEST_F(Pause, PausedTimeCostsNoPoints) {
  // Paused 5 s into 20, a minute away, resumed: 15 s left, and an answer 1 s
  // later scores as if given at 6 s.
  open({"Ann", "Bob"});
  play(four_questions(2));
  sim.advance(5.0);
  host_says(Json{{"type", "pause"}});
  ASSERT_TRUE(room->game->paused);
  EXPECT_EQ(host->count("paused"), 1u);
  EXPECT_EQ(phones[1]->count("paused"), 1u);
  sim.advance(60.0);
  EXPECT_EQ(room->state, "question") << "the clock does not run while paused";
  // Had this been taken, Bob's part would be done and Ann's answer below would close the question
  // early. Being refused leaves it to the clock.
  answer(1, 1);
  EXPECT_EQ(phones[1]->count("locked"), 0u) << "answers are refused while paused";
  host_says(Json{{"type", "resume"}});
  EXPECT_EQ(host->last("resumed")["time"], 15);
  EXPECT_EQ(phones[0]->count("resumed"), 1u);
  sim.advance(1.0);
  answer(0, 1);
  // 1 + 13.8 = 14.8 s since resuming, just short of the 15 left; the next 0.4 s passes it.
  sim.advance(13.8);
  EXPECT_EQ(room->state, "question");
  sim.advance(0.4);
  EXPECT_EQ(room->state, "reveal") << "the clock ran the 15 s that were left";
  // Answered at 6 s of 20: 500 + 500 × 0.7 = 850.
  EXPECT_EQ(players[0]->score, 850);
}

// An answer given before a pause, or before the clock stood still for an
// empty room, keeps the time it took: the standstill after it is not taken off.
TEST_F(Pause, AStandstillAfterAnAnswerDoesNotRaiseItsPoints) {
  struct {
    const char* what;
    bool pause;  // else every phone drops and comes back
  } cases[] = {{"a pause", true}, {"the phones all away", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a room of its own, and the lists must be empty for index 0 to be Ann again.
    ROOMS().clear();
    phones.clear();
    players.clear();
    open({"Ann", "Bob"});
    play(four_questions(2));
    sim.advance(4.0);
    answer(0, 1);  // Ann at 4 s of 20: 500 + 500 × 0.8 = 900
    if (c.pause) {
      host_says(Json{{"type", "pause"}});
      sim.advance(30.0);
      host_says(Json{{"type", "resume"}});
    } else {
      // With no phone left the question's clock stands still; the 6 s below must not count.
      for (auto& ph : phones) ph->drop();
      sim.settle();
      sim.advance(6.0);
      for (std::size_t i = 0; i < phones.size(); ++i) {
        auto back = open_phone();
        // The token is read from the old phone's messages before that phone is replaced in the
        // list.
        say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", phones[i]->last("joined")["token"]}});
        phones[i] = back;
      }
    }
    sim.advance(2.0);
    // 4 s before the standstill and 2 s after it make 6. Counting a 6 s absence would make it 12
    // and cost Bob points.
    answer(1, 1);  // Bob 6 s into the question's own time (the standstill not counted): 850
    ASSERT_EQ(room->state, "reveal");
    EXPECT_EQ(players[0]->score, 900) << "Ann's 4 s, not less";
    EXPECT_EQ(players[1]->score, 850);
  }
}

// Paused 4 s into a 6 s wait. The check at 5.9 s after resuming shows that the whole 6 s run
// again, not the 2 s that were left.
TEST_F(Pause, PausedRevealGetsItsWholeWaitAgain) {
  open({"Ann"}, Json{{"reveal_time", 6}});
  play(four_questions(2));
  answer(0, 1);
  sim.advance(4.0);
  host_says(Json{{"type", "pause"}});
  // A second pause must not send another notice or stamp the start of the pause anew.
  host_says(Json{{"type", "pause"}});  // twice: harmless
  EXPECT_EQ(host->count("paused"), 1u);
  sim.advance(30.0);
  EXPECT_EQ(room->state, "reveal");
  host_says(Json{{"type", "resume"}});
  host_says(Json{{"type", "resume"}});
  EXPECT_EQ(host->count("resumed"), 1u);
  sim.advance(5.9);
  EXPECT_EQ(room->state, "reveal");
  sim.advance(0.2);
  EXPECT_EQ(room->state, "question");
}

TEST_F(Pause, BonusRoundsCannotBePaused) {
  open({"Ann"});
  // Set by hand, as the pause looks at the state and no bonus round has to be played.
  room->state = "wipeout_rung";
  // Clears the messages from joining, so that anything found below was caused by the pause.
  host->forget();
  phones[0]->forget();
  host_says(Json{{"type", "pause"}});
  EXPECT_FALSE(room->game->paused);
  EXPECT_TRUE(host->sent.empty());
  EXPECT_TRUE(phones[0]->sent.empty());
}

TEST_F(Pause, HostDropPausesAndTheReturningHostLandsOnThePausedQuestion) {
  open({"Ann", "Bob"});
  play(four_questions(2));
  sim.advance(4.0);
  answer(0, 1);
  // Marks where the phone's messages stood, to look later at the new ones only.
  const auto phone_msgs = phones[0]->sent.size();
  host->drop();
  sim.settle();
  ASSERT_TRUE(room->game->paused);
  sim.advance(30.0);
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  sim.settle();
  const Json q = again->last("question");
  ASSERT_TRUE(q.is_object());
  // 20 - 4 = 16: the 30 s without a host took nothing off.
  EXPECT_EQ(q["time"], 16);
  EXPECT_EQ(q["answered"], 1);
  EXPECT_EQ(q["players"], 2);
  // The host's screen is on show to the players, so the resent question must not carry the
  // solution.
  EXPECT_FALSE(q.contains("answer"));
  const Json back = again->last("host_resumed");
  EXPECT_EQ(back["state"], "question");
  EXPECT_EQ(back["round"], "the quiz");
  EXPECT_EQ(back["index"], 1);
  EXPECT_EQ(back["total"], 2);
  EXPECT_TRUE(back["paused"].get<bool>());
  Json since = Json::array();
  // Heartbeats keep coming during the wait and say nothing about the screen, so they are left out.
  for (std::size_t i = phone_msgs; i < phones[0]->sent.size(); ++i)
    if (phones[0]->sent[i]["type"] != "hb") since.push_back(phones[0]->sent[i]["type"]);
  EXPECT_EQ(since, Json::array({"paused"})) << "the phones stay where they are";
  say(again, Json{{"type", "resume"}});
  EXPECT_EQ(again->last("resumed")["time"], 16);
  // Ann's answer from before the drop still stands, so Bob's is the last one and closes the
  // question.
  answer(1, 1);
  EXPECT_EQ(room->state, "reveal");
}

// Several states of one round share a label, and a state without a label of its own, such as
// music_reveal, reads "the game".
TEST_F(Pause, RoundLabelsForAReturningHost) {
  const struct {
    const char* state;
    const char* label;
  } kCases[] = {{"reveal", "the quiz"},         {"reveal_guess", "Slow Reveal"}, {"wager_bet", "the Wager round"},
                {"fill_vote", "Fill in the Blank"}, {"race_run", "the Horse Race"}, {"music_reveal", "the game"}};
  open({"Ann"});
  for (const auto& c : kCases) {
    room->state = c.state;  // as the round would leave it
    host->drop();
    sim.settle();
    // Replaces the fixture's host, so that the next turn of the loop drops the one now connected.
    host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
    const Json back = host->last("host_resumed");
    ASSERT_TRUE(back.is_object()) << c.state;
    EXPECT_EQ(back["state"], c.state);
    EXPECT_EQ(back["round"], c.label) << c.state;
  }
}

TEST_F(Pause, PhoneRejoiningAnAnsweredQuestionSeesItLockedIn) {
  open({"Ann", "Bob"});
  play(four_questions(2));
  say(phones[0], Json{{"type", "lifeline"}, {"kind", "5050"}});
  // Kept to compare later: the returning phone must see the same choices removed, not a new draw.
  const Json removed = phones[0]->last("lifeline")["removed"];
  sim.advance(3.0);
  answer(0, 1);
  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.advance(4.0);
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  const Json q = back->last("question");
  ASSERT_TRUE(q.is_object());
  EXPECT_EQ(q["index"], 1);
  EXPECT_EQ(q["lock"], 0);
  // 20 - 3 - 4 = 13. Bob was still there, so the clock ran on while Ann was away.
  EXPECT_EQ(q["time"], 13);
  EXPECT_FALSE(q["can_5050"].get<bool>());
  EXPECT_EQ(back->last("locked")["choice"], 1);
  EXPECT_EQ(back->last("lifeline")["removed"], removed);
  EXPECT_EQ(back->count("missed"), 0u) << "nothing missed";
}

TEST_F(Pause, PhoneBackAfterTwoMissedRoundsIsToldWhatHappened) {
  // Eight in the settings gives two par credits, although only four questions are played.
  open({"Ann", "Bob"}, Json{{"away_policy", "par"}, {"num_questions", 8}});
  play(four_questions(4));
  answer(0, 1);
  answer(1, 1);  // both 1000
  host_says(Json{{"type", "next"}});
  const std::string token = phones[1]->last("joined")["token"];
  phones[1]->drop();
  sim.settle();
  // Bob's phone is disconnected, so the question closes on Ann's answer without waiting for him.
  answer(0, 1);
  host_says(Json{{"type", "next"}});
  answer(0, 1);
  host_says(Json{{"type", "next"}});
  // The index counts from 0, so 3 is the fourth question, now open.
  ASSERT_EQ(room->game->index, 2 + 0 + 1) << "two questions were played without Bob";
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  const Json m = back->last("missed");
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["questions"], 2);
  EXPECT_EQ(m["par_questions"], 2);
  EXPECT_EQ(m["policy"], "par");
  // Bob's average is 1,000 / 1, then 2,000 / 2, so each missed question brings 1,000 and his score
  // goes from 1,000 to 3,000.
  EXPECT_EQ(m["credited"], 2000);
  EXPECT_EQ(m["score"], 3000);
  EXPECT_EQ(m["of"], 2);
  expect_ledgers_add_up();
}

// Between questions there is nothing to answer, so the phone gets a waiting message and the
// question just closed is not sent again.
TEST_F(Pause, PhoneBackOutsideAQuestionWaits) {
  open({"Ann"});
  play(four_questions(2));
  answer(0, 1);
  ASSERT_EQ(room->state, "reveal");
  const std::string token = phones[0]->last("joined")["token"];
  phones[0]->drop();
  sim.settle();
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  EXPECT_EQ(back->last("wait")["message"], "You're back in — next question coming up…");
  EXPECT_EQ(back->count("question"), 0u);
}

}  // namespace
}  // namespace ploverly::testkit
