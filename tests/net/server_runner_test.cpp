// Stopping the standalone server the way a signal does, then starting it
// again on the same application: the rooms must come back usable.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "server/core/rooms.h"
#include "server/net/application.h"
#include "server/net/server_runner.h"
#include "server/runtime/task.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {

using testkit::WsClient;
constexpr double WAIT = 5.0;

Json parse(const std::optional<std::string>& text) { return text ? Json::parse(*text) : Json(); }

// serve_until_signalled on a thread of its own; stop() sends the signal and
// waits for the server to return.
class SignalledServer {
 public:
  SignalledServer(const net::App& app, std::function<void()> on_loop_at_start = {}) {
    std::promise<unsigned short> ready;
    auto port = ready.get_future();
    thread_ = std::thread([&app, ready = std::move(ready), on_loop_at_start]() mutable {
      status_ = net::serve_until_signalled(app, testkit::test_net_settings(), [&](unsigned short p) {
        if (on_loop_at_start) on_loop_at_start();
        ready.set_value(p);
      });
    });
    port_ = port.get();
  }
  int stop() {
    ::kill(::getpid(), SIGTERM);
    thread_.join();
    return status_;
  }
  unsigned short port() const { return port_; }

 private:
  std::thread thread_;
  unsigned short port_ = 0;
  inline static int status_ = -1;
};

TEST(ServerRunner, RoomsLeftByAStopCanBeResumedAdoptedAndReaped) {
  testkit::test_home();
  auto app = net::create_app(testkit::test_net_settings());

  std::string code, token;
  {
    SignalledServer server(*app);
    WsClient host(server.port(), "/ws/host");
    ASSERT_TRUE(host.send_text(R"({"type":"hello"})"));
    Json welcome = parse(host.read_type("welcome", WAIT));
    code = welcome.value("code", "");
    token = welcome.value("host_token", "");
    WsClient phone(server.port(), "/ws/play");
    ASSERT_TRUE(phone.send_text(Json{{"type", "join"}, {"code", code}, {"name", "Ann"}, {"age", 30}}.dump()));
    ASSERT_TRUE(phone.read_type("joined", WAIT));
    EXPECT_EQ(server.stop(), 0);
  }
  RoomPtr room = ROOMS().find(code);
  ASSERT_TRUE(room);
  EXPECT_FALSE(room->host) << "the host's drop steps never ran";
  ASSERT_EQ(room->players.size(), 1u);
  EXPECT_FALSE(room->players[0]->connected) << "the phone's drop steps never ran";

  // Started again: the room has a grace timer on the new loop, so it is reaped
  // in time; the host page that comes back with its token gets its room.
  bool grace_running = false;
  {
    SignalledServer server(*app, [&] { grace_running = runtime::_pending_here(room->host_gone_task); });
    EXPECT_TRUE(grace_running) << "no grace timer on the new loop: the room would never be reaped";
    WsClient host(server.port(), "/ws/host");
    ASSERT_TRUE(host.send_text(Json{{"type", "host_resume"}, {"code", code}, {"token", token}}.dump()));
    Json welcome = parse(host.read_type("welcome", WAIT));
    EXPECT_EQ(welcome.value("code", ""), code);
    EXPECT_TRUE(welcome.value("resumed", false));
    EXPECT_FALSE(welcome.contains("adopted"));
    EXPECT_EQ(server.stop(), 0);
  }
  EXPECT_FALSE(room->host);

  // And a page without the token adopts it with the room's PIN (a player is
  // in it).
  {
    SignalledServer server(*app);
    WsClient host(server.port(), "/ws/host");
    ASSERT_TRUE(host.send_text(Json{{"type", "hello"}, {"pin", room->host_pin}}.dump()));
    Json welcome = parse(host.read_type("welcome", WAIT));
    EXPECT_EQ(welcome.value("code", ""), code);
    EXPECT_TRUE(welcome.value("adopted", false));
    EXPECT_EQ(server.stop(), 0);
  }
  ROOMS().clear();
}

}  // namespace
}  // namespace ploverly
