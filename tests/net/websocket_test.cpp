// WebSocket connections over real sockets: the game endpoints, limits on
// what a screen may send, the bounded outgoing queue and polite closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "server/core/connection.h"
#include "server/core/presence.h"
#include "server/runtime/sleep.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
using testkit::ServerFixture;
using testkit::WsClient;

constexpr double WAIT = 5.0;  // real seconds a reply may take before the test fails

Json parse(const std::optional<std::string>& text) {
  return text ? Json::parse(*text, nullptr, false) : Json();
}

// An endpoint for the tests: echoes every text back and lets the test reach
// the server side of the socket.
struct Probe {
  Socket socket;
  int received = 0;
};

void add_echo(net::App& app, std::shared_ptr<Probe> probe) {
  app.websocket("/ws/test-echo", [probe](Socket ws) -> runtime::awaitable<void> {
    probe->socket = ws;
    ws->admit(false);  // as a socket that has joined a room
    while (auto text = co_await ws->receive()) {
      ++probe->received;
      ws->send(std::make_shared<const std::string>("echo:" + *text));
    }
  });
}

TEST(WebSocket, PhoneInARoomHearsTheHeartbeat) {
  ServerFixture server;
  WsClient host(server.port(), "/ws/host");
  ASSERT_TRUE(host.send_text(R"({"type":"hello"})"));
  Json welcome = parse(host.read_type("welcome", WAIT));
  ASSERT_TRUE(welcome.is_object());
  std::string code = welcome.value("code", "");
  ASSERT_EQ(code.size(), 4u);

  WsClient phone(server.port(), "/ws/play");
  ASSERT_TRUE(phone.send_text(Json{{"type", "join"}, {"code", code}, {"name", "Ada"}}.dump()));
  ASSERT_TRUE(parse(phone.read_type("joined", WAIT)).is_object());

  server.advance(HEARTBEAT_SECS + 0.1);
  Json hb = parse(phone.read_type("hb", WAIT));
  ASSERT_TRUE(hb.is_object());
  EXPECT_TRUE(hb["ms"].is_number_integer());
  EXPECT_TRUE(parse(host.read_type("hb", WAIT)).is_object());
}

TEST(WebSocket, OversizedFrameClosesThatSocketOnly) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.max_message = 1 << 20;  // 1 MiB here, so the test need not send 17
  auto probe = std::make_shared<Probe>();
  ServerFixture server(settings, [probe](net::App& app) { add_echo(app, probe); });

  WsClient other(server.port(), "/ws/test-echo");
  WsClient big(server.port(), "/ws/test-echo");
  big.send_text(std::string((1 << 20) + 1, 'x'));
  ASSERT_TRUE(big.wait_closed(WAIT));
  EXPECT_EQ(big.close_code(), 1009);  // message too big

  // Everyone else carries on, and new connections are served.
  ASSERT_TRUE(other.send_text("still here"));
  EXPECT_EQ(other.read(WAIT), "echo:still here");
  EXPECT_EQ(testkit::http_get(server.port(), "/play").status, 200);
}

TEST(WebSocket, SeventeenMebibyteFrameIsRefusedByTheStandardLimit) {
  auto probe = std::make_shared<Probe>();
  ServerFixture server(testkit::test_net_settings(), [probe](net::App& app) { add_echo(app, probe); });
  WsClient big(server.port(), "/ws/test-echo");
  big.send_text(std::string(17u << 20, 'x'));
  ASSERT_TRUE(big.wait_closed(WAIT * 2));
  EXPECT_EQ(big.close_code(), 1009);
  EXPECT_EQ(probe->received, 0);
  // Just under the limit is accepted.
  WsClient fits(server.port(), "/ws/test-echo");
  ASSERT_TRUE(fits.send_text(std::string(16u << 20, 'y')));
  auto echoed = fits.read(WAIT * 2);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->size(), (16u << 20) + 5);
}

TEST(WebSocket, TextIsDeliveredAsIsAndBinaryFramesClose) {
  auto probe = std::make_shared<Probe>();
  ServerFixture server(testkit::test_net_settings(), [probe](net::App& app) { add_echo(app, probe); });
  WsClient client(server.port(), "/ws/test-echo");
  ASSERT_TRUE(client.send_text("not json {"));
  EXPECT_EQ(client.read(WAIT), "echo:not json {");
  client.send_binary(std::string("\x00\x01", 2));
  ASSERT_TRUE(client.wait_closed(WAIT));
  EXPECT_EQ(client.close_code(), 1003);  // unsupported data

  // The endpoint still holds its socket (as a room holds a player's), but the
  // server has let go of the network side of it.
  ASSERT_TRUE(probe->socket);
  std::size_t open = 1;
  for (int i = 0; i < 500 && open; ++i) open = server.open_connections();
  EXPECT_EQ(open, 0u);
  bool sent = true;
  server.on_loop([&] { sent = probe->socket->send(frame(Json{{"type", "hb"}})); });
  EXPECT_FALSE(sent);
}

TEST(WebSocket, AScreenThatStopsReadingIsClosedNotBuffered) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.ws_queue_limit = 4u << 20;
  auto probe = std::make_shared<Probe>();
  ServerFixture server(settings, [probe](net::App& app) { add_echo(app, probe); });
  WsClient slow(server.port(), "/ws/test-echo", /*start_reading=*/false);
  ASSERT_TRUE(slow.send_text("hi"));  // makes sure the endpoint holds the socket
  for (int i = 0; i < 200 && !probe->received; ++i) server.on_loop([] {});
  ASSERT_TRUE(probe->socket);

  // Offer far more than the limit in one go, as a busy game would.
  auto chunk = std::make_shared<const std::string>(256u << 10, 'z');
  int accepted = 0;
  bool refused = false;
  server.on_loop([&] {
    for (int i = 0; i < 400; ++i) {
      if (!probe->socket->send(chunk)) {
        refused = true;
        break;
      }
      ++accepted;
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_LE(static_cast<std::size_t>(accepted) * chunk->size(), settings.ws_queue_limit);
  bool open = true;
  server.on_loop([&] { open = probe->socket->is_open(); });
  EXPECT_FALSE(open);
  // Later sends are refused without throwing.
  server.on_loop([&] { EXPECT_FALSE(probe->socket->send(chunk)); });
}

// The two read-only screens over real sockets: an unknown room is refused
// and closed; the live view needs the host's token, the scoreboard only the
// code.
TEST(WebSocket, ScoreboardAndLiveScreensNameTheirRoomAndTheLiveOneNeedsTheHost) {
  ServerFixture server;
  WsClient host(server.port(), "/ws/host");
  ASSERT_TRUE(host.send_text(R"({"type":"hello"})"));
  Json welcome = parse(host.read_type("welcome", WAIT));
  const std::string code = welcome.value("code", "");
  const std::string token = welcome.value("host_token", "");

  for (const char* path : {"/ws/scoreboard", "/ws/live"}) {
    WsClient screen(server.port(), path);
    ASSERT_TRUE(screen.send_text(R"({"code":"ZZZZ","token":"x"})"));
    EXPECT_EQ(parse(screen.read_type("error", WAIT)).value("message", ""), "No game with that code.") << path;
    EXPECT_TRUE(screen.wait_closed(WAIT)) << path;
  }
  {
    WsClient board(server.port(), "/ws/scoreboard");
    ASSERT_TRUE(board.send_text(Json{{"code", code}}.dump()));
    EXPECT_EQ(parse(board.read_type("scoreboard", WAIT)).value("code", ""), code);
  }
  {
    WsClient live(server.port(), "/ws/live");
    ASSERT_TRUE(live.send_text(Json{{"code", code}}.dump()));
    EXPECT_THAT(parse(live.read_type("error", WAIT)).value("message", ""), ::testing::HasSubstr("host"));
    EXPECT_TRUE(live.wait_closed(WAIT)) << "the code alone does not open the live view";
  }
  WsClient live(server.port(), "/ws/live");
  ASSERT_TRUE(live.send_text(Json{{"code", code}, {"token", token}}.dump()));
  EXPECT_EQ(parse(live.read_type("live", WAIT)).value("code", ""), code);
  server.advance(0.8);
  EXPECT_EQ(parse(live.read_type("live", WAIT)).value("state", ""), "lobby") << "and it keeps coming";
}

TEST(WebSocket, ClosingFromTheServerFlushesWhatWasQueued) {
  ServerFixture server(testkit::test_net_settings(), [](net::App& app) {
    app.websocket("/ws/test-bye", [](Socket ws) -> runtime::awaitable<void> {
      ws->send(frame(Json{{"type", "error"}, {"message", "Room not found."}}));
      co_return;  // the server closes the socket once the endpoint returns
    });
  });
  WsClient client(server.port(), "/ws/test-bye");
  EXPECT_EQ(parse(client.read(WAIT)).value("message", ""), "Room not found.");
  ASSERT_TRUE(client.wait_closed(WAIT));
  EXPECT_EQ(client.close_code(), 1000);
}

TEST(WebSocket, StoppingTheServerClosesEveryConnection) {
  auto probe = std::make_shared<Probe>();
  auto server = std::make_unique<ServerFixture>(testkit::test_net_settings(),
                                                [probe](net::App& app) { add_echo(app, probe); });
  WsClient a(server->port(), "/ws/test-echo");
  testkit::IdleClient idle(server->port(), "GET / HTTP/1.1\r\n");
  ASSERT_TRUE(a.send_text("x"));
  ASSERT_TRUE(a.read(WAIT));
  EXPECT_GE(server->open_connections(), 2u);
  server.reset();
  EXPECT_TRUE(a.wait_closed(WAIT));
  EXPECT_TRUE(idle.closed_by_server(WAIT));
}

}  // namespace
}  // namespace ploverly

namespace ploverly {
namespace {

// A screen that reads everything but always has more waiting (a big lobby
// going out to a slow phone) answers the pings that go out between messages,
// so it is never cut off as silent.
TEST(WebSocket, AReaderBehindALongBacklogIsNotTakenForSilent) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.ping_interval = 0.2;
  settings.ping_timeout = 1.0;
  settings.ws_queue_limit = 64u << 20;
  // Keeps the queue topped up from the loop itself for 2.5 s of real time
  // (Beast's liveness runs on the real clock), noting the shortest queue seen.
  struct Flood {
    std::size_t least = SIZE_MAX;
    bool open_at_end = false;
    bool done = false;
  };
  auto flood = std::make_shared<Flood>();
  ServerFixture server(settings, [flood](net::App& app) {
    app.websocket("/ws/test-flood", [flood](Socket ws) -> runtime::awaitable<void> {
      ws->admit(false);
      const auto chunk = std::make_shared<const std::string>(256 * 1024, 'x');
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
      bool filled = false;
      while (ws->is_open() && std::chrono::steady_clock::now() < until) {
        if (filled) flood->least = std::min(flood->least, ws->backlog());
        while (ws->backlog() < (8u << 20) && ws->send(chunk)) {
        }
        filled = true;
        co_await runtime::yield();
      }
      flood->open_at_end = ws->is_open();
      flood->done = true;
    });
  });
  WsClient client(server.port(), "/ws/test-flood");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < give_up) {
    server.on_loop([&] { done = flood->done; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(flood->open_at_end) << "cut off while reading";
  EXPECT_GT(flood->least, 0u) << "the queue emptied, so this run did not test a backlog";
}

}  // namespace
}  // namespace ploverly
