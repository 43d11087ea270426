/*
 * Checks how a game ends: the roll-off for a tie, the podium message, the review sent to each
 * player, and the ways a host can cut a game short. Players answer, the reveal scores them, and
 * Next or the end of the reveal wait leads to the results; a tie for first above zero puts a
 * roll-off of 6.5 s in between, except in team mode. Tests look at the state, at messages on host
 * and phones, and at the fields a restart must clear. Several then run the clock on, to show that
 * no task from the finished or abandoned game still acts.
 */
#include "server/game/game_over.h"

#include <set>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "server/game/season.h"
#include "server/runtime/random.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

class GameOver : public TriviaGame {
 protected:
  /// One question each player answers with the given choices at once; then
  /// "next" ends the game.
  void one_question_game(const std::vector<int>& choices) {
    // Keeps the reveal up until the host presses Next, so the ending starts at a known moment.
    room->settings["auto_advance"] = false;
    play(four_questions(1));
    // A negative choice means the player does not answer; the 20.5 s below then let the question
    // run out. If everyone answered, the reveal is already up and simply stays.
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i] >= 0) answer(i, choices[i]);
    sim.advance(20.5);
    ASSERT_EQ(room->state, "reveal");
    host_says(Json{{"type", "next"}});
  }
};

TEST_F(GameOver, TieForFirstIsSettledByARollOff) {
  open({"Ann", "Bob", "Cal"});
  one_question_game({1, 1, 0});  // Ann and Bob both 1000 at the same moment
  EXPECT_EQ(room->state, "over");
  const Json tb = host->last("tiebreaker");
  ASSERT_TRUE(tb.is_object());
  ASSERT_EQ(tb["players"].size(), 2u);
  // Rolls are listed highest first, and a strict comparison holds because equal top rolls are
  // thrown again.
  EXPECT_GT(tb["players"][0]["roll"].get<int>(), tb["players"][1]["roll"].get<int>());
  EXPECT_EQ(tb["winner"], tb["players"][0]["pid"]);
  EXPECT_FALSE(tb["line"].get<std::string>().empty());
  EXPECT_TRUE(phones[0]->last("tiebreaker")["in_it"].get<bool>());
  EXPECT_TRUE(phones[1]->last("tiebreaker")["in_it"].get<bool>());
  EXPECT_FALSE(phones[2]->last("tiebreaker")["in_it"].get<bool>());
  EXPECT_TRUE(phones[2]->last("tiebreaker")["your_roll"].is_null());
  EXPECT_EQ(host->count("game_over"), 0u) << "the screens get their 6.5 s first";

  sim.advance(6.6);
  const Json over = host->last("game_over");
  ASSERT_TRUE(over.is_object());
  const std::string winner = tb["winner"];
  // Scores are still level at 1000, so only the roll decides the order of the first two.
  EXPECT_EQ(over["leaderboard"][0]["pid"], winner);
  EXPECT_EQ(over["leaderboard"][2]["name"], "Cal");
  EXPECT_EQ(room->last_over, over);
  // The dice decide who won, so the phones are picked by pid, not by seat.
  const std::size_t w = players[0]->pid == winner ? 0 : 1;
  const Json mine = phones[w]->last("game_over");
  const Json theirs = phones[1 - w]->last("game_over");
  EXPECT_EQ(mine["rank"], 1);
  EXPECT_TRUE(phones[w]->last("tiebreaker")["you_won"].get<bool>());
  EXPECT_EQ(mine["review"]["place"], 1);
  EXPECT_EQ(mine["review"]["signoff"], "Won it by a whisker. Say nothing and let them wonder.");
  EXPECT_EQ(theirs["rank"], 2);
  EXPECT_EQ(theirs["review"]["place"], 2);
  // Second place is told the gap in points, which is 1000 - 1000 = 0 after a roll-off.
  EXPECT_EQ(theirs["review"]["signoff"], "Second by 0. That'll keep you up tonight.");
  EXPECT_EQ(mine["score"], 1000);
  EXPECT_EQ(mine["total"], 3);
  expect_ledgers_add_up();
}

TEST_F(GameOver, NoRollOffOnZeroOrInTeamMode) {
  // Choice 0 is wrong and -1 is no answer, so the first case ties all three on 0. The second has
  // the 1000-point tie that did bring a roll-off above, with team mode as the difference.
  const struct {
    const char* what;
    std::vector<int> choices;
    bool team_mode;
  } kCases[] = {{"tie on 0", {0, 0, -1}, false}, {"team mode", {1, 1, 0}, true}};
  for (const auto& c : kCases) {
    // The second pass opens a new room, and index 0 in answer has to mean its Ann, not the first
    // pass's.
    phones.clear();
    players.clear();
    open({"Ann", "Bob", "Cal"}, Json{{"team_mode", c.team_mode}});
    one_question_game(c.choices);
    EXPECT_EQ(host->count("tiebreaker"), 0u) << c.what;
    EXPECT_EQ(host->count("game_over"), 1u) << c.what << ": straight to the podium";
    EXPECT_EQ(host->last("game_over")["team_mode"], c.team_mode);
  }
}

TEST_F(GameOver, RollsRepeatUntilOneHighest) {
  runtime::seed_rng(11);
  for (int round = 0; round < 200; ++round) {
    auto [winner, rolls] = _roll_tiebreaker({"a", "b", "c"});
    ASSERT_EQ(rolls.size(), 3u);
    int top = 0, at_top = 0;
    for (auto& [pid, r] : rolls) {
      ASSERT_GE(r, 1);
      ASSERT_LE(r, 1000);
      // A new top restarts the count and an equal roll adds to it: 400, 900, 900 would end with
      // at_top at 2 and fail.
      if (r > top) top = r, at_top = 1;
      else if (r == top) ++at_top;
    }
    EXPECT_EQ(at_top, 1);
    EXPECT_EQ(rolls[winner], top);
  }
}

TEST_F(GameOver, OnePlayerRoomPlaysToThePodium) {
  open({"Solo"}, Json{{"season_enabled", true}});
  // The season standings are kept on disk, so their folder has to exist before the game ends.
  std::filesystem::create_directories(season_path().parent_path());
  play(four_questions(2));
  answer(0, 1);
  host_says(Json{{"type", "next"}});
  answer(0, 2);
  host_says(Json{{"type", "next"}});
  ASSERT_EQ(room->state, "over");
  EXPECT_EQ(host->count("tiebreaker"), 0u);
  const Json over = host->last("game_over");
  ASSERT_EQ(over["leaderboard"].size(), 1u);
  EXPECT_TRUE(over["season"].is_array());
  const Json mine = phones[0]->last("game_over");
  EXPECT_EQ(mine["rank"], 1);
  EXPECT_EQ(mine["total"], 1);
  EXPECT_EQ(mine["review"]["ahead_of_next"], 0);
  EXPECT_EQ(mine["review"]["right"], 1);
  EXPECT_EQ(mine["review"]["wrong"], 1);
  const std::string signoff = mine["review"]["signoff"];
  EXPECT_EQ(signoff.find("Won it"), std::string::npos) << "no place sign-off for 1 of 1";
  EXPECT_EQ(signoff.find("Top of the pile"), std::string::npos);
  EXPECT_EQ(room->games_played, 1);
  EXPECT_EQ(season_standings().size(), 1u);
  // A host page that comes back sees the podium again.
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  EXPECT_EQ(again->last("game_over"), over);
}

TEST_F(GameOver, HistoryRecordsEveryPlayerEveryQuestion) {
  open({"Ann", "Bob", "Cal"});
  play(four_questions(1));
  sim.advance(2.5);
  answer(0, 1);
  answer(1, 3);
  sim.advance(20.0);
  ASSERT_EQ(room->state, "reveal");
  const Json& a = players[0]->history.back();
  EXPECT_DOUBLE_EQ(a["secs"].get<double>(), 2.5);
  EXPECT_TRUE(a["right"].get<bool>());
  // Counts the others only: Ann is the one who was right, so she gets 0 and Bob gets 1.
  EXPECT_EQ(a["others_right"], 0);
  EXPECT_EQ(a["yours"], "b");
  EXPECT_EQ(a["correct"], "b");
  const Json& b = players[1]->history.back();
  EXPECT_FALSE(b["right"].get<bool>());
  EXPECT_EQ(b["yours"], "d");
  EXPECT_EQ(b["others_right"], 1);
  const Json& c = players[2]->history.back();
  // No answer is stored as null, which keeps it apart from an answer at 0 seconds.
  EXPECT_TRUE(c["secs"].is_null());
  EXPECT_TRUE(c["yours"].is_null());
  EXPECT_EQ(c["category"], "general");
  EXPECT_EQ(c["pack"], "testpack");
}

TEST_F(GameOver, RestartReturnsToTheLobbyWithScoresCleared) {
  open({"Ann", "Bob"});
  play(four_questions(3));
  answer(0, 1);
  answer(1, 1);
  ASSERT_EQ(room->state, "reveal");
  // Taken before the restart so the old game's own wait can still be checked once the room has
  // moved on.
  auto reveal_wait = room->game->reveal_task;
  host_says(Json{{"type", "restart"}});
  EXPECT_EQ(room->state, "lobby");
  EXPECT_EQ(room->game->index, -1);
  EXPECT_TRUE(room->game->order.empty());
  EXPECT_TRUE(room->game->current.is_null());
  for (auto& p : players) {
    EXPECT_EQ(p->score, 0);
    EXPECT_TRUE(p->ledger.empty());
    EXPECT_TRUE(p->history.empty());
  }
  sim.advance(30.0);
  EXPECT_TRUE(reveal_wait.done());
  EXPECT_EQ(room->state, "lobby") << "no timer of the old game moves it on";
}

// The host's menu can end a game at any point: what is open stops, and the
// results come at once with the scores as they stand.
TEST_F(GameOver, EndingTheGameGoesStraightToTheResultsFromAnyScreen) {
  struct {
    const char* what;
    bool paused;
  } cases[] = {{"a question open", false}, {"a paused question", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ROOMS().clear();
    phones.clear();
    players.clear();
    open({"Ann", "Bob"}, Json{{"season_enabled", false}});
    play(four_questions(3));
    answer(0, 1);  // Ann has answered the first question; Bob has not
    ASSERT_EQ(room->state, "question");
    if (c.paused) {
      host_says(Json{{"type", "pause"}});
      ASSERT_TRUE(room->game->paused);
    }
    host_says(Json{{"type", "end_game"}});
    EXPECT_EQ(room->state, "over");
    ASSERT_EQ(host->count("game_over"), 1u);
    EXPECT_EQ(phones[0]->count("game_over"), 1u);
    // Ann chose the right option, but points are given at the reveal, which this game did not
    // reach.
    EXPECT_EQ(players[0]->score, 0) << "the open question was never scored";
    EXPECT_EQ(room->games_played, 1);
    if (c.paused) EXPECT_GE(host->count("resumed"), 1u) << "no screen is left paused";
    const auto questions = host->count("question");
    sim.advance(120.0);
    EXPECT_EQ(room->state, "over") << "nothing of the ended game moves it on";
    EXPECT_EQ(host->count("question"), questions);
    EXPECT_EQ(host->count("game_over"), 1u);
  }
  // Between games there is nothing to end.
  host_says(Json{{"type", "end_game"}});
  EXPECT_EQ(host->count("game_over"), 1u);
  EXPECT_EQ(room->games_played, 1);
}

TEST_F(GameOver, RestartDuringTheRollOffSendsNoPodium) {
  open({"Ann", "Bob"}, Json{{"reveal_time", 6}});
  play(four_questions(1));
  answer(0, 1);
  answer(1, 1);
  sim.advance(6.5);  // the reveal wait runs out and the roll-off begins
  ASSERT_EQ(host->count("tiebreaker"), 1u);
  host_says(Json{{"type", "restart"}});
  // The roll-off takes 6.5 s, so ten more seconds would have shown a podium had its task survived.
  sim.advance(10.0);
  EXPECT_EQ(room->state, "lobby");
  EXPECT_EQ(host->count("game_over"), 0u);
  EXPECT_TRUE(room->last_over.is_null());
}

TEST_F(GameOver, RestartDuringTheCountdownStartsNoGame) {
  // Start draws its questions from the installed packs, unlike play, which is handed them, so this
  // test needs a small pack of its own.
  Json pack{{"id", "mini"},
            {"name", "Mini"},
            {"categories", Json::array({Json{{"id", "general"}, {"name", "General"}}})},
            {"questions", Json::array()}};
  for (int i = 0; i < 3; ++i)
    pack["questions"].push_back(Json{{"id", "q" + std::to_string(i)},
                                     {"category", "general"},
                                     {"text", "Question " + std::to_string(i)},
                                     {"options", {"A", "B", "C", "D"}},
                                     {"answer", 0}});
  auto loaded = content::load_pack_text("mini.json", pack.dump());
  ASSERT_TRUE(loaded.pack);
  content::install_pack_db(Json{{"mini", *loaded.pack}});
  open({"Ann", "Bob"}, Json{{"intro_titles", false}, {"num_questions", 3}});
  // Turns off each setting whose name starts with bonus_, so the plan holds trivia and the first
  // thing after the countdown is a question.
  for (auto& [k, v] : room->settings.items())
    if (k.rfind("bonus_", 0) == 0) v = false;
  host_says(Json{{"type", "start"}});
  ASSERT_EQ(host->count("countdown"), 1u);
  sim.advance(1.0);
  host_says(Json{{"type", "restart"}});
  sim.advance(10.0);
  EXPECT_EQ(room->state, "lobby");
  EXPECT_EQ(host->count("question"), 0u) << "the countdown that was cut short serves nothing";
  host_says(Json{{"type", "start"}});
  sim.advance(3.5);
  EXPECT_EQ(room->state, "question") << "and the next Start plays";
  // The pack table outlives the room, so it is emptied for the tests that follow.
  content::install_pack_db(Json::object());
}

}  // namespace
}  // namespace ploverly::testkit
