// The standalone server's command line: with no arguments it starts as it
// always has; --max-players sets the most players in one room, which a room
// then holds to over real sockets.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server/core/play_conn.h"
#include "server/net/server_args.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly::server_args {
namespace {
using testkit::ServerFixture;
using testkit::WsClient;

// Seconds each read may wait. It bounds one message, not a whole exchange, so a loop of reads can
// take longer in total.
constexpr double WAIT = 5.0;

// No message gives a null Json, and malformed text gives a discarded value instead of throwing
// here. Neither is an object, so a later `value()` on it throws and fails the test.
Json parse(const std::optional<std::string>& text) { return text ? Json::parse(*text, nullptr, false) : Json(); }

// Takes `words` by value so the program name can go in front as argv[0]. No null pointer follows
// the last word, so the parser has to go by the count: `--max-players 500` arrives with a count of
// 3.
net::ServerArgs apply(std::vector<const char*> words, net::NetSettings& settings) {
  words.insert(words.begin(), "ploverly-server");
  return net::apply_server_args(static_cast<int>(words.size()), words.data(), settings);
}

TEST(ServerArgs, NoArgumentsChangeNothingAndMaxPlayersIsReadOrRefused) {
  net::NetSettings plain;
  const auto none = apply({}, plain);
  EXPECT_EQ(none.error, "");
  EXPECT_FALSE(none.help);
  EXPECT_EQ(plain.limits.max_players, 150u);
  EXPECT_EQ(plain.port, 8000);
  EXPECT_EQ(plain.host, "0.0.0.0");

  struct Case {
    std::vector<const char*> words;
    std::size_t players;  // 0: refused
  } cases[] = {
      {{"--max-players", "500"}, 500},
      {{"--max-players=2000"}, 2000},
      {{"--max-players", " 1 "}, 1},
      {{"--max-players", "100000"}, 100000},
      {{"--max-players", "100001"}, 0},
      {{"--max-players", "0"}, 0},
      {{"--max-players", "-5"}, 0},
      {{"--max-players", "12.5"}, 0},
      {{"--max-players", "lots"}, 0},
      {{"--max-players", "+7"}, 0},
      {{"--max-players", "99999999999999999999999"}, 0},
      {{"--max-players"}, 0},
      {{"--max-players="}, 0},
      {{"--port", "80"}, 0},
      {{"500"}, 0},
  };
  // Fresh settings for each case, so a limit applied by one case cannot pass for the result of the
  // next.
  for (const auto& c : cases) {
    net::NetSettings s;
    const auto r = apply(c.words, s);
    const std::string what = c.words.empty() ? "" : std::string(c.words[0]) + (c.words.size() > 1 ? c.words[1] : "");
    // Zero can mark a refusal because 0 is itself outside the accepted range. A refused case must
    // also leave the limit at the default of 150 that the first block establishes.
    if (c.players) {
      EXPECT_EQ(r.error, "") << what;
      EXPECT_EQ(s.limits.max_players, c.players) << what;
    } else {
      EXPECT_NE(r.error, "") << what;
      EXPECT_EQ(s.limits.max_players, 150u) << what << ": a refused command line applies nothing";
    }
  }
  net::NetSettings s;
  EXPECT_TRUE(apply({"--help"}, s).help);
}

TEST(ServerArgs, ARoomHoldsTheNumberGivenAndTheNextJoinHearsItIsFull) {
  net::NetSettings settings = testkit::test_net_settings();
  ASSERT_EQ(apply({"--max-players", "2"}, settings).error, "");
  ServerFixture server(settings);
  WsClient host(server.port(), "/ws/host");
  host.send_text(R"({"type":"hello"})");
  const std::string code = parse(host.read_type("welcome", WAIT)).value("code", "");
  ASSERT_EQ(code.size(), 4u);
  // Holds every phone until the test ends, so Ann and Bob are still connected when Cy asks to
  // join. The pointers are needed because a WsClient cannot be copied or moved.
  std::vector<std::unique_ptr<WsClient>> phones;
  std::vector<Json> answers;
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    phones.push_back(std::make_unique<WsClient>(server.port(), "/ws/play"));
    phones.back()->send_text(Json{{"type", "join"}, {"code", code}, {"name", name}}.dump());
    Json answer;
    // Skips whatever else the server sends until the join is decided. If no verdict comes, `read`
    // returns none after WAIT and `answer` keeps the last other message, or stays null, so the
    // checks below fail.
    while (auto m = phones.back()->read(WAIT)) {
      answer = parse(m);
      const std::string type = answer.value("type", "");
      if (type == "joined" || type == "join_error") break;
    }
    answers.push_back(answer);
  }
  EXPECT_EQ(answers[0].value("type", ""), "joined");
  EXPECT_EQ(answers[1].value("type", ""), "joined");
  EXPECT_EQ(answers[2].value("type", ""), "join_error");
  EXPECT_EQ(answers[2].value("message", ""), GAME_FULL);
}

// The program itself: what it says to a person who asks, or mistypes.
TEST(ServerArgs, TheProgramExplainsItselfAndRefusesWhatItCannotRead) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "usage: ploverly-server [--max-players N]"},
      {"--max-players 0 2>&1", 2, "--max-players takes a whole number from 1 to 100000, not 0"},
      {"--players 5 2>&1", 2, "unknown option --players"},
  };
  for (const auto& c : cases) {
    // popen runs the line through a shell, which is what gives the `2>&1` in a case its meaning.
    // The `--help` case has no such redirection, so its text must come on standard output to be
    // seen.
    const std::string command = std::string(PLOVERLY_SERVER_BIN) + " " + c.args;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), out)) text += buf.data();
    // Reached only after the output has been read to its end. pclose returns a wait status, not
    // the exit code, hence WEXITSTATUS before comparing with 0 or 2.
    const int status = ::pclose(out);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ": " << text;
  }
}

}  // namespace
}  // namespace ploverly::server_args
