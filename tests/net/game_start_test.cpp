// A host's Start over real sockets: three phones join, the host starts, the
// opening titles and the countdown play, and every screen gets the first step.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/game/sequence.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
using testkit::ServerFixture;
using testkit::WsClient;

constexpr double WAIT = 5.0;  // real seconds a reply may take before the test fails

// A reply that never came becomes null, and malformed text becomes a discarded value instead of
// throwing. Neither is an object, so one `is_object()` check covers both, and it has to come
// before `value()`, which throws on anything but an object.
Json parse(const std::optional<std::string>& text) {
  return text ? Json::parse(*text, nullptr, false) : Json();
}

TEST(GameStart, HostStartWithThreePhonesReachesTheFirstQuestion) {
  ServerFixture server;
  WsClient host(server.port(), "/ws/host");
  ASSERT_TRUE(host.send_text(R"({"type":"hello"})"));
  const Json welcome = parse(host.read_type("welcome", WAIT));
  ASSERT_TRUE(welcome.is_object());
  const std::string code = welcome.value("code", "");

  std::vector<std::unique_ptr<WsClient>> phones;
  for (const char* name : {"Ada", "Bo", "Cy"}) {
    phones.push_back(std::make_unique<WsClient>(server.port(), "/ws/play"));
    ASSERT_TRUE(phones.back()->send_text(Json{{"type", "join"}, {"code", code}, {"name", name}, {"age", 30}}.dump()));
    ASSERT_TRUE(parse(phones.back()->read_type("joined", WAIT)).is_object()) << name;
  }

  ASSERT_TRUE(host.send_text(R"({"type":"start"})"));
  const Json titles = parse(host.read_type("title_sequence", WAIT));
  ASSERT_TRUE(titles.is_object()) << "the room's first game opens with the titles";
  // The test moves no game time here, so it is this message, not a timeout, that takes the room
  // from the titles to the countdown.
  ASSERT_TRUE(host.send_text(R"({"type":"titles_done"})"));
  EXPECT_EQ(parse(host.read_type("countdown", WAIT))["seconds"], 3);
  for (auto& p : phones) EXPECT_EQ(parse(p->read_type("countdown", WAIT))["seconds"], 3);

  // Simulated time steps just past the end of the countdown, so the first question falls due
  // without a real wait of several seconds.
  server.advance(COUNTDOWN_SECONDS + 0.1);
  const Json q = parse(host.read_type("question", WAIT));
  ASSERT_TRUE(q.is_object()) << "the first step is on the big screen";
  // Question numbers sent to the screens count from 1, while `room->index` counts from 0.
  EXPECT_EQ(q["index"], 1);
  EXPECT_FALSE(q.contains("answer")) << "the right answer stays on the server";
  for (auto& p : phones) {
    const Json pq = parse(p->read_type("question", WAIT));
    ASSERT_TRUE(pq.is_object());
    EXPECT_EQ(pq["text"], q["text"]);
    EXPECT_FALSE(pq.contains("answer"));
  }
}

}  // namespace
}  // namespace ploverly
