// The season file: points, games, wins and head-to-head records across game
// nights, and what happens to a file that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/contentdirs.h"
#include "server/core/gamelog.h"
#include "server/game/review.h"
#include "server/game/season.h"
#include "server/runtime/clock.h"
#include "tests/content/temp_home.h"

namespace ploverly {
namespace {

namespace fs = std::filesystem;
using content::testkit::read_file;
using content::testkit::write_file;

// Rows stay in the order given. That order matters: the first row counts as the winner, whatever
// the scores say.
Json board(std::initializer_list<std::pair<const char*, int>> rows) {
  Json b = Json::array();
  for (const auto& [name, score] : rows) b.push_back({{"name", name}, {"score", score}});
  return b;
}

// Today as the server sees it: by the game's clock, which earlier tests in
// this process may have moved on in simulated time.
std::string today() {
  const auto now = static_cast<std::time_t>(runtime::wall());
  std::tm tm{};
  localtime_r(&now, &tm);
  // The date needs ten characters and a terminator, so 16 bytes leave room to spare.
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Gives each test a temporary home with a content folder for the season file and a game log of its
// own, which some tests read back.
class SeasonTest : public content::testkit::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(content::CONTENT_DIR());
    // The log is shared by the whole process, so what an earlier test set up is cleared before it
    // is pointed at this test's folder.
    reset_game_log_for_tests();
    ASSERT_TRUE(setup_game_log(root / "log"));
  }
  void TearDown() override {
    reset_game_log_for_tests();
    TempHome::TearDown();
  }
  Json file() { return Json::parse(read_file(season_path())); }
  std::string game_log_text() {
    // Lines may still be waiting to be written, so they are flushed before the file is read.
    flush_game_log();
    return read_file(root / "log" / GAME_LOG_FILE);
  }
};

TEST_F(SeasonTest, NamesAreTrimmedAndCaseFoldedAndTheLatestFormIsKept) {
  season_record(board({{"Sam", 500}, {"Ada", 200}}));
  // "sam " with its trailing space is the same player as "Sam": 500 + 100 makes 600 points. The
  // name shown becomes the latest one, trimmed, and the single win is from the first game.
  season_record(board({{"Ada", 900}, {"sam ", 100}}));
  const Json s = file();
  EXPECT_EQ(s["games_played"], 2);
  EXPECT_EQ(s["started"], today());
  ASSERT_EQ(s["players"].size(), 2u);
  EXPECT_EQ(s["players"]["sam"], (Json{{"name", "sam"}, {"points", 600}, {"games", 2}, {"wins", 1}}));
  EXPECT_EQ(s["players"]["ada"]["wins"], 1);
  // One-space indent, non-ASCII written as it is.
  season_record(board({{"Zoë", 1}}));
  const std::string text = read_file(season_path());
  EXPECT_NE(text.find("\n \"players\""), std::string::npos);
  EXPECT_NE(text.find("Zoë"), std::string::npos);
}

TEST_F(SeasonTest, ThreeMeetingsGiveTheLatestWinnerAStreakOfOne) {
  season_record(board({{"A", 10}, {"B", 10}}));  // equal scores: higher on the board wins
  season_record(board({{"A", 30}, {"B", 20}}));
  // A won twice and then B once, so the wins stand at 2 to 1 while the streak passes to B and
  // starts again at 1.
  season_record(board({{"B", 50}, {"A", 40}}));
  const Json rec = file()["h2h"]["a|b"];
  EXPECT_TRUE(rec["a"].is_null());
  EXPECT_EQ(rec["wins"], (Json{{"a", 2}, {"b", 1}}));
  EXPECT_EQ(rec["streak_holder"], "b");
  EXPECT_EQ(rec["streak"], 1);
  EXPECT_EQ(rec["names"]["a"], "A");
  EXPECT_EQ(rec["names"]["b"], "B");
  EXPECT_EQ(rec["last_winner"], "B");
  EXPECT_EQ(rec["last_loser"], "A");
  // What the game-over rivalry card makes of the stored record.
  const auto line = rivalry_from_season(season_load(), board({{"B", 50}, {"A", 40}}));
  ASSERT_TRUE(line);
  // B tops tonight's board and is named first, even though B is behind overall, 1 to 2.
  EXPECT_EQ((*line)["headline"], "B 1\u20132 A");

  season_record(board({{"B", 5}, {"A", 4}}));
  EXPECT_EQ(file()["h2h"]["a|b"]["streak"], 2);
  season_record(board({{"B", 5}, {"b ", 4}}));  // one name twice is one player, who meets nobody
  EXPECT_EQ(file()["h2h"].size(), 1u);
  season_record(board({{"A", 1}, {"C", 0}}));
  EXPECT_FALSE(rivalry_from_season(season_load(), board({{"A", 1}, {"C", 0}}))) << "one meeting is no rivalry";
  // Case is folded before the two names are put in order. By raw character codes "Z" would come
  // before "a" and the key would turn round.
  EXPECT_EQ(season_pair_key("Zed", "amy"), "amy|zed");
}

TEST_F(SeasonTest, ABigRoomCountsEveryPlayerButMeetingsOnlyAtTheTopOfTheBoard) {
  // A record from an earlier, small game must still be found and added to.
  season_record(board({{"P0", 5}, {"P1", 4}}));
  Json big = Json::array();
  // Ten players more than the limit on meetings. The checks on p59 below need a board of at least
  // 60 rows.
  const std::size_t n = SEASON_H2H_MAX + 10;
  // Scores drop by one for each place, so P59 has 1000 - 59 = 941 points.
  for (std::size_t i = 0; i < n; ++i) big.push_back({{"name", "P" + std::to_string(i)}, {"score", 1000 - i}});
  season_record(big);
  const Json s = file();
  ASSERT_EQ(s["players"].size(), n);
  EXPECT_EQ(s["players"]["p0"]["games"], 2);
  EXPECT_EQ(s["players"]["p0"]["wins"], 2);
  EXPECT_EQ(s["players"]["p59"]["games"], 1);
  EXPECT_EQ(s["players"]["p59"]["points"], 1000 - 59);
  // With m players each pair meets once, which makes m * (m - 1) / 2 records. The earlier P0 and
  // P1 meeting is one of these pairs, so it adds no extra record.
  EXPECT_EQ(s["h2h"].size(), SEASON_H2H_MAX * (SEASON_H2H_MAX - 1) / 2);
  EXPECT_EQ(s["h2h"]["p0|p1"]["wins"]["p0"], 2);
  EXPECT_EQ(s["h2h"]["p0|p1"]["streak"], 2);
  // Checks both sides of the limit: the last place that still gets a meeting with P0, and the
  // first place that does not.
  const std::string last_kept = "P" + std::to_string(SEASON_H2H_MAX - 1);
  EXPECT_TRUE(s["h2h"].contains(season_pair_key("P0", last_kept)));
  EXPECT_FALSE(s["h2h"].contains(season_pair_key("P0", "P" + std::to_string(SEASON_H2H_MAX))));
}

TEST_F(SeasonTest, StandingsGoByPointsThenWinsThenNameByCharacterCode) {
  season_record(board({{"amy", 100}, {"Zed", 100}}));
  season_record(board({{"Zed", 0}, {"amy", 0}}));
  season_record(board({{"Bo", 300}}));
  // Cy is listed above Di with fewer points and still takes the win. That puts Cy level with Zed
  // and amy on 100 points and one win each, so the name decides, and capitals sort before small
  // letters.
  season_record(board({{"Cy", 100}, {"Di", 200}}));
  std::string order;
  for (const auto& r : season_standings()) order += r["name"].get<std::string>() + " ";
  EXPECT_EQ(order, "Bo Di Cy Zed amy ");
  const Json summary = season_summary();
  EXPECT_EQ(summary["games_played"], 4);
  EXPECT_EQ(summary["standings"].size(), 5u);
}

TEST_F(SeasonTest, ResetStartsANewSeasonToday) {
  season_record(board({{"A", 1}}));
  EXPECT_EQ(season_reset(), (Json{{"ok", true}}));
  // The file is deleted, not emptied, and the summary below is then built without one.
  EXPECT_FALSE(fs::exists(season_path()));
  EXPECT_EQ(season_summary(), (Json{{"started", today()}, {"games_played", 0}, {"standings", Json::array()}}));
  EXPECT_EQ(season_reset(), (Json{{"ok", true}})) << "nothing to delete is not a failure";
}

TEST_F(SeasonTest, AnUnreadableFileIsKeptAsideNotOverwritten) {
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"one bad byte", "{\"players\": {\"sam\": {\"name\": \"Sam\", \"points\": 9000\x01"},
      {"not an object", "[1, 2]"},
      {"players not an object", "{\"players\": []}"},
  };
  for (const auto& c : cases) {
    // The folder is made afresh for each case, so a copy set aside by the case before is not
    // counted in the check for exactly one.
    fs::remove_all(content::CONTENT_DIR());
    fs::create_directories(content::CONTENT_DIR());
    write_file(season_path(), c.text);
    EXPECT_EQ(season_load()["players"], Json::object()) << c.what;
    EXPECT_EQ(read_file(season_path()), c.text) << c.what << ": reading changes nothing";

    // The unreadable file is moved aside only now, when there is something to save; loading it
    // above left it where it was.
    season_record(board({{"Ann", 5}}));
    EXPECT_EQ(file()["players"]["ann"]["points"], 5) << c.what;
    std::vector<fs::path> kept;
    // The part of the name after the prefix varies, so the folder is searched for files that start
    // with it.
    for (const auto& e : fs::directory_iterator(content::CONTENT_DIR()))
      if (e.path().filename().string().rfind("season.json.unreadable-", 0) == 0) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u) << c.what;
    EXPECT_EQ(read_file(kept[0]), c.text) << c.what;
    EXPECT_NE(game_log_text().find(kept[0].filename().string()), std::string::npos) << c.what << ": logged";
    EXPECT_FALSE(fs::exists(season_path().string() + ".tmp")) << c.what;
  }
}

TEST_F(SeasonTest, AFailedSaveIsLoggedAndLeavesTheOldSeason) {
  season_record(board({{"Ann", 5}}));
  const std::string before = read_file(season_path());
  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(season_path().string() + ".tmp");
  // The call returns normally although nothing could be saved; the log line is the only sign of
  // the failure checked here.
  season_record(board({{"Ann", 7}}));
  EXPECT_EQ(read_file(season_path()), before);
  EXPECT_NE(game_log_text().find("Couldn't save season"), std::string::npos);
}

TEST_F(SeasonTest, GamesInARowDoNotParseTheFileAgainButAnEditIsRead) {
  season_record(board({{"Ann", 5}, {"Bo", 3}}));
  // Taken after the first save, so any parse caused by the next two games would show as a higher
  // number. Ann's total is 5 + 7 + 2 = 14.
  const std::size_t parses = season_file_parses();
  season_record(board({{"Ann", 7}, {"Bo", 1}}));
  season_record(board({{"Bo", 9}, {"Ann", 2}}));
  EXPECT_EQ(season_file_parses(), parses) << "what it wrote last is what it knows";
  EXPECT_EQ(season_load()["players"]["ann"]["points"], 14);

  // Somebody edits the file by hand (another size, another time): read afresh.
  Json edited = season_load();
  edited["players"]["ann"]["points"] = 1000;
  {
    // The block closes the stream, so the whole text is written before the file's time is changed.
    std::ofstream out(season_path(), std::ios::binary | std::ios::trunc);
    out << edited.dump(1);
  }
  // Two seconds make the time differ even on a file system that keeps coarse times. The size
  // differs as well, since 14 became 1000.
  fs::last_write_time(season_path(), fs::last_write_time(season_path()) + std::chrono::seconds(2));
  EXPECT_EQ(season_load()["players"]["ann"]["points"], 1000);
  EXPECT_GT(season_file_parses(), parses);
}

}  // namespace
}  // namespace ploverly
