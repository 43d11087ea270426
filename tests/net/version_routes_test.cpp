// "/api/version" and "/api/update-check" over real sockets, the check asking
// a local HTTPS feed (its certificate trusted by this test only).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "desktop/app_version.h"
#include "panel/version.h"
#include "server/runtime/json.h"
#include "tests/net/feed_server.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {

using testkit::FeedServer;
using testkit::http_get;
using ::testing::StartsWith;

class VersionRoutes : public ::testing::Test {
 protected:
  void SetUp() override { panel::trust_certificates_for_tests(feed.certificate()); }
  void TearDown() override {
    ::setenv("PLOVERLY_UPDATE_URL", "", 1);
    panel::trust_certificates_for_tests({});
  }
  Json get(const std::string& target) {
    auto reply = http_get(server.port(), target);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_THAT(reply.header("content-type"), StartsWith("application/json")) << target;
    EXPECT_EQ(reply.header("cache-control"), "no-store, no-cache, must-revalidate, max-age=0") << target;
    return Json::parse(reply.body, nullptr, false);
  }

  testkit::ServerFixture server;
  FeedServer feed{testkit::test_home() / "feed-routes"};
};

TEST_F(VersionRoutes, TheVersionIsTheProgramsOne) {
  EXPECT_EQ(get("/api/version"), (Json{{"version", "1.47.6"}}));
  EXPECT_STREQ(APP_VERSION, "1.47.6");
}

TEST_F(VersionRoutes, TheUpdateCheckAnswersWithTheWholeResult) {
  const std::string update = R"({"version":"1.48.0","url":"https://example.test/dl","notes":"New rounds","mandatory":true})";
  auto failed = [](const char* error) {
    return Json{{"ok", false}, {"update_available", false}, {"current", "1.47.6"}, {"latest", nullptr},
                {"url", nullptr}, {"notes", nullptr}, {"mandatory", false}, {"error", error}};
  };
  struct {
    const char* what;
    std::string address;
    FeedServer::Reply reply;
    Json answer;
  } cases[] = {
      {"an update", feed.url(), {200, update, false},
       {{"ok", true},
        {"update_available", true},
        {"current", "1.47.6"},
        {"latest", "1.48.0"},
        {"url", "https://example.test/dl"},
        {"notes", "New rounds"},
        {"mandatory", true},
        {"error", nullptr}}},
      {"checking switched off", "", {200, update, false}, failed("Update checking is not configured.")},
      {"a feed that is not there", feed.url(), {404, "{}", false},
       failed("Couldn't check for updates: the feed answered with status 404.")},
  };
  for (auto& c : cases) {
    feed.reply(c.reply);
    ::setenv("PLOVERLY_UPDATE_URL", c.address.c_str(), 1);
    EXPECT_EQ(get("/api/update-check"), c.answer) << c.what;
  }
  ASSERT_EQ(feed.requests().size(), 2u);
  EXPECT_THAT(feed.requests()[0], ::testing::HasSubstr("User-Agent: Ploverly/1.47.6\r\n"));
}

TEST_F(VersionRoutes, ASlowFeedNeverStallsTheServerAndWaitingRequestsShareOneCheck) {
  feed.reply({200, "", true});
  ::setenv("PLOVERLY_UPDATE_URL", feed.url().c_str(), 1);
  auto first = std::async(std::launch::async, [&] { return http_get(server.port(), "/api/update-check"); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (feed.connections() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(feed.connections(), 1);
  auto second = std::async(std::launch::async, [&] { return http_get(server.port(), "/api/update-check"); });
  // Meanwhile everything else is answered at once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/api/version"), (Json{{"version", "1.47.6"}}));
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  while (server.open_connections() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the second request be read

  feed.hang_up();
  Json a = Json::parse(first.get().body, nullptr, false), b = Json::parse(second.get().body, nullptr, false);
  EXPECT_EQ(a.value("ok", true), false);
  EXPECT_THAT(a.value("error", ""), StartsWith("Couldn't check for updates: "));
  EXPECT_EQ(a, b);
  EXPECT_EQ(feed.connections(), 1) << "each waiting request asked the feed on its own";
}

}  // namespace
}  // namespace ploverly
