/*
 * Checks rooms, players and the room registry directly on the model, without messages from pages:
 * what a new room holds, how beats and connection become a presence, who is expected to answer in
 * a step, and how lookups keep up with edits. Tests that depend on time create a SimLoop first and
 * move its clock by hand. ROOMS() is shared by the whole process, so the tests that register rooms
 * clear it before and after.
 */
#include <gtest/gtest.h>

#include "server/core/rooms.h"
#include "server/core/settings_keys.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"

using namespace ploverly;

TEST(RoomModel, NewRoomSettingsHoldTheKeysInOrder) {
  Room room("ABCD");
  std::vector<std::string> keys;
  for (auto it = room.settings.begin(); it != room.settings.end(); ++it) keys.push_back(it.key());
  ASSERT_EQ(keys.size(), 50u + 14u);
  EXPECT_EQ(keys.front(), "title");
  EXPECT_EQ(keys[49], "online_mode");
  // The round timers follow, reveal_secs only once (it sits among the fixed keys).
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "reveal_secs"), 1);
  EXPECT_EQ(keys[36], "reveal_secs");
  EXPECT_EQ(keys[50], "wager_bet_secs");
  EXPECT_EQ(keys.back(), "fill_vote_secs");
  EXPECT_EQ(room.settings["reveal_secs"], 25);
  // Compared as text because the Json numbers 12 and 12.0 are equal; only the dump shows that the
  // setting is stored as a fraction.
  EXPECT_EQ(room.settings["binary_secs"].dump(), "12.0");
  EXPECT_EQ(room.settings["theme"], "midnight");
}

TEST(RoomModel, NewRoomStartsInTheLobbyWithFreshSecrets) {
  Room a("AAAA"), b("BBBB");
  EXPECT_EQ(a.state, "lobby");
  ASSERT_TRUE(a.game);
  EXPECT_NE(a.game, b.game);
  EXPECT_EQ(a.game->index, -1);
  EXPECT_EQ(a.game->step, -1);
  EXPECT_EQ(a.host_token.size(), 16u);
  EXPECT_NE(a.host_token, b.host_token);
  EXPECT_EQ(a.host_pin.size(), 6u);
  EXPECT_EQ(a.host_pin.find_first_not_of("0123456789"), std::string::npos);
}

TEST(PlayerModel, PresenceFollowsBeatsAndConnection) {
  runtime::SimLoop sim;
  Player p("pid00001", "Ann", 30, nullptr, Json::object());
  EXPECT_EQ(p.token.size(), 16u);
  // Never beat: "here" however long it has been.
  sim.advance(3600);
  EXPECT_EQ(presence(p), "here");
  // Each limit belongs to the worse state: 4.9 s of quiet is still "here", 5.0 s is "unsteady",
  // 12.0 s is "away".
  struct {
    double quiet;
    const char* want;
  } cases[] = {{0.0, "here"}, {4.9, "here"}, {5.0, "unsteady"}, {11.9, "unsteady"}, {12.0, "away"}};
  p.beats = true;
  for (auto c : cases) {
    p.last_beat = runtime::wall() - c.quiet;
    EXPECT_EQ(presence(p), c.want) << c.quiet;
  }
  p.last_beat = runtime::wall();
  // The last beat is fresh, so "away" can come only from the lost connection, which outweighs the
  // beats.
  p.connected = false;
  EXPECT_EQ(presence(p), "away");
}

TEST(PlayerModel, JoinedMidStepIsExcusedFromThatStepOnly) {
  runtime::SimLoop sim;
  Room room("QQQQ");
  auto a = std::make_shared<Player>("a", "A", 0, nullptr, Json::object());
  auto b = std::make_shared<Player>("b", "B", 0, nullptr, Json::object());
  b->joined_mid = 0;
  // The excuse is tied to the step, not the question: b joined at question 0, step 3, and is left
  // out while the game stands at step 3.
  b->joined_step = 3;
  room.add_player(a);
  room.add_player(b);
  room.game->index = 0;
  room.game->step = 3;
  EXPECT_EQ(answering_players(room).size(), 1u);
  EXPECT_EQ(count_answering(room), 1u);
  // The next step is a bonus round: the question number has not moved, but
  // the player is expected now.
  room.game->step = 4;
  EXPECT_EQ(answering_players(room).size(), 2u);
  EXPECT_EQ(count_answering(room), 2u);
  // The counts leave out the same players the lists do.
  a->beats = true;
  // Quiet for the full UNSTEADY_AFTER, a is no longer waited for but still counts as connected; b
  // is neither.
  a->last_beat = runtime::wall() - UNSTEADY_AFTER;
  b->connected = false;
  EXPECT_EQ(count_answering(room), 0u);
  EXPECT_EQ(count_connected(room), 1u);
  EXPECT_EQ(connected_players(room).size(), 1u);
}

TEST(RoomCodes, UseTheAlphabetAndAvoidCodesInUse) {
  runtime::seed_rng(7);
  ROOMS().clear();
  std::set<std::string> seen;
  for (int i = 0; i < 300; ++i) {
    auto code = new_code();
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(code.find_first_of("IO01"), std::string::npos) << code;
    EXPECT_FALSE(seen.count(code)) << code;
    seen.insert(code);
    // Registering the code is what puts it in use, so each one must be added before the next is
    // drawn.
    ROOMS().add(make_room(code));
  }
  ROOMS().clear();
}

TEST(RoomModel, PlayerLookupStaysRightThroughJoinsLeavesAndDirectEdits) {
  runtime::SimLoop sim;
  Room room("ABCD");
  for (int i = 0; i < 6; ++i)
    room.add_player(std::make_shared<Player>("p" + std::to_string(i), "N", 30, nullptr, Json::object()));
  auto again = std::make_shared<Player>("p2", "Again", 30, nullptr, Json::object());
  room.add_player(again);  // same pid: replaced in its place
  ASSERT_EQ(room.players.size(), 6u);
  EXPECT_EQ(room.players[2], again);
  EXPECT_EQ(room.find_player("p2"), again);

  ASSERT_TRUE(room.remove_player("p1"));
  EXPECT_FALSE(room.remove_player("p1"));
  EXPECT_EQ(room.find_player("p1"), nullptr);
  for (const char* pid : {"p0", "p2", "p3", "p5"}) EXPECT_EQ(room.find_player(pid)->pid, pid);

  // Edited behind the registry's back: still found where it now is.
  room.players.erase(room.players.begin());
  // After the erase the order is p2, p3, p4, p5, and the swap makes it p5, p3, p4, p2: a
  // remembered position would give the wrong player.
  std::swap(room.players[0], room.players[3]);
  for (const char* pid : {"p2", "p3", "p4", "p5"}) EXPECT_EQ(room.find_player(pid)->pid, pid);
  EXPECT_EQ(room.find_player("p0"), nullptr);
  EXPECT_EQ(room.find_player(""), nullptr);
}

TEST(RoomRegistry, FindsAddsReplacesAndRemovesByCode) {
  ROOMS().clear();
  auto a = make_room("AAAA");
  auto b = make_room("BBBB");
  ROOMS().add(a);
  ROOMS().add(b);
  EXPECT_EQ(ROOMS().find("BBBB"), b);
  auto a2 = make_room("AAAA");
  ROOMS().add(a2);  // same code: the old room leaves
  EXPECT_EQ(ROOMS().size(), 2u);
  EXPECT_EQ(ROOMS().find("AAAA"), a2);
  // Registration goes by the room object, not its code: "AAAA" is still taken, but by a2.
  EXPECT_FALSE(ROOMS().is_registered(*a));
  EXPECT_EQ(ROOMS().remove("BBBB"), b);
  EXPECT_EQ(ROOMS().find("BBBB"), nullptr);
  EXPECT_EQ(ROOMS().snapshot(), std::vector<RoomPtr>{a2});
  ROOMS().clear();
  EXPECT_EQ(ROOMS().find("AAAA"), nullptr);
}
