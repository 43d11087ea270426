/*
 * Writes through the game log into temporary folders and reads the files back to check line
 * layout, rotation and behaviour without a usable folder. The logger is global, so the fixture
 * resets it before and after each test, along with HOME and the content folder derived from it.
 * Log calls may leave text in a buffer, which is why tests flush before reading.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "content/contentdirs.h"
#include "server/core/gamelog.h"

using namespace ploverly;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

class GameLog : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("pl-gamelog-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    // The value is copied into a string before HOME is overwritten, because setenv may invalidate
    // the pointer that getenv returned. A null pointer becomes an empty string.
    const char* old = std::getenv("HOME");
    old_home_ = old ? old : "";
    ::setenv("HOME", home_.c_str(), 1);
    // Reset after HOME has changed, so that the content folder is worked out again and lands under
    // home_.
    content::reset_content_dir_for_tests();
    reset_game_log_for_tests();
  }
  void TearDown() override {
    reset_game_log_for_tests();
    ::setenv("HOME", old_home_.c_str(), 1);
    content::reset_content_dir_for_tests();
    fs::remove_all(home_);
  }
  fs::path home_;
  std::string old_home_;
};

}  // namespace

TEST_F(GameLog, LivesInTheContentFolderWithTheAgreedLineLayout) {
  ASSERT_TRUE(setup_game_log());
  // Set up once: a second call attaches nothing more.
  ASSERT_TRUE(setup_game_log());
  // With a second sink each line would be written twice.
  EXPECT_EQ(game_log()->sinks().size(), 1u);
  log_banner("2.4.1");
  log_banner("");
  game_info("room {}: {} went AWAY (quiet {:.0f}s)", "ABCD", "Ann", 12.4);
  game_warn("room {}: halting, still empty after {:.0f}s", "ABCD", 90.0);
  qnlog::event("room.created", {{"room", "ABCD"}, {"after_failed_resume", false}});
  qnlog::event("grace.cancelled", {{"room", "ABCD"}});
  qnlog::event("room.closed", {{"room", "ABCD"}, {"state", "lobby"}, {"players", 0}});
  flush_game_log();

  const fs::path file = content::CONTENT_DIR() / "ploverly.log";
  ASSERT_EQ(file.parent_path().parent_path(), home_);
  const auto lines = lines_of(slurp(file));
  // Two banners of two lines each, two plain messages and three events: 4 + 2 + 3 = 9.
  ASSERT_EQ(lines.size(), 9u);
  // The level is padded to the seven characters of WARNING, with two spaces on either side.
  const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (INFO   |WARNING)  (.*)$)");
  std::vector<std::string> messages;
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << line;
    messages.push_back(m[2]);
  }
  EXPECT_EQ(messages[0], std::string(62, '='));
  EXPECT_EQ(messages[1], "Ploverly 2.4.1 starting up");
  // An empty version is shown as a question mark.
  EXPECT_EQ(messages[3], "Ploverly ? starting up");
  EXPECT_EQ(messages[4], "room ABCD: Ann went AWAY (quiet 12s)");
  EXPECT_NE(lines[5].find("  WARNING  room ABCD: halting, still empty after 90s"), std::string::npos);
  // Event names are padded so that the fields start after 23 characters: "room.created" has 12 and
  // gets 11 spaces, "grace.cancelled" has 15 and gets 8.
  EXPECT_EQ(messages[6], "room.created           room=ABCD after_failed_resume=false");
  EXPECT_EQ(messages[7], "grace.cancelled        room=ABCD");
  EXPECT_EQ(messages[8], "room.closed            room=ABCD state=lobby players=0");
}

// The line break becomes a space, so a player name cannot produce a line that looks like a log
// entry of its own.
TEST_F(GameLog, ALineBreakInsideAValueDoesNotStartALine) {
  ASSERT_TRUE(setup_game_log());
  game_info("room {}: {} went AWAY", "ABCD", "Ann\n2024-01-01 00:00:00  WARNING  forged");
  flush_game_log();
  const auto lines = lines_of(slurp(content::CONTENT_DIR() / "ploverly.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Ann 2024-01-01"), std::string::npos);
}

TEST_F(GameLog, RotatesBySizeKeepingThreeOlderFiles) {
  const fs::path dir = home_ / "logs";
  ASSERT_TRUE(setup_game_log(dir));
  const std::string filler(9999, 'x');
  // About 10 kB a line: 2,000,000 bytes hold 199 of them.
  for (int i = 0; i < 1000; ++i) game_info("{} {}", i, filler);
  flush_game_log();
  for (const char* name : {"ploverly.log", "ploverly.log.1", "ploverly.log.2", "ploverly.log.3"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_LE(fs::file_size(dir / name), GAME_LOG_MAX_BYTES) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "ploverly.log.4"));
  // ".1" is the newest of the old files: it ends just before the current one starts.
  const auto current = lines_of(slurp(dir / "ploverly.log"));
  const auto newest_old = lines_of(slurp(dir / "ploverly.log.1"));
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(newest_old.empty());
  auto number = [](const std::string& line) {
    // Skips the nine characters of "INFO" and its five spaces. std::stoi then stops at the space
    // before the filler.
    return std::stoi(line.substr(line.find("INFO     ") + 9));
  };
  // Consecutive numbers across the two files show that no line is lost when the log rotates.
  EXPECT_EQ(number(newest_old.back()) + 1, number(current.front()));
  EXPECT_EQ(number(current.back()), 999);
}

TEST_F(GameLog, AFolderThatCannotBeMadeLeavesTheServerWithoutAFile) {
  // The temporary stream closes at the end of this statement, so the file exists before the set-up
  // tries to make a folder beneath it.
  std::ofstream(home_ / "blocker") << "a file, not a folder";
  // Starts as true, so the false checked below must come from setup_game_log.
  bool ok = true;
  EXPECT_NO_THROW(ok = setup_game_log(home_ / "blocker" / "sub"));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(game_log()->sinks().empty());
  // Logging without a file still never throws.
  EXPECT_NO_THROW(game_info("nobody hears {}", 1));
  EXPECT_NO_THROW(qnlog::event("room.closed", {{"room", "X"}}));
}
