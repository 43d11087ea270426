// What a page may send in one message: its length (a phone's far below the
// host's), its nesting, and the members and items of its parts. A message
// past a limit is refused in words and the socket stays open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/guards.h"
#include "tests/core/conn_fixture.h"

namespace ploverly {
namespace {

using testkit::FakePtr;

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string object_of(std::size_t members) {
  std::string s = "{";
  for (std::size_t i = 0; i < members; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return s + "}";
}

std::string list_of(std::size_t items) {
  std::string s = "[";
  for (std::size_t i = 0; i < items; ++i) s += i ? ",0" : "0";
  return s + "]";
}

// A message that is `fields` (which make the page answer) plus a member
// "pad" holding `pad`, or padded with text to exactly `length` bytes.
std::string message(const std::string& fields, const std::string& pad) { return "{" + fields + ",\"pad\":" + pad + "}"; }
std::string message_of_length(const std::string& fields, std::size_t length) {
  const std::size_t bare = message(fields, "\"\"").size();
  return message(fields, "\"" + std::string(length - bare, 'x') + "\"");
}

struct Case {
  std::string what;
  std::string text;
  bool refused;
};

// The same shapes for the phone and the host; only the length differs.
std::vector<Case> cases(const std::string& fields, std::size_t max_length) {
  return {
      // The message itself is the first level.
      {"64 levels deep", message(fields, nested(63)), false},
      {"65 levels deep", message(fields, nested(64)), true},
      {"a part of 1024 members", message(fields, object_of(msg::MAX_MESSAGE_MEMBERS)), false},
      {"a part of 1025 members", message(fields, object_of(msg::MAX_MESSAGE_MEMBERS + 1)), true},
      {"a list of 16384 items", message(fields, list_of(msg::MAX_MESSAGE_ITEMS)), false},
      {"a list of 16385 items", message(fields, list_of(msg::MAX_MESSAGE_ITEMS + 1)), true},
      {"200,000 keys", message(fields, object_of(200000)), true},
      {"as long as allowed", message_of_length(fields, max_length), false},
      {"a byte longer", message_of_length(fields, max_length + 1), true},
  };
}

class MessageLimits : public testkit::ConnTest {
 protected:
  // Sends each case on `ws` and checks that it was answered (`answer`) or
  // refused in words, and that the socket stays open for what comes next.
  void check(const FakePtr& ws, const std::string& fields, const std::string& answer, std::size_t max_length) {
    for (const auto& c : cases(fields, max_length)) {
      SCOPED_TRACE(c.what);
      ws->forget();
      ws->push_text(c.text);
      sim.advance(0.3);  // the host's lobby goes out within 200 ms
      ASSERT_TRUE(ws->is_open());
      if (c.refused) {
        ASSERT_EQ(ws->count("error"), 1u);
        EXPECT_EQ(ws->last("error").value("message", ""), msg::MESSAGE_REFUSED);
        EXPECT_EQ(ws->count(answer), 0u);
      } else {
        EXPECT_EQ(ws->count("error"), 0u);
        EXPECT_EQ(ws->count(answer), 1u);
      }
    }
    // Still listened to after all that.
    ws->forget();
    ws->push_text("{" + fields + "}");
    sim.advance(0.3);
    EXPECT_EQ(ws->count(answer), 1u);
  }
};

TEST_F(MessageLimits, APhoneIsHeardUpToEachLimitAndRefusedInWordsPastIt) {
  auto [host, room] = new_room();
  auto phone = join(room, "Ann");
  ASSERT_EQ(phone->count("joined"), 1u);
  EXPECT_EQ(security_limits().phone_message_max, 512u * 1024);
  check(phone, R"("type":"victory_clip","data":null)", "victory_saved", security_limits().phone_message_max);
  EXPECT_TRUE(room->players.front()->connected);
}

TEST_F(MessageLimits, TheHostIsHeardUpToEachLimitWithItsBiggerLengthAndRefusedInWordsPastIt) {
  auto [host, room] = new_room();
  check(host, R"("type":"stream_moments","on":true)", "lobby", msg::HOST_MESSAGE_MAX);
  EXPECT_EQ(room->host, host);
}

TEST_F(MessageLimits, APhonesBiggestRealMessagesFitItsLimit) {
  // A victory clip of the longest length kept reaches its handler.
  auto [host, room] = new_room();
  auto phone = join(room, "Ann");
  const std::string clip = "data:audio/webm;base64," + std::string(400000 - 23, 'A');
  say(phone, Json{{"type", "victory_clip"}, {"data", clip}});
  ASSERT_EQ(phone->count("victory_saved"), 1u);
  EXPECT_TRUE(phone->last("victory_saved").value("has", false));
  EXPECT_EQ(phone->count("error"), 0u);
}

}  // namespace
}  // namespace ploverly
