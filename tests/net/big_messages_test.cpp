// Messages built to stall the server, over real sockets: an object of
// 200,000 keys from a phone and from the host, and a phone's message on
// either side of its length limit. The loop keeps serving everyone else.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/core/msg_fields.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly::big_messages {
namespace {
using testkit::ServerFixture;
using testkit::WsClient;

// Real seconds a reply may take before the test fails. Reading 200,000 keys
// one by one against every earlier key took about half a minute.
constexpr double WAIT = 5.0;

Json parse(const std::optional<std::string>& text) { return text ? Json::parse(*text, nullptr, false) : Json(); }

std::string keys_message(const std::string& fields, int keys) {
  std::string s = "{" + fields;
  for (int i = 0; i < keys; ++i) s += ",\"key" + std::to_string(i) + "\":" + std::to_string(i);
  return s + "}";
}

// The first answer or refusal that comes back for a victory clip.
std::string answer_to_clip(WsClient& ws) {
  while (auto m = ws.read(WAIT)) {
    const std::string type = parse(m).value("type", "");
    if (type == "victory_saved" || type == "error") return type;
  }
  return "nothing";
}

struct Party {
  ServerFixture server;
  std::unique_ptr<WsClient> host;
  std::unique_ptr<WsClient> ann;
  std::unique_ptr<WsClient> bob;

  Party() {
    host = std::make_unique<WsClient>(server.port(), "/ws/host");
    host->send_text(R"({"type":"hello"})");
    const std::string code = parse(host->read_type("welcome", WAIT)).value("code", "");
    for (auto* phone : {&ann, &bob}) {
      *phone = std::make_unique<WsClient>(server.port(), "/ws/play");
      (*phone)->send_text(Json{{"type", "join"}, {"code", code}, {"name", phone == &ann ? "Ann" : "Bob"}}.dump());
      EXPECT_TRUE(parse((*phone)->read_type("joined", WAIT)).is_object());
    }
  }

  // Bob asks for something and is answered within WAIT.
  void bob_is_answered() {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(bob->send_text(R"({"type":"victory_clip","data":null})"));
    ASSERT_TRUE(parse(bob->read_type("victory_saved", WAIT)).is_object()) << "Bob was not answered";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, WAIT);
  }
};

TEST(BigMessages, TwoHundredThousandKeysFromAPhoneOrTheHostAreRefusedAndTheLoopKeepsServing) {
  Party party;
  const std::string phone_keys = keys_message(R"("type":"victory_clip","data":null)", 200000);
  ASSERT_GT(phone_keys.size(), 2u << 20);

  // From a phone: far over its length limit, refused without being read.
  ASSERT_TRUE(party.ann->send_text(phone_keys));
  party.bob_is_answered();
  EXPECT_EQ(parse(party.ann->read_type("error", WAIT)).value("message", ""), msg::MESSAGE_REFUSED);
  // Ann's socket is still open and she is still heard.
  ASSERT_TRUE(party.ann->send_text(R"({"type":"victory_clip","data":null})"));
  EXPECT_TRUE(parse(party.ann->read_type("victory_saved", WAIT)).is_object());

  // From the host: within its length limit, refused at the members' limit.
  ASSERT_TRUE(party.host->send_text(keys_message(R"("type":"stream_moments","on":true)", 200000)));
  party.bob_is_answered();
  EXPECT_EQ(parse(party.host->read_type("error", WAIT)).value("message", ""), msg::MESSAGE_REFUSED);
  EXPECT_FALSE(party.host->closed());
}

TEST(BigMessages, APhonesMessageIsHeardUpToItsLengthLimitAndRefusedInWordsOneByteOver) {
  Party party;
  const std::size_t limit = testkit::test_net_settings().limits.phone_message_max;
  struct Case {
    std::size_t length;
    const char* answer;
  } cases[] = {{limit, "victory_saved"}, {limit + 1, "error"}, {limit + 64 * 1024 + 7, "error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string bare = R"({"type":"victory_clip","data":null,"pad":""})";
    std::string text = R"({"type":"victory_clip","data":null,"pad":")" + std::string(c.length - bare.size(), 'x') + "\"}";
    ASSERT_EQ(text.size(), c.length);
    ASSERT_TRUE(party.ann->send_text(text));
    EXPECT_EQ(answer_to_clip(*party.ann), c.answer);
    EXPECT_FALSE(party.ann->closed());
  }
  party.bob_is_answered();
}

}  // namespace
}  // namespace ploverly::big_messages
