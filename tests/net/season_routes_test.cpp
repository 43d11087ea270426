// The season routes over real sockets: reading the standings and wiping them,
// and who may wipe them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/core/rooms.h"
#include "server/game/season.h"
#include "server/net/app.h"
#include "server/runtime/task.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
namespace fs = std::filesystem;
using testkit::http_get;
using testkit::raw_exchange;
using testkit::ServerFixture;

// Status 0 with a null body means that no usable reply came back.
struct Reply {
  int status = 0;
  Json body;
};

// Written as raw bytes because http_get can only send GET. "Connection: close" asks the server to
// end the connection, so the exchange can finish then and need not run its full 5 seconds.
Reply post_reset(unsigned short port, const std::string& extra_headers = "") {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string raw = raw_exchange(port,
                                       "POST /api/season/reset HTTP/1.1\r\nHost: " + host + "\r\n" + extra_headers +
                                           "Content-Length: 0\r\nConnection: close\r\n\r\n",
                                       5);
  Reply r;
  // In "HTTP/1.1 200 OK" the version and a space take nine characters, so the three digits start
  // at index 9. The length check keeps an empty or cut-off reply from reaching stoi.
  if (raw.size() > 12) r.status = std::stoi(raw.substr(9, 3));
  const auto at = raw.find("\r\n\r\n");
  if (at != std::string::npos) r.body = Json::parse(raw.substr(at + 4), nullptr, false);
  return r;
}

// Every test starts from a season of exactly one game, with Ann on 300 and Bob on 100. A refused
// reset must leave that count at 1 and an accepted one bring it to 0. Season and room state is
// touched on the server's loop.
class SeasonRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on_loop([] {
      season_reset();
      season_record(Json::array({Json{{"name", "Ann"}, {"score", 300}}, Json{{"name", "Bob"}, {"score", 100}}}));
    });
  }
  void TearDown() override {
    server.on_loop([] {
      season_reset();
      ROOMS().clear();
    });
  }
  Json season() { return Json::parse(http_get(server.port(), "/api/season").body); }

  // Answers a request as if it came from another machine on the network
  // (the sockets of a test always come from this one).
  Reply from_elsewhere(const std::string& target) {
    // Shared ownership lets the coroutine write its answer even if this method has already given
    // up waiting.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto answer = std::make_shared<net::HttpResponse>();
    server.on_loop([&] {
      auto req = net::HttpRequest::from_target("POST", target);
      req.peer = "192.168.1.20:50000";
      const net::App* a = app;
      // The lambda captures nothing and takes everything as parameters, which are copied into the
      // coroutine's frame. Captures would live in the temporary lambda object and be gone when the
      // coroutine resumes.
      runtime::spawn(
          [](const net::App* a, net::HttpRequest req, std::shared_ptr<net::HttpResponse> out,
             std::shared_ptr<std::atomic<bool>> done) -> runtime::awaitable<void> {
            *out = co_await a->handle(req);
            *done = true;
          }(a, std::move(req), answer, done),
          "test request");
    });
    // Each empty call gives the loop another turn to move the request forward, up to 100 turns.
    for (int i = 0; i < 100 && !*done; ++i) server.on_loop([] {});
    EXPECT_TRUE(*done);
    return {answer->status, Json::parse(answer->body, nullptr, false)};
  }

  // Must stay declared before `server`: members are initialised in order, and the server's
  // callback fills this pointer. Declared after it, the nullptr here would overwrite the value.
  const net::App* app = nullptr;
  ServerFixture server{testkit::test_net_settings(), [this](net::App& a) { app = &a; }};
};

TEST_F(SeasonRoutes, ReadsTheStandingsAndAResetStartsAfresh) {
  const Json before = season();
  EXPECT_EQ(before["games_played"], 1);
  ASSERT_EQ(before["standings"].size(), 2u);
  EXPECT_EQ(before["standings"][0]["name"], "Ann");
  EXPECT_EQ(before["standings"][0]["points"], 300);
  EXPECT_TRUE(before["started"].is_string());

  const Reply r = post_reset(server.port());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, (Json{{"ok", true}}));
  const Json after = season();
  EXPECT_EQ(after["games_played"], 0);
  EXPECT_EQ(after["standings"], Json::array());
  EXPECT_EQ(after["started"], before["started"]);
}

TEST_F(SeasonRoutes, ResetIsRefusedToAnotherSitesPage) {
  struct {
    const char* what;
    std::string origin;
    int status;
  } cases[] = {
      {"another site", "Origin: http://quiz-cheats.example\r\n", 403},
      {"an opaque origin", "Origin: null\r\n", 403},
      {"the game's own page", "Origin: http://127.0.0.1:" + std::to_string(server.port()) + "\r\n", 200},
  };
  // The accepted case has to come last. Once it has wiped the season the count stays 0, and a
  // refusal after it could no longer be told from a reset by the expected 1.
  for (const auto& c : cases) {
    const Reply r = post_reset(server.port(), c.origin);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(r.body.value("ok", false), true) << c.what;
    }
    EXPECT_EQ(season()["games_played"], c.status == 200 ? 0 : 1) << c.what;
  }
}

TEST_F(SeasonRoutes, FromAnotherMachineOnlyAHostTokenMayReset) {
  std::string token;
  server.on_loop([&] {
    // The room is made on the loop, and its token is copied out for use in the request targets.
    // Adding it to ROOMS is what gives the reset route a host token to match.
    auto room = make_room("SEAS");
    token = room->host_token;
    ROOMS().add(room);
  });
  struct {
    const char* what;
    std::string target;
    int status;
  } cases[] = {
      {"no token", "/api/season/reset", 403},
      {"a wrong token", "/api/season/reset?token=not-the-token", 403},
      {"the host's token", "/api/season/reset?token=" + token, 200},
  };
  // As in the test above, the one accepted reset is last, so both refusals are checked against an
  // untouched season.
  for (const auto& c : cases) {
    const Reply r = from_elsewhere(c.target);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(season()["games_played"], c.status == 200 ? 0 : 1) << c.what;
  }
}

}  // namespace
}  // namespace ploverly
