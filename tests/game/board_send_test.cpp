/*
 * Checks how the scoreboard is attached to a message for one player. Each test builds a descending
 * board, sends through BoardSender to a player on a fake socket, and looks at what the socket
 * received. A small board goes out whole, a large one is cut down around the receiver's own row,
 * and a disconnected player gets nothing.
 */
#include "server/game/board_send.h"

#include <gtest/gtest.h>

#include "server/runtime/sim.h"
#include "tests/support/fake_connection.h"

namespace ploverly::testkit {
namespace {

Json board_of(int n) {
  Json b = Json::array();
  // Row 3's name holds a byte that is not valid UTF-8; its literal is split because \xffad would
  // be read as a single hex escape. Scores fall by one per row, so pid pN stands at place N + 1.
  for (int i = 0; i < n; ++i)
    b.push_back(Json{{"pid", "p" + std::to_string(i)}, {"name", i == 3 ? "B\xff" "ad" : "N" + std::to_string(i)},
                     {"score", 1000 - i}});
  return b;
}

TEST(BoardSend, SmallRoomsGetTheWholeBoardSplicedIn) {
  runtime::SimLoop sim;
  auto ws = std::make_shared<FakeConnection>();
  Player p("p3", "Bad", 0, ws, Json::object());
  const Json board = board_of(12);
  BoardSender(board).send(p, Json{{"type", "reveal"}, {"score", 997}, {"name", std::string("\0", 1) + "board"}});
  ASSERT_EQ(ws->sent.size(), 1u);
  const Json& m = ws->sent[0];
  EXPECT_EQ(m["type"], "reveal");
  EXPECT_EQ(m["name"], std::string("\0", 1) + "board") << "a look-alike value is left alone";
  ASSERT_EQ(m["racers"].size(), 12u);
  EXPECT_EQ(m["racers"][5], board[5]);
  EXPECT_FALSE(m.contains("racers_total"));
  EXPECT_EQ(BoardSender(board).place_of("p3"), 4);
}

TEST(BoardSend, BigRoomsGetTheTopTheirOwnRowAndNeighbours) {
  runtime::SimLoop sim;
  const Json board = board_of(60);
  // Everyone gets the top 20, plus up to two rows either side of their own, without repeats: p30
  // adds p28 to p32 for 25 rows, p21 adds p20 to p23 for 24, and p59 has nobody below, so 23. A
  // pid that is not on the board gets just the top 20.
  const struct {
    const char* pid;
    std::size_t rows;
    const char* last;
  } kCases[] = {{"p30", 25, "p32"}, {"p0", 20, "p19"}, {"p21", 24, "p23"}, {"p59", 23, "p59"}, {"gone", 20, "p19"}};
  for (const auto& c : kCases) {
    auto ws = std::make_shared<FakeConnection>();
    Player p(c.pid, "X", 0, ws, Json::object());
    BoardSender(board).send(p, Json{{"type", "game_over"}});
    ASSERT_EQ(ws->sent.size(), 1u);
    const Json& racers = ws->sent[0]["racers"];
    EXPECT_EQ(racers.size(), c.rows) << c.pid;
    EXPECT_EQ(racers.back()["pid"], c.last) << c.pid;
    EXPECT_EQ(ws->sent[0]["racers_total"], 60);
  }
}

TEST(BoardSend, NothingToADisconnectedPlayer) {
  runtime::SimLoop sim;
  auto ws = std::make_shared<FakeConnection>();
  Player p("p1", "X", 0, ws, Json::object());
  p.connected = false;
  BoardSender(board_of(3)).send(p, Json{{"type", "reveal"}});
  EXPECT_TRUE(ws->sent.empty());
}

}  // namespace
}  // namespace ploverly::testkit
