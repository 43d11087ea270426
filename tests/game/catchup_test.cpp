/*
 * Checks what a host screen is sent to bring it up to date with its room. The first test goes
 * through the host_resume handshake, while the other two set the room's state by hand and spawn
 * resync_host directly. The state decides the result: a plain lobby before a game, a lobby marked
 * as a resume plus host_resumed during one, and the lobby with the last results after one.
 */
#include "server/game/catchup.h"
#include "server/game/install_hooks.h"
#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {
namespace {

class Catchup : public ConnTest {};

TEST_F(Catchup, HostThatReloadsInTheLobbyGetsTheLobbyBack) {
  install_game_hooks();
  auto [host, room] = new_room();
  auto phone = join(room, "Ann");
  sim.advance(0.5);
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  sim.advance(0.5);
  ASSERT_TRUE(again->last("welcome")["resumed"].get<bool>());
  const Json lobby = again->last("lobby");
  ASSERT_TRUE(lobby.is_object());
  ASSERT_EQ(lobby["players"].size(), 1u);
  EXPECT_EQ(lobby["players"][0]["name"], "Ann");
  EXPECT_EQ(again->count("host_resumed"), 0u);
}

TEST_F(Catchup, MidGameTheLobbyGoesToTheHostOnlyAsAResume) {
  auto [host, room] = new_room();
  auto phone = join(room, "Ann");
  sim.advance(0.5);
  // Drops whatever joining sent to the phone, so the zero lobby count at the end speaks only of
  // the resync.
  phone->forget();
  room->state = "wager_bet";
  auto again = std::make_shared<FakeConnection>();
  room->host = again;
  runtime::spawn(resync_host(room));
  sim.advance(0.5);
  const Json lobby = again->last("lobby");
  ASSERT_TRUE(lobby.is_object());
  EXPECT_TRUE(lobby["resume"].get<bool>());
  EXPECT_EQ(again->count("host_resumed"), 1u);
  EXPECT_EQ(phone->count("lobby"), 0u);
}

TEST_F(Catchup, AfterAGameTheLastResultsAreShownAgain) {
  auto [host, room] = new_room();
  room->state = "over";
  // The stored message is what gets replayed to the host. A finished game is not one in progress,
  // so host_resumed must stay away.
  room->last_over = Json{{"type", "game_over"}, {"podium", Json::array()}};
  host->forget();
  runtime::spawn(resync_host(room));
  sim.advance(0.5);
  EXPECT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(host->count("game_over"), 1u);
  EXPECT_EQ(host->count("host_resumed"), 0u);
}

}  // namespace
}  // namespace ploverly::testkit
