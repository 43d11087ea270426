// The version and the update check: the version order, reading the feed, and
// asking a real HTTPS feed (a local one with its own certificate, trusted
// only by these tests) with every way that can go wrong.
#include "panel/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/net/feed_server.h"
#include "tests/panel/panel_env.h"
#include "tests/panel/wire_client.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Parts = std::vector<unsigned long long>;

// Digits are gathered into runs and whatever stands between them is skipped, so prefixes, words
// and separators don't matter. Reading stops after the fourth run: "v2.0.0.7.9" gives 2, 0, 0, 7
// and the 9 is lost.
TEST(VersionOrder, ReadsTheFirstFourRunsOfDigits) {
  struct {
    const char* text;
    // Text without a digit reads as a single 0, not as an empty list. Leading zeros carry no
    // weight ("1.047" is 1, 47), and a run too long for 64 bits stays at the largest value instead
    // of wrapping round to a small one.
    Parts parts;
  } cases[] = {
      {"1.47.6", {1, 47, 6}},
      {"1.10.2", {1, 10, 2}},
      {"release 1.48 beta", {1, 48}},
      {"v2.0.0.7.9", {2, 0, 0, 7}},
      {"1.047", {1, 47}},
      {"beta", {0}},
      {"", {0}},
      {"99999999999999999999999.1", {18446744073709551615ull, 1}},
  };
  for (auto& c : cases) EXPECT_EQ(panel::parse_version(c.text), c.parts) << c.text;
}

TEST(VersionOrder, NewerOnlyWhenStrictlyGreater) {
  struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.47.10", "1.47.6", true},   // numbers, not text
      {"1.47.6", "1.47.10", false},
      {"1.47.0", "1.47", true},      // the shorter prefix is the smaller
      {"1.47", "1.47.0", false},
      {"2.0", "1.99.99", true},
      {"1.47.6", "1.47.6", false},   // equal is not newer
      {"release 1.48 beta", "1.47.6", true},
      {"nightly", "1.47.6", false},  // no digits reads as 0
      {"1.47.6.1", "1.47.6", true},
      {"1.47.6.0.9", "1.47.6.0", false},  // only four runs count
  };
  for (auto& c : cases) EXPECT_EQ(panel::is_newer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

// The body is handed over as text, so no server is needed here. The version is trimmed before use,
// a link is kept only with an http or https scheme in either letter case, and unknown keys such as
// "x" are ignored.
TEST(UpdateFeed, ReadsTheDocument) {
  struct {
    const char* body;
    // The two are separate: a feed that was read but offers 1.40 to a 1.47.6 program is ok with no
    // update available.
    bool ok, update_available;
    // An empty optional means the result carries no such value. In these rows an error is present
    // exactly when ok is false, and a refused link empties url alone without failing the whole
    // feed.
    std::optional<std::string> latest, url, notes, error;
    // Only a JSON true sets this. The text "yes" reads as false and is not an error.
    bool mandatory;
  } cases[] = {
      {R"({"version":" 1.48.0 ","url":"https://example.test/get","notes":"Faster","mandatory":true,"x":1})", true,
       true, "1.48.0", "https://example.test/get", "Faster", std::nullopt, true},
      {R"({"version":"1.47.6"})", true, false, "1.47.6", std::nullopt, std::nullopt, std::nullopt, false},
      {R"({"version":"1.40","mandatory":"yes"})", true, false, "1.40", std::nullopt, std::nullopt, std::nullopt, false},
      // A link the system's opener would run or show as a file is not kept.
      {R"({"version":"2.0","url":"file:///tmp/setup.sh"})", true, true, "2.0", std::nullopt, std::nullopt,
       std::nullopt, false},
      {R"({"version":"2.0","url":"HTTP://example.test/"})", true, true, "2.0", "HTTP://example.test/", std::nullopt,
       std::nullopt, false},
      {R"({"version":"   "})", false, false, std::nullopt, std::nullopt, std::nullopt,
       "Manifest had no version field.", false},
      {R"({"notes":"no version"})", false, false, std::nullopt, std::nullopt, std::nullopt,
       "Manifest had no version field.", false},
      {R"({"version":2})", false, false, std::nullopt, std::nullopt, std::nullopt, "Manifest had no version field.",
       false},
      {R"(["1.48"])", false, false, std::nullopt, std::nullopt, std::nullopt, "Manifest had no version field.", false},
      {"<html>", false, false, std::nullopt, std::nullopt, std::nullopt,
       "Couldn't check for updates: the feed's answer is not valid JSON.", false},
      {"{\"version\":\"1.\xff\"}", false, false, std::nullopt, std::nullopt, std::nullopt,
       "Couldn't check for updates: the feed's answer is not valid JSON.", false},
  };
  for (auto& c : cases) {
    // Every row is measured against 1.47.6, so 1.48.0 and 2.0 count as updates while 1.47.6 and
    // 1.40 don't.
    auto r = panel::read_feed(c.body, "1.47.6");
    EXPECT_EQ(r.ok, c.ok) << c.body;
    EXPECT_EQ(r.update_available, c.update_available) << c.body;
    // The running version comes back even when the body could not be read.
    EXPECT_EQ(r.current, "1.47.6");
    EXPECT_EQ(r.latest, c.latest) << c.body;
    EXPECT_EQ(r.url, c.url) << c.body;
    EXPECT_EQ(r.notes, c.notes) << c.body;
    EXPECT_EQ(r.error, c.error) << c.body;
    EXPECT_EQ(r.mandatory, c.mandatory) << c.body;
  }
}

// Unset and empty are different states: unset falls back to the built-in address, a value replaces
// it, and an empty value gives no address at all.
TEST(UpdateFeed, TheVariableChoosesTheFeedAndEmptySwitchesItOff) {
  ::unsetenv("PLOVERLY_UPDATE_URL");
  auto publisher = panel::update_feed_address();
  // Must stop the test on failure, because the next lines dereference the optional.
  ASSERT_TRUE(publisher);
  EXPECT_THAT(*publisher, StartsWith("https://"));
  EXPECT_THAT(*publisher, ::testing::EndsWith("/latest.json"));
  ::setenv("PLOVERLY_UPDATE_URL", "https://127.0.0.1:1/feed.json", 1);
  EXPECT_EQ(panel::update_feed_address(), "https://127.0.0.1:1/feed.json");
  ::setenv("PLOVERLY_UPDATE_URL", "", 1);
  EXPECT_EQ(panel::update_feed_address(), std::nullopt);

  // Having no address is answered with an ordinary result, so the caller needs no separate path
  // for a feed that is switched off.
  auto r = panel::check_for_update("1.47.6", panel::update_feed_address());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Update checking is not configured.");
  // Compares the whole object: absent values must appear as null under their own keys, and a
  // missing or an additional key fails the test too.
  EXPECT_EQ(r.to_json(), (Json{{"ok", false},
                               {"update_available", false},
                               {"current", "1.47.6"},
                               {"latest", nullptr},
                               {"url", nullptr},
                               {"notes", nullptr},
                               {"mandatory", false},
                               {"error", "Update checking is not configured."}}));
}

// Runs a local feed whose certificate is trusted for the length of one test. The trust is set
// outside the fixture object, so TearDown has to clear it or it would carry over into the next
// test.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override { panel::trust_certificates_for_tests(feed.certificate()); }
  void TearDown() override { panel::trust_certificates_for_tests({}); }
  // As a member it is built before SetUp runs, so its certificate is there to be trusted. Each
  // test gets its own server and so starts with no recorded requests.
  FeedServer feed{temp_root() / "feed"};
};

TEST_F(UpdateCheck, AsksTheFeedOverHttpsAndSaysWhoIsAsking) {
  feed.reply_json(R"({"version":"1.48.0","url":"https://example.test/dl","notes":"New rounds"})");
  auto r = panel::check_for_update("1.47.6", feed.url());
  EXPECT_TRUE(r.ok) << r.error.value_or("");
  EXPECT_TRUE(r.update_available);
  EXPECT_EQ(r.latest, "1.48.0");
  EXPECT_EQ(r.url, "https://example.test/dl");
  EXPECT_EQ(r.notes, "New rounds");
  EXPECT_EQ(r.error, std::nullopt);
  // Exactly one request per check, with no probe or retry before it. It also guards the indexing
  // below.
  ASSERT_EQ(feed.requests().size(), 1u);
  EXPECT_THAT(feed.requests()[0], StartsWith("GET /latest.json HTTP/1.1"));
  // The version given as the current one is what names the program to the server. The line ending
  // in the pattern makes sure nothing follows it.
  EXPECT_THAT(feed.requests()[0], HasSubstr("User-Agent: Ploverly/1.47.6\r\n"));

  feed.reply_json(R"({"version":"1.47.6"})");
  r = panel::check_for_update("1.47.6", feed.url());
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.update_available);
}

TEST_F(UpdateCheck, EveryFailureIsAResultInPlainWords) {
  // A port nobody listens on: what "no network" looks like from here.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system choose a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  // getsockname has filled in the chosen port in network byte order, hence ntohs. Closing the
  // socket afterwards leaves that port without a listener.
  const std::string closed = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/latest.json";
  ::close(probe);

  // The body is valid JSON without a version, so the expected message about status 404 shows that
  // the status is judged before the document.
  feed.reply({404, "{}", false});
  // The plain http row points at the port of the running feed, so its refusal comes from the
  // scheme and not from a server that can't be found.
  struct {
    std::string what, address, error;
  } cases[] = {
      {"nothing listening", closed, "Couldn't check for updates: the update server couldn't be reached."},
      {"no such host", "https://no-such-host.invalid/latest.json",
       "Couldn't check for updates: this computer doesn't seem to be online (the update server's name couldn't be "
       "looked up)."},
      {"not found", feed.url(), "Couldn't check for updates: the feed answered with status 404."},
      {"plain http", "http://127.0.0.1:" + std::to_string(feed.port()) + "/latest.json",
       "Couldn't check for updates: the feed's address must start with https://."},
  };
  for (auto& c : cases) {
    auto r = panel::check_for_update("1.47.6", c.address);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.update_available) << c.what;
    EXPECT_EQ(r.latest, std::nullopt) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

TEST_F(UpdateCheck, CertificatesAreChecked) {
  // A version this high would be an update if it were read, so only the certificate can make the
  // check fail.
  feed.reply_json(R"({"version":"9.0"})");
  panel::trust_certificates_for_tests({});  // the system's authorities never signed the test's certificate
  auto r = panel::check_for_update("1.47.6", feed.url());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't check for updates: the update server's security certificate couldn't be verified.");
  panel::trust_certificates_for_tests(feed.certificate());
  // The same server passes once its certificate is trusted, and the default certificate also
  // covers the name localhost.
  EXPECT_TRUE(panel::check_for_update("1.47.6", "https://localhost:" + std::to_string(feed.port()) + "/latest.json").ok);

  // Trusted, but made out to another name than the address asked.
  FeedServer elsewhere(temp_root() / "feed-elsewhere", "DNS:updates.example.test");
  elsewhere.reply_json(R"({"version":"9.0"})");
  // Trusting this certificate leaves the name as the only thing wrong with it. The user is told
  // the same sentence as for an unknown signer.
  panel::trust_certificates_for_tests(elsewhere.certificate());
  r = panel::check_for_update("1.47.6", elsewhere.url());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't check for updates: the update server's security certificate couldn't be verified.");
}

TEST_F(UpdateCheck, ASilentServerIsGivenUpOnAtTheTimeLimit) {
  // The last field makes the server hold back its answer; the 404 reply above passes false there
  // and is answered.
  feed.reply({200, "", true});
  // The third argument replaces the default time limit, so the test needn't wait that out.
  auto r = panel::check_for_update("1.47.6", feed.url(), 0.3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't check for updates: the update server didn't answer in time.");
}

TEST_F(UpdateCheck, AHugeAnswerIsNotReadWhole) {
  // 2 << 20 is 2,097,152, so the notes alone are 2 MiB. The document is otherwise well formed and
  // newer, which leaves its size as the only reason to refuse it.
  feed.reply_json("{\"version\":\"2.0\",\"notes\":\"" + std::string(2 << 20, 'x') + "\"}");
  auto r = panel::check_for_update("1.47.6", feed.url());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't check for updates: the feed's answer is far too big to be a feed.");
}

}  // namespace
}  // namespace ploverly::testkit
