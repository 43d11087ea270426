// "/quips" over a real socket: the pages' quip pools, read from the quip
// file when the server application is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/contentdirs.h"
#include "server/game/commentary.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
namespace fs = std::filesystem;
using testkit::http_get;
using testkit::ServerFixture;

// Holds no server of its own: each test first puts the quip file into the state it wants, then
// creates a server that reads it.
class QuipsRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::test_home();
    quip_file = content::CONTENT_DIR() / "quips.json";
    // With an error_code a failed removal does not throw, and a file that is not there is no error
    // at all.
    std::error_code ec;
    fs::remove(quip_file, ec);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(quip_file, ec);
    reset_quips_for_tests();
  }
  fs::path quip_file;
};

TEST_F(QuipsRoute, WithoutAQuipFileEveryPoolIsThereAndEmpty) {
  ServerFixture server;
  auto r = http_get(server.port(), "/quips");
  ASSERT_EQ(r.status, 200);
  // rfind with position 0 tests only the start, so a charset after the type is accepted.
  EXPECT_EQ(r.header("content-type").rfind("application/json", 0), 0u) << r.header("content-type");
  EXPECT_EQ(r.header("cache-control"), "no-store, no-cache, must-revalidate, max-age=0");
  EXPECT_EQ(Json::parse(r.body), Json::parse(R"({
    "host": {"QUIPS_NAILED": [], "QUIPS_MIXED": [], "QUIPS_NONE": []},
    "player": {"PQ_RIGHT": [], "PQ_WRONG": [], "PQ_SLOW": [], "PQ_WIN": [], "PQ_LOSE": []}})"));
}

TEST_F(QuipsRoute, TheContentFoldersQuipFileFillsThePagesPools) {
  fs::create_directories(quip_file.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the server starts.
  std::ofstream(quip_file, std::ios::binary)
      << R"({"host": {"QUIPS_MIXED": ["Some of you knew. ", 4]}, "player": {"PQ_SLOW": ["Tick tock, {name}."]}})";
  ServerFixture server;
  auto body = Json::parse(http_get(server.port(), "/quips").body);
  // The trailing space is trimmed and the number 4, not being text, is dropped.
  EXPECT_EQ(body["host"]["QUIPS_MIXED"], Json::parse(R"(["Some of you knew."])"));
  EXPECT_EQ(body["host"]["QUIPS_NAILED"], Json::array());
  EXPECT_EQ(body["player"]["PQ_SLOW"], Json::parse(R"(["Tick tock, {name}."])"));
  // The file names one player pool, yet all five must be present.
  EXPECT_EQ(body["player"].size(), 5u);
}

}  // namespace
}  // namespace ploverly
