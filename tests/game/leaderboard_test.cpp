// Leaderboard rows and the room's totals across the games of one evening.
#include <gtest/gtest.h>

#include <string>

#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/game/leaderboard.h"

namespace ploverly {
namespace {

// Players have no connection and their scores are written directly, so only the rows and totals
// are at work. A test that goes on to another game has to move the state away from "over" itself.
class LeaderboardTest : public ::testing::Test {
 protected:
  PlayerPtr add(const std::string& pid, const std::string& name, int score, Json avatar = Json::object()) {
    auto p = std::make_shared<Player>(pid, name, 30, nullptr, std::move(avatar));
    p->score = score;
    room->add_player(p);
    return p;
  }
  // A finished game: the final board, then (as at game over) the totals.
  void finish_game() {
    // "over" tells room_standings that the current scores are already in the totals; otherwise
    // they would be added a second time.
    room->state = "over";
    record_room_totals(*room, leaderboard(*room));
  }

  RoomPtr room = make_room("LEAD");
  const Json fox = {{"bg", "#123"}, {"body", "fox"}, {"face", "grin"}, {"hat", "none"}};
};

TEST_F(LeaderboardTest, RowsRunByScoreWithTiesInJoinOrderAndPhotosAsMarkers) {
  add("p1", "Ann", 300);
  add("p2", "Bob", 500, {{"photo", "data:image/png;base64,AAAA"}});
  add("p3", "Cat", 300)->connected = false;
  add("p4", "Dan", 300)->team = 2;
  const Json rows = leaderboard(*room);
  ASSERT_EQ(rows.size(), 4u);
  // Names in row order, joined into one string: Bob leads with 500, and the three on 300 follow in
  // the order they joined.
  std::string names;
  for (const auto& r : rows) names += r["name"].get<std::string>() + " ";
  EXPECT_EQ(names, "Bob Ann Cat Dan ");
  EXPECT_EQ(rows[0]["avatar"], (Json{{"haspic", true}})) << "the photo itself never goes in a row";
  EXPECT_EQ(rows[2]["connected"], false) << "disconnected players keep their row";
  EXPECT_EQ(rows[3]["team"], 2);
  EXPECT_TRUE(rows[1]["team"].is_null());
  for (const auto& key : {"pid", "name", "score", "connected", "avatar", "team"}) EXPECT_TRUE(rows[0].contains(key)) << key;
}

TEST_F(LeaderboardTest, IdentityKeySortsAvatarKeysAndEscapesNonAscii) {
  // The name is trimmed and lowercased but keeps its ë; only the avatar text is escaped to ASCII.
  EXPECT_EQ(_ident_key("  Zoë ", Json{{"hat", "é"}, {"bg", 1}}), "zoë|{\"bg\": 1, \"hat\": \"\\u00e9\"}");
  EXPECT_EQ(_ident_key("Sam", Json::object()), "sam|");
  // A null avatar and an empty one both leave nothing after the bar, so they give the same key.
  EXPECT_EQ(_ident_key("Sam", Json()), "sam|");
}

TEST_F(LeaderboardTest, SomeoneWhoRejoinsUnderTheSameNameAndAvatarIsOnePerson) {
  // Totals are matched by name and avatar, not by pid. With equal avatars 400 and 100 become one
  // row of 500 with 2 games; with different ones they stay two rows of 1 game each.
  struct {
    const char* what;
    Json second_avatar;
    std::size_t rows;
    long long games;
  } cases[] = {
      {"same avatar", fox, 1, 2},
      {"different avatar", Json{{"bg", "#999"}, {"body", "owl"}, {"face", "grin"}, {"hat", "none"}}, 2, 1},
  };
  for (const auto& c : cases) {
    room = make_room("LEAD");
    add("old", "Mia", 400, fox);
    finish_game();
    // Only the player goes. The totals keep the row, and the new pid is matched against it.
    room->remove_player("old");
    room->state = "lobby";
    add("new", "mia ", 100, c.second_avatar);  // left and joined again: a new pid
    finish_game();
    const Json standings = room_standings(*room);
    EXPECT_EQ(standings.size(), c.rows) << c.what;
    EXPECT_EQ(standings[0]["games"], c.games) << c.what;
    EXPECT_EQ(room->games_played, 2) << c.what;
    if (c.rows == 1) {
      EXPECT_EQ(standings[0]["score"], 500) << c.what;
      EXPECT_EQ(standings[0]["name"], "mia ") << "the latest name is kept";
    }
  }
}

TEST_F(LeaderboardTest, StandingsCountALiveGameOnceAndAFinishedGameOnce) {
  add("p1", "Ann", 300, fox);
  add("p2", "Bob", 100);
  finish_game();
  // Asks for the standings afresh on each call, so it sees changes made in between; -1 means that
  // the name has no row.
  auto score_of = [&](const std::string& name) {
    for (const auto& r : room_standings(*room))
      if (r["name"] == name) return r["score"].get<long long>();
    return -1LL;
  };
  EXPECT_EQ(score_of("Ann"), 300) << "over: the kept scores are already in the totals";

  // The next game is running: Ann has 50 so far, and a newcomer has a row with no games.
  room->state = "question";
  // These scores belong to the new game and come on top of the recorded ones: 300 + 50 = 350 for
  // Ann and 100 + 0 = 100 for Bob.
  room->players[0]->score = 50;
  room->players[1]->score = 0;
  add("p3", "Cy", 700);
  const Json live = room_standings(*room);
  EXPECT_EQ(live[0]["name"], "Cy");
  EXPECT_EQ(live[0]["games"], 0);
  EXPECT_EQ(score_of("Ann"), 350);
  EXPECT_EQ(score_of("Bob"), 100);
}

}  // namespace
}  // namespace ploverly
