// The quip file: what it replaces, what it refuses, and the notes it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "server/game/commentary.h"
#include "server/runtime/log.h"

namespace ploverly::testkit {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder and the built-in quips. The server logger is shared by
// the process, so a private sink is attached for the test and taken off again. Without that, one
// test's notes and pools would reach the next.
class QuipFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ploverly-quips-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The sink keeps a reference to `logged`, so it must be detached from the logger before the
    // fixture is destroyed.
    sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
    server_log()->sinks().push_back(sink);
    reset_quips_for_tests();
  }
  void TearDown() override {
    // Removal compares pointers, so other sinks on the logger stay in place.
    auto& sinks = server_log()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    reset_quips_for_tests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Binary mode keeps the bytes exactly as given, which the invalid UTF-8 case needs. The
  // temporary stream closes at the end of its statement, so the file is complete on return. An
  // existing file of that name is replaced.
  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string log() {
    server_log()->flush();
    return logged.str();
  }

  fs::path dir;
  std::ostringstream logged;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

TEST_F(QuipFile, NoFileKeepsEverythingBuiltInAndServesEmptyClientPools) {
  // `auto` makes a copy here, so the later comparison is against the pool as it was before
  // loading.
  const auto champions = caption_pool("CAP_CHAMPION");
  load_quips_from({dir / "quips.json", dir / "other" / "quips.json"});
  EXPECT_TRUE(QUIP_ERRORS().empty());
  EXPECT_EQ(caption_pool("CAP_CHAMPION"), champions);
  const Json q = quips_json();
  EXPECT_EQ(q, Json::parse(R"({"host": {"QUIPS_NAILED": [], "QUIPS_MIXED": [], "QUIPS_NONE": []},
    "player": {"PQ_RIGHT": [], "PQ_WRONG": [], "PQ_SLOW": [], "PQ_WIN": [], "PQ_LOSE": []}})"));
  EXPECT_EQ(log().find("Quip notes"), std::string::npos);
}

TEST_F(QuipFile, SectionsReplaceTheirPoolsAndBadLinesAreSkippedWithANote) {
  // Of the five CAP_CHAMPION entries two survive, with outer spaces trimmed. The unknown {x}
  // leaves a note, while the empty string and the 7 are dropped without one.
  auto file = write("quips.json", R"({
    "server": {
      "CAP_CHAMPION": ["  {n} rules.  ", "{x} is not a thing", "", 7, "{n} again."],
      "TIEBREAK_LINES": ["Roll!", "Dice time!", "Roll for {n}!"],
      "CAP_SPOON": "just one line"
    },
    "banter": {
      "everyone_wrong": ["Oof.", "Nobody. Nobody at all."],
      "streak": ["{n} has {c}. {secs}?"],
      "lead_change": []
    },
    "host": {"QUIPS_NAILED": ["Nailed it {anything}"], "QUIPS_NONE": null},
    "player": {"PQ_WIN": ["Winner!"]}
  })");
  const auto builtin_streak = banter_pools().at("streak");
  const auto builtin_lead = banter_pools().at("lead_change");
  const auto builtin_spoon = caption_pool("CAP_SPOON");
  load_quips_from({file});

  EXPECT_EQ(caption_pool("CAP_CHAMPION"), (std::vector<std::string>{"{n} rules.", "{n} again."}));
  EXPECT_EQ(tiebreak_lines(), (std::vector<std::string>{"Roll!", "Dice time!"}));
  // One draw could hit a loaded line even with built-in lines still mixed in, so the draw is
  // repeated.
  for (int i = 0; i < 20; ++i) {
    const std::string line = pick_tiebreak_line();
    EXPECT_TRUE(line == "Roll!" || line == "Dice time!") << line;
  }
  EXPECT_EQ(caption_pool("CAP_SPOON"), builtin_spoon);
  EXPECT_EQ(banter_pools().at("everyone_wrong"), (std::vector<std::string>{"Oof.", "Nobody. Nobody at all."}));
  EXPECT_EQ(banter_pools().at("streak"), builtin_streak);      // its only line was refused
  EXPECT_EQ(banter_pools().at("lead_change"), builtin_lead);   // an empty list changes nothing
  const Json q = quips_json();
  EXPECT_EQ(q["host"]["QUIPS_NAILED"], Json::parse(R"(["Nailed it {anything}"])"));  // no placeholder check
  EXPECT_EQ(q["host"]["QUIPS_NONE"], Json::array());
  EXPECT_EQ(q["player"]["PQ_WIN"], Json::parse(R"(["Winner!"])"));
  EXPECT_EQ(q["player"]["PQ_LOSE"], Json::array());

  // The comparison is order-sensitive, and the order is not that of the file: CAP_SPOON comes
  // before TIEBREAK_LINES although it is written after it. The empty lead_change list leaves no
  // note.
  const std::vector<std::string> notes{
      "CAP_CHAMPION: skipped a line using unknown placeholder(s) {x} — allowed here: {n}",
      "CAP_SPOON: expected a list, got str",
      "TIEBREAK_LINES: skipped a line using unknown placeholder(s) {n} — allowed here: none",
      "banter.streak: skipped a line using unknown placeholder(s) {secs} — allowed here: {c}, {n}",
      "QUIPS_NONE: expected a list, got NoneType",
  };
  EXPECT_EQ(QUIP_ERRORS(), notes);
  std::string joined;
  for (const auto& n : notes) joined += (joined.empty() ? "" : " | ") + n;
  EXPECT_NE(log().find("Quip notes: " + joined), std::string::npos) << log();
}

TEST_F(QuipFile, AFileThatCannotBeUsedLeavesOneNoteAndTheOtherFileIsNotTried) {
  struct {
    const char* what;
    const char* text;
    const char* reason;
  } cases[] = {
      {"not JSON", "{\"server\": {\"CAP_CHAMPION\": [\"x\"]", "not valid JSON"},
      {"a list at the top", "[\"{n} wins\"]", "top level should be an object"},
      {"not UTF-8", "{\"server\": {\"CAP_CHAMPION\": [\"\xff\xfe\"]}}", "not UTF-8"},
  };
  // A valid file that would change CAP_CHAMPION if it were read, so an unchanged pool shows that
  // loading stopped at the first file.
  auto fallback = write("fallback.json", R"({"server": {"CAP_CHAMPION": ["From the other file, {n}."]}})");
  const auto champions = caption_pool("CAP_CHAMPION");
  for (const auto& c : cases) {
    auto file = write("quips.json", c.text);
    load_quips_from({file, fallback});
    // A count of one in each pass also shows that a load replaces the earlier notes instead of
    // adding to them. The assertion guards the `front()` below, which needs a non-empty list.
    ASSERT_EQ(QUIP_ERRORS().size(), 1u) << c.what;
    const std::string& note = QUIP_ERRORS().front();
    EXPECT_EQ(note.rfind(file.string() + ": not usable (", 0), 0u) << note;
    EXPECT_NE(note.find(c.reason), std::string::npos) << note;
    EXPECT_NE(note.find(") — built-in quips kept"), std::string::npos) << note;
    EXPECT_EQ(caption_pool("CAP_CHAMPION"), champions) << c.what;
  }
  // The path exists under the expected file name but is a directory, so an existence check alone
  // would accept it.
  const fs::path folder = dir / "folder" / "quips.json";
  fs::create_directories(folder);
  load_quips_from({folder, fallback});
  ASSERT_EQ(QUIP_ERRORS().size(), 1u);
  EXPECT_NE(QUIP_ERRORS().front().find("(it is a folder, not a file)"), std::string::npos) << QUIP_ERRORS().front();
  // A section of the wrong shape is simply ignored.
  auto odd = write("quips.json", R"({"server": ["x"], "banter": null, "host": 3})");
  // The folder case just left a note, so an empty list here means this load cleared it.
  load_quips_from({odd});
  EXPECT_TRUE(QUIP_ERRORS().empty());
  EXPECT_EQ(caption_pool("CAP_CHAMPION"), champions);
}

}  // namespace
}  // namespace ploverly::testkit
