// The scoreboard and the quizmaster's live view: their snapshots, who may
// open them, and how they follow a room, over fake sockets on simulated time.
#include <gmock/gmock.h>

#include "server/core/delivery.h"
#include "server/game/screens.h"
#include "server/rounds/kit.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

// Runs each screen endpoint as a task of its own over a fake socket. The tasks are kept so that
// TearDown() can stop the ones still waiting for a message.
class Screens : public TriviaGame {
 protected:
  // The endpoint is spawned first and then given its opening message, and settle() lets it answer.
  // When this returns, the first snapshot or the refusal is already recorded on the socket, so
  // tests can check it at once.
  FakePtr open_screen(runtime::awaitable<void> (*endpoint)(Socket), const Json& first) {
    auto ws = std::make_shared<FakeConnection>();
    screen_tasks.push_back(runtime::spawn(endpoint(ws), "screen"));
    ws->push(first);
    sim.settle();
    return ws;
  }
  void TearDown() override {
    // Endpoints are cancelled before the base class takes its own state down, because an open
    // screen would otherwise still be waiting on its socket.
    for (auto& t : screen_tasks) t.cancel();
    TriviaGame::TearDown();
  }
  std::vector<runtime::Task> screen_tasks;
};

TEST_F(Screens, ScoreboardCountsQuestionsWithinTheGameAndShowsConnectedPlayersOnly) {
  open({"Ann", "Bob", "Cy"});
  players[2]->connected = false;
  for (int i = 0; i < 3; ++i) room->game->order.push_back(make_question("Q", {"a", "b"}, 0));
  struct {
    int index;
    // The count shown is index + 1 held between 0 and the number of questions: -1 gives 0, 2 gives
    // 3, and 7 stays at 3.
    int shown;
  } cases[] = {{-1, 0}, {0, 1}, {2, 3}, {3, 3}, {7, 3}};
  for (const auto& c : cases) {
    room->game->index = c.index;
    Json s = scoreboard_snapshot(*room);
    EXPECT_EQ(s["question"], (Json{{"index", c.shown}, {"total", 3}})) << "index " << c.index;
  }
  Json s = scoreboard_snapshot(*room);
  EXPECT_EQ(s["players"], 2);
  ASSERT_EQ(s["leaderboard"].size(), 2u);
  for (const auto& row : s["leaderboard"]) EXPECT_NE(row["name"], "Cy");
  EXPECT_EQ(s["phase"], "In the lobby");
  EXPECT_EQ(s["title"], "Ploverly");
  EXPECT_TRUE(s["teams"].is_null());

  // The index is still 7 here. With no questions the whole field becomes null, not a count of 0
  // out of 0.
  room->game->order = Json::array();
  EXPECT_TRUE(scoreboard_snapshot(*room)["question"].is_null()) << "no questions, no count";
}

TEST_F(Screens, ScoreboardSocketAnswersEveryMessageAndFollowsTheHostsLeaderboards) {
  open({"Ann"});
  auto unknown = open_screen(&scoreboard_endpoint, Json{{"code", "ZZZZ"}});
  EXPECT_EQ(unknown->last("error")["message"], NO_SUCH_ROOM);
  EXPECT_FALSE(unknown->is_open());

  // The code goes in as lower case, so the room must be found whatever the case typed.
  auto board = open_screen(&scoreboard_endpoint, Json{{"code", msg::lower(room->code)}});
  ASSERT_EQ(board->count("scoreboard"), 1u) << "a snapshot at once";
  board->push(Json{{"anything", 1}});
  sim.settle();
  EXPECT_EQ(board->count("scoreboard"), 2u) << "any message asks for a fresh one";

  auto broken = open_screen(&scoreboard_endpoint, Json{{"code", room->code}});
  // Sends begin to fail only after the socket has had its first snapshot and joined the
  // spectators, so the failure comes during the broadcast below.
  broken->fail_sends = true;
  to_host(*room, Json{{"type", "reveal"}, {"leaderboard", Json::array()}});
  EXPECT_EQ(board->count("scoreboard"), 3u) << "a leaderboard to the host reaches the scoreboards";
  EXPECT_EQ(room->spectators.size(), 1u) << "the one whose send failed is dropped";
  // This message carries no leaderboard; its type alone is enough to send a fresh snapshot.
  to_host(*room, Json{{"type", "question"}});
  EXPECT_EQ(board->count("scoreboard"), 4u) << "a new question changes the phase";
  to_host(*room, Json{{"type", "answer_count"}});
  EXPECT_EQ(board->count("scoreboard"), 4u) << "a message without standings is not echoed";

  board->drop();
  // The endpoint has to wake and see the closed socket before it can leave the list of spectators.
  sim.advance(1);
  EXPECT_TRUE(room->spectators.empty());
}

TEST_F(Screens, LiveViewOpensOnlyWithTheHostsTokenOrPin) {
  open({"Ann"});
  // The wrong pin is picked against the room's own: 000000, or 111111 if the room happens to have
  // 000000. That case therefore cannot match by chance.
  struct {
    const char* what;
    Json first;
    bool opened;
  } cases[] = {
      {"the code alone", Json{{"code", room->code}}, false},
      {"a wrong token", Json{{"code", room->code}, {"token", "nope"}}, false},
      {"a wrong pin", Json{{"code", room->code}, {"pin", room->host_pin == "000000" ? "111111" : "000000"}}, false},
      {"the host token", Json{{"code", room->code}, {"token", room->host_token}}, true},
      {"the room's pin", Json{{"code", room->code}, {"pin", room->host_pin}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto live = open_screen(&live_endpoint, c.first);
    EXPECT_EQ(live->count("live") > 0, c.opened);
    if (!c.opened) {
      EXPECT_EQ(live->last("error")["message"], LIVE_NEEDS_HOST);
      EXPECT_FALSE(live->is_open());
    }
    live->drop();
    sim.settle();
  }
  // The token is a valid one, but the unknown code is what gets reported: the room is looked up
  // before the right to open it is checked.
  auto unknown = open_screen(&live_endpoint, Json{{"code", "ZZZZ"}, {"token", room->host_token}});
  EXPECT_EQ(unknown->last("error")["message"], NO_SUCH_ROOM);
}

TEST_F(Screens, LiveViewTicksAndKeepsTheLastStateOfAClosedRoom) {
  open({"Ann"});
  auto live = open_screen(&live_endpoint, Json{{"code", room->code}, {"token", room->host_token}});
  ASSERT_EQ(live->count("live"), 1u);
  // The extra 0.01 carries the clock just past the third tick, so the opening snapshot and three
  // ticks make four.
  sim.advance(LIVE_TICK * 3 + 0.01);
  EXPECT_EQ(live->count("live"), 4u) << "one snapshot every tick";
  // This empties only the table of rooms. The fixture still holds its pointer, which is why
  // room->code can be read below.
  ROOMS().clear();
  sim.advance(LIVE_TICK + 0.01);
  EXPECT_EQ(live->count("live"), 5u);
  EXPECT_EQ(live->last("live")["code"], room->code) << "still the room it named";
}

TEST_F(Screens, LiveTalliesTheTwoOptionRoundAndTimesTheWagerFromItsOwnTimes) {
  open({"Ann", "Bob", "Cy"});
  room->state = "binary";
  room->game->round_kind = "binary";
  room->game->binary.item = Json{{"text", "Is a tomato a fruit?"}, {"answer", 1}};
  // Choices index the options, so two players said Yes (1) and one said No (0), which gives the
  // tally 1, 2.
  room->game->binary.answers = Json{{players[0]->pid, Json{{"choice", 1}}},
                              {players[1]->pid, Json{{"choice", 1}}},
                              {players[2]->pid, Json{{"choice", 0}}}};
  Json q = _live_question(*room);
  EXPECT_EQ(q["options"], (Json::array({"No", "Yes"})));
  EXPECT_EQ(q["tally"], (Json::array({1, 2})));
  EXPECT_EQ(q["answer"], 1);
  EXPECT_EQ(live_snapshot(*room)["answered"], 3);

  // The wager question: the row's time is the player's wager time.
  room->game->binary.answers = Json::object();
  room->state = "question";
  room->game->round_kind = "wager";
  room->game->wager.active = true;
  room->game->current = make_question("Q", {"a", "b"}, 0);
  // The answer's own t of 1.0 differs from every recorded speed, so the check on secs shows which
  // source the row used: the latest wager time, 3.5.
  room->game->answers = Json{{players[0]->pid, Json{{"choice", 0}, {"t", 1.0}}}};
  players[0]->speeds["trivia"] = {4.25};
  // The wager mean is (2.125 + 3.5) / 2 = 2.8125, shown as 2.81. Over all rounds it is (4.25 +
  // 2.125 + 3.5) / 3, shown as 3.29.
  players[0]->speeds["wager"] = {2.125, 3.5};
  Json live = live_snapshot(*room);
  Json ann;
  for (const auto& r : live["players"])
    if (r["name"] == "Ann") ann = r;
  EXPECT_EQ(ann["answered"], true);
  EXPECT_EQ(ann["secs"], 3.5);
  EXPECT_EQ(ann["by_round"]["wager"], 2.81) << "2.8125 to two places";
  EXPECT_EQ(ann["avg_secs"], 3.29) << "mean of every time, 3.2916…";
  EXPECT_EQ(live["question"]["tally"], (Json::array({1, 0})));

  // A round with nothing to tally says why.
  room->state = "lie_pick";
  room->game->round_kind = "lie";
  q = _live_question(*room);
  EXPECT_THAT(q["note"].get<std::string>(), HasSubstr("judged by the room"));
  EXPECT_EQ(q["text"], "Lie Detector");
}

// A round the live view has never heard of appears there through its own
// table entry: its moves and its screen's tally.
TEST_F(Screens, ARoundAddedLaterShowsInTheLiveViewThroughItsTableEntry) {
  open({"Ann", "Bob"});
  // Static because the lambdas below capture nothing and one returns its address. It is assigned
  // on a separate line so that each run of the test starts with this run's player id.
  static Json moves;
  moves = Json{{players[0]->pid, Json{{"choice", 2}}}};
  add_round(RoundSpec{
      .key = "newround",
      .live_answers = [](const Room&) -> const Json* { return &moves; },
      .live_question = [](const Room&) { return kit::live_item(Json{{"options", {"x", "y", "z"}}, {"answer", 2}}, moves, "Which?"); },
  });
  room->state = "newround_pick";
  room->game->round_kind = "newround";
  Json live = live_snapshot(*room);
  EXPECT_EQ(live["answered"], 1);
  EXPECT_EQ(live["question"]["text"], "Which?");
  EXPECT_EQ(live["question"]["tally"], (Json::array({0, 0, 1})));
  // The round table outlives the test, so the entry is taken out again. The checks above are
  // EXPECTs, which carry on after a failure, so this line is still reached.
  remove_round("newround");
}

}  // namespace
}  // namespace ploverly::testkit
