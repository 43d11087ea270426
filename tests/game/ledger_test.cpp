/*
 * Checks the bookkeeping of points and of rounds missed while away. Points move through award,
 * which changes the score and writes a ledger entry under a source, so that score and ledger keep
 * agreeing. settle_round runs at the close of a round and decides for each absent player whether
 * to credit their average (par) or excuse them, using who took part and who went away during the
 * round. Its decisions are kept on the player and feed both the par allowance and the away
 * summary. The remaining tests cover the values worked out from this: par, breakdown and answer
 * times.
 */
#include "server/game/ledger.h"

#include <gmock/gmock.h>

#include "server/runtime/clock.h"
#include "tests/game/game_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

class Ledger : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    make_room_with(2);
  }
  // A player whose score came from one ordinary round result.
  void give(Player& p, int score, int faced) {
    // Goes through award rather than setting the score, since the balance checks need a matching
    // ledger entry. faced is the number par later divides by.
    award(p, score, "trivia");
    p.faced = faced;
  }
  // Marks the player as disconnected and leaves the fake phone itself alone.
  void drop(Player& p) { p.connected = false; }
  // Needs at least one note in the log; back() on an empty one is undefined.
  std::string last_note() { return room->live_log.back()["text"].get<std::string>(); }
};

// Fractions are cut toward zero, so 12.9 moves 12 and -0.7 moves 0, not -1. The return value is
// what really moved: -500 from a score of 200 gives -200.
TEST_F(Ledger, AwardMovesWholePointsAndNeverGoesBelowZero) {
  struct {
    const char* what;
    int start;
    double points;
    int moved;
    int score;
    std::size_t entries;
  } cases[] = {
      {"a loss bigger than the score is cut to it", 200, -500, -200, 0, 2},
      {"nothing moved: no entry", 200, 0, 0, 200, 1},
      {"the fraction is dropped", 200, 12.9, 12, 212, 2},
      {"a fraction of a loss moves nothing", 200, -0.7, 0, 200, 1},
      {"a loss from 0 moves nothing", 0, -100, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Player p("x", "X", 30, nullptr, Json::object());
    // Adds the first ledger entry, except in the last case, where an award of 0 writes none; hence
    // the expected count of 0 there.
    award(p, c.start, "trivia");
    EXPECT_EQ(award(p, c.points, "wager"), c.moved) << c.what;
    EXPECT_EQ(p.score, c.score) << c.what;
    EXPECT_EQ(p.ledger.size(), c.entries) << c.what;
    EXPECT_TRUE(ledger_balances(p)) << c.what;
  }
}

TEST_F(Ledger, ParCreditsTheAverageTwiceThenExcuses) {
  // Eight questions allow two par credits.
  room->settings["num_questions"] = 8;
  Player& p = *player(0);
  give(p, 3000, 6);
  drop(p);
  struct {
    const char* outcome;
    int credited;
    int score;
    int faced;
  } rounds[] = {{"par", 500, 3500, 7}, {"par", 500, 4000, 8}, {"excused", 0, 4000, 9}};
  // 3,000 / 6 = 500, then 3,500 / 7 = 500. A missed round raises faced as well, which keeps the
  // average steady; with faced left at 6 the second credit would be 583. The third round finds the
  // allowance spent.
  for (const auto& r : rounds) {
    auto decisions = settle_round(*room, "trivia");
    // The other player is present and gets no decision. Stopping here also protects the [0]
    // lookups below.
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].pid, p.pid);
    EXPECT_EQ(decisions[0].policy, r.outcome);
    EXPECT_EQ(decisions[0].credited, r.credited);
    EXPECT_EQ(p.score, r.score);
    EXPECT_EQ(p.faced, r.faced);
  }
  EXPECT_EQ(p.ledger.back(), (std::pair<std::string, int>{"trivia-par", 500}));
  // All three rounds count as missed, but only the two credited ones as par.
  EXPECT_EQ(away_summary(p), (Json{{"missed", 3}, {"par_questions", 2}, {"indexes", {1, 2, 3}}}));
  EXPECT_THAT(log(), HasSubstr("room ABCD: P0 was away for q1 -> par (+500)"));
  EXPECT_THAT(log(), HasSubstr("room ABCD: P0 was away for q3 -> excused (+0)"));
  EXPECT_EQ(last_note(), "P0 missed the Questions round — excused, no points either way");
  EXPECT_EQ(room->live_log[0]["text"], "P0 missed the Questions round — credited 500 at par");
  EXPECT_EQ(room->live_log[0]["kind"], "par");
  EXPECT_TRUE(ledger_balances(*room));
}

// With no points the average is 0, so par moves nothing and writes no ledger entry. The decision
// is still "par" and uses the single credit, which is why the next round is excused.
TEST_F(Ledger, AParOfNothingStillUsesTheAllowance) {
  room->settings["num_questions"] = 4;  // one par credit per game
  Player& p = *player(0);
  drop(p);
  auto first = settle_round(*room, "wager");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].policy, "par");
  EXPECT_EQ(first[0].credited, 0);
  EXPECT_TRUE(p.ledger.empty());
  EXPECT_EQ(last_note(), "P0 missed the Wager round — par, no points either way");
  EXPECT_EQ(room->live_log.back()["kind"], "missed");
  EXPECT_EQ(settle_round(*room, "wager")[0].policy, "excused");
}

TEST_F(Ledger, StrictAndExcusedNeverCredit) {
  for (const char* policy : {"strict", "excused"}) {
    room->settings["away_policy"] = policy;
    Player& p = *player(0);
    // Score and ledger are emptied together, because the second policy reuses the player and give
    // adds 3,000 afresh.
    p.score = 0;
    p.ledger.clear();
    give(p, 3000, 6);
    drop(p);
    for (int i = 0; i < 3; ++i) {
      auto d = settle_round(*room, "trivia");
      ASSERT_EQ(d.size(), 1u) << policy;
      EXPECT_EQ(d[0].policy, policy);
      EXPECT_EQ(d[0].credited, 0);
    }
    EXPECT_EQ(p.score, 3000) << policy;
  }
  // Spaces around the name and its letter case do not matter.
  room->settings["away_policy"] = "  STRICT ";
  EXPECT_EQ(away_policy(*room), "strict");
  room->settings["away_policy"] = "lenient";
  EXPECT_EQ(away_policy(*room), "par") << "an unknown policy reads as par";
}

// Four players cover the ways of being half there. Only the one who went away and gave no answer
// is settled, though connected again by the close.
TEST_F(Ledger, WhoIsSettledAtTheClose) {
  Player& answered_then_dropped = *player(0);
  Player& unsteady = *player(1);
  Player& back_again = *add_phone("P2");
  Player& joined_mid = *add_phone("P3");
  for (Player* p : {&answered_then_dropped, &unsteady, &back_again, &joined_mid}) give(*p, 1000, 2);
  // These two numbers are matched by joined_mid's fields below, which marks that player as having
  // joined during this very question.
  room->game->index = 4;
  room->game->step = 6;
  // Notes the answer before the drop; having taken part outweighs being gone at the close.
  took_part(*room, Json{{answered_then_dropped.pid, Json{{"choice", 1}}}});
  drop(answered_then_dropped);
  unsteady.beats = true;
  unsteady.last_beat = runtime::wall() - 6.0;  // quiet, but not away
  room->game->round_went_away.insert(back_again.pid);  // away for a moment, here again now
  joined_mid.joined_mid = 4;
  joined_mid.joined_step = 6;
  drop(joined_mid);

  auto d = settle_round(*room, "trivia");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].pid, back_again.pid);
  // 1,000 points over 2 rounds faced.
  EXPECT_EQ(d[0].credited, 500);
  EXPECT_TRUE(answered_then_dropped.away_questions.empty());
  EXPECT_TRUE(unsteady.away_questions.empty());
  // Starts at 2 and goes up for taking part, as it does for the unsteady player.
  EXPECT_EQ(answered_then_dropped.faced, 3);
  EXPECT_EQ(unsteady.faced, 3);
  EXPECT_EQ(joined_mid.faced, 2) << "joined during the question: left out entirely";
  EXPECT_TRUE(joined_mid.away_questions.empty());
  // Both sets are emptied by the settling, or this round's names would count in the next one.
  EXPECT_TRUE(room->game->round_took_part.empty());
  EXPECT_TRUE(room->game->round_went_away.empty());
  EXPECT_EQ(room->round_no, 1);
  EXPECT_TRUE(ledger_balances(*room));
}

// Whole quarters only: 7 gives 1, 11 gives 2, and 100 stops at 3. A 0 or null setting gives 2, the
// same as 8 questions.
TEST_F(Ledger, ParAllowanceIsAQuarterOfTheQuestionsUpToThree) {
  struct {
    Json questions;
    int allowance;
  } cases[] = {{1, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {0, 2}, {nullptr, 2}, {11, 2}, {12, 3}, {100, 3}};
  for (const auto& c : cases) {
    room->settings["num_questions"] = c.questions;
    EXPECT_EQ(par_allowance(*room), c.allowance) << c.questions;
  }
}

// 250 / 100 = 2.5 goes down to 2 and 350 / 100 = 3.5 goes up to 4, each to the even neighbour.
// With faced at 0 the length of the history divides instead, 900 / 3 = 300; with both at 0 the
// score is par itself.
TEST_F(Ledger, ParValueRoundsHalfToEven) {
  Player p("x", "X", 30, nullptr, Json::object());
  struct {
    int score, faced, history, par;
  } cases[] = {{250, 100, 0, 2}, {350, 100, 0, 4}, {3000, 6, 0, 500}, {900, 0, 3, 300}, {900, 0, 0, 900}};
  for (const auto& c : cases) {
    p.score = c.score;
    p.faced = c.faced;
    p.history = Json::array();
    for (int i = 0; i < c.history; ++i) p.history.push_back(Json::object());
    EXPECT_EQ(par_value(p, *room), c.par) << c.score << "/" << c.faced;
  }
}

TEST_F(Ledger, BreakdownTotalsPerSourceLargestFirst) {
  Player p("x", "X", 30, nullptr, Json::object());
  award(p, 1500, "trivia");
  award(p, 500, "trivia-par");
  award(p, -300, "wager");
  award(p, 2500, "trivia");
  award(p, 200, "race");
  award(p, -200, "race");  // nets to 0: left out
  // The two trivia awards add up to 4,000, while par credits stay a source of their own. Sorting
  // goes by signed value, so the loss comes last.
  EXPECT_EQ(points_breakdown(p), Json::parse(R"([
    {"source":"trivia","label":"Questions","points":4000},
    {"source":"trivia-par","label":"Trivia-Par","points":500},
    {"source":"wager","label":"Wager","points":-300}])"));
  EXPECT_EQ(source_label("oddone-par"), "Oddone-Par");
  EXPECT_EQ(source_label("guesswho"), "Guess Who");
  EXPECT_TRUE(ledger_balances(p));
}

// Trivia is timed from q_start, the other rounds from the round_start that mark_round stamps.
// Times are kept to two decimals: 2.3456 becomes 2.35.
TEST_F(Ledger, AnswerTimesAreKeptOnlyInsideTenMinutes) {
  Player& p = *player(0);
  room->game->q_start = sim.now();
  sim.advance(2.3456);
  note_answer(*room, p, "trivia");
  mark_round(*room, "wager");
  EXPECT_EQ(room->game->round_kind, "wager");
  sim.advance(1.5);
  note_answer(*room, p, "wager");
  // 601 s is one past the ten minutes, so this answer leaves no time behind.
  room->game->round_start = sim.now() - 601;
  note_answer(*room, p, "wager");
  room->game->round_start = sim.now() + 5;  // stamped after the answer: not a time
  note_answer(*room, p, "wager");
  EXPECT_EQ(p.speeds["trivia"], std::vector<double>{2.35});
  // One entry from three answers: the late one and the negative one were both left out.
  EXPECT_EQ(p.speeds["wager"], std::vector<double>{1.5});
}

}  // namespace
}  // namespace ploverly::testkit
