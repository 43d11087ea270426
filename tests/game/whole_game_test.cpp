// A whole small game from the host's Start to game over, with phones that
// drop, come back, go quiet and join late, in simulated time over the real
// host and phone handlers.
#include <gmock/gmock.h>

#include "server/game/holding.h"
#include "server/game/install_hooks.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "tests/game/game_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

class WholeGame : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    install_game_hooks();
    install_questions(6);
    auto [h, r] = new_room();
    host = h;
    room = r;
    room->settings["num_questions"] = 4;
    room->settings["shuffle_answers"] = false;  // the right answer stays at 0
    room->settings["season_enabled"] = false;
    room->settings["banter"] = "off";
    // A trivia night only: the par arithmetic below counts trivia rounds, and
    // each bonus round has its own tests.
    for (auto& [k, v] : room->settings.items())
      if (k.rfind("bonus_", 0) == 0) v = false;
    for (const char* name : {"Ann", "Bo", "Cy"}) {
      phones.push_back(join(room, name));
      tokens.push_back(phones.back()->last("joined")["token"].get<std::string>());
    }
  }
  void answer(std::size_t who, int choice, double after = 1.0) {
    sim.advance(after);
    say(phones[who], Json{{"type", "answer"}, {"choice", choice}});
  }
  int question_no() { return room->state == "question" ? room->game->index + 1 : 0; }
  // Let the reveal wait run out and the next step come.
  void to_next_question() {
    const int was = room->game->index;
    for (int i = 0; i < 200 && !(room->state == "question" && room->game->index != was) && room->state != "over"; ++i)
      sim.advance(0.5);
  }

  std::vector<std::string> tokens;
};

TEST_F(WholeGame, StartToGameOverWithDropsAndReturns) {
  say(host, Json{{"type", "start"}});
  ASSERT_EQ(host->count("title_sequence"), 1u);
  say(host, Json{{"type", "titles_done"}});
  ASSERT_EQ(host->count("countdown"), 1u);
  sim.advance(COUNTDOWN_SECONDS + 0.1);
  ASSERT_EQ(question_no(), 1);
  PlayerPtr ann = room->players[0], bo = room->players[1], cy = room->players[2];

  // Q1: everybody answers, Cy wrongly.
  answer(0, 0, 2);
  answer(1, 0, 2);
  answer(2, 3, 1);
  ASSERT_EQ(room->state, "reveal") << "closed early once all three answered";
  EXPECT_TRUE(ledger_balances(*room));
  const int cy_after_q1 = cy->score;

  // Q2: Cy's phone drops before answering. A closed socket is never waited
  // for, and the round credits Cy at par (4 questions allow one credit).
  to_next_question();
  ASSERT_EQ(question_no(), 2);
  phones[2]->drop();
  sim.settle();
  EXPECT_FALSE(cy->connected);
  answer(0, 0);
  answer(1, 1);
  ASSERT_EQ(room->state, "reveal");
  EXPECT_EQ(host->count("holding"), 0u);
  EXPECT_EQ(cy->away_questions.size(), 1u);
  EXPECT_EQ(cy->score, cy_after_q1) << "Q1 was wrong: par is 0, nothing credited";
  EXPECT_TRUE(ledger_balances(*room));

  // Q3: Cy comes back on a new phone; Bo's phone goes quiet after a beat, so
  // the room holds once for Bo before closing.
  to_next_question();
  ASSERT_EQ(question_no(), 3);
  auto cy_again = open_phone();
  say(cy_again, Json{{"type", "rejoin"}, {"code", room->code}, {"token", tokens[2]}});
  phones[2] = cy_again;
  EXPECT_TRUE(cy->connected);
  EXPECT_EQ(cy_again->last("question")["index"], 3) << "brought back to the open question";
  const int bo_before = bo->score;
  say(phones[1], Json{{"type", "beat"}});
  sim.advance(8);
  answer(0, 0, 0.1);
  answer(2, 0, 0.1);
  EXPECT_EQ(room->state, "question") << "holding for Bo";
  EXPECT_EQ(host->last("holding")["name"], "Bo");
  EXPECT_EQ(phones[1]->last("holding")["mine"], true);
  sim.advance(HOLD_DEFAULT + 0.1);
  ASSERT_EQ(room->state, "reveal");
  EXPECT_EQ(host->last("holding")["name"], nullptr);
  // Quiet for 14 s by the close: away for this round, so credited at par
  // (his average over the two rounds he faced).
  ASSERT_EQ(bo->away_questions.size(), 1u);
  EXPECT_EQ(bo->away_questions.begin().value(), "par");
  EXPECT_EQ(bo->score - bo_before, round_half_even(bo_before / 2.0));
  EXPECT_EQ(bo->ledger.back().first, "trivia-par");
  say(phones[1], Json{{"type", "beat"}});

  // A late joiner arrives during Q4 and is not expected to answer it.
  to_next_question();
  ASSERT_EQ(question_no(), 4);
  auto dee = join(room, "Dee");
  EXPECT_EQ(dee->last("question")["index"], 4);
  answer(0, 0);
  answer(1, 0);
  answer(2, 0);
  ASSERT_EQ(room->state, "reveal") << "Dee joined mid-question: the three answers close it";
  PlayerPtr dee_p = room->players.back();
  ASSERT_EQ(dee_p->name, "Dee");
  EXPECT_EQ(dee_p->score, 0);
  EXPECT_TRUE(dee_p->ledger.empty()) << "excused from the question joined in: no par, no points";
  EXPECT_TRUE(dee_p->away_questions.empty()) << "not counted as a round missed";
  EXPECT_EQ(dee_p->faced, 0);
  EXPECT_TRUE(dee->last("reveal")["your_choice"].is_null());

  const GamePtr played = room->game;
  to_next_question();
  ASSERT_EQ(room->state, "over");
  EXPECT_EQ(host->count("game_over"), 1u);
  for (const auto& p : phones) EXPECT_EQ(p->count("game_over"), 1u);
  EXPECT_EQ(dee->count("game_over"), 1u);
  EXPECT_EQ(dee->last("game_over")["score"], 0);
  EXPECT_EQ(dee->last("game_over")["rank"], 4) << "last on the podium's board, behind everyone who played";
  EXPECT_TRUE(ledger_balances(*room));
  EXPECT_GT(ann->score, 0);

  // Nothing of the game is left running: game over let it go whole.
  sim.advance(30);
  EXPECT_TRUE(played->dropped);
  EXPECT_EQ(played->live_tasks(), 0u);
  EXPECT_FALSE(runtime::_pending_here(room->start_task));
  EXPECT_NE(room->game, played);

  // Play again: no titles this time, everyone back to 0, and the game runs.
  host->forget();
  say(host, Json{{"type", "start"}});
  EXPECT_EQ(host->count("title_sequence"), 0u);
  EXPECT_EQ(host->count("countdown"), 1u);
  for (const auto& p : room->players) EXPECT_EQ(p->score, 0) << p->name;
  sim.advance(COUNTDOWN_SECONDS + 0.1);
  EXPECT_EQ(question_no(), 1);
  EXPECT_TRUE(ledger_balances(*room));
}

}  // namespace
}  // namespace ploverly::testkit
