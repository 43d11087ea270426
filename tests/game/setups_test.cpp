/*
 * Covers named setups, which are copies of a room's settings kept in one JSON file, from saving
 * and loading through applying and deleting. Each test works on a real file in a temporary home
 * and watches three effects: the room's active_setup, the messages its fake host receives and the
 * game log. Lobby refreshes are merged over a short window, so tests advance the simulated clock
 * before counting them. Applying a stored setup runs through apply_settings, so its limits and its
 * way of failing hold here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/packs.h"
#include "server/core/gamelog.h"
#include "server/core/rooms.h"
#include "server/core/settings_keys.h"
#include "server/game/settings.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "tests/content/temp_home.h"
#include "tests/support/fake_connection.h"

using namespace ploverly;
using content::testkit::read_file;
using content::testkit::write_file;
using ploverly::testkit::FakeConnection;

namespace {

namespace fs = std::filesystem;

// Files keep keys sorted; rooms keep them in their own order. Compare content.
bool same(const Json& a, const Json& b) { return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump()); }

class SetupsTest : public content::testkit::TempHome {
 protected:
  // The log is reset before it is opened under this test's own root, so game_log_text sees only
  // lines from the current test. If it cannot be opened, the assertion keeps the test body from
  // running.
  void SetUp() override {
    TempHome::SetUp();
    ROOMS().clear();
    runtime::seed_rng(11);
    content::install_pack_db(Json::object());
    room = make_room(new_code());
    ROOMS().add(room);
    host = std::make_shared<FakeConnection>();
    room->host = host;
    reset_game_log_for_tests();
    ASSERT_TRUE(setup_game_log(root / "log"));
  }
  // Pending room tasks are cancelled first, and settle then lets the cancellation run while the
  // room still exists. The log lives under root, so it is reset before the base class tears that
  // directory down.
  void TearDown() override {
    runtime::cancel_and_clear(room->lobby_task);
    runtime::cancel_and_clear(room->trickle_task);
    sim.settle();
    reset_game_log_for_tests();
    ROOMS().clear();
    TempHome::TearDown();
  }

  // Flushing first matters: lines still held in memory would be missing from the file, and a check
  // that some text is absent would pass for the wrong reason.
  std::string game_log_text() {
    flush_game_log();
    return read_file(root / "log" / GAME_LOG_FILE);
  }
  // Lobbies the host has received once the coalescing window has passed.
  std::size_t lobbies_after_window() {
    // The count covers everything the host has received since the test began, not just this
    // window. One message after several calls therefore shows that their refreshes were merged.
    sim.advance(0.25);
    return host->count("lobby");
  }

  // Declared before the room and the host so that it is destroyed after them, as members are
  // destroyed in reverse order.
  runtime::SimLoop sim;
  RoomPtr room;
  std::shared_ptr<FakeConnection> host;
};

// The exact text is compared, which fixes the details: sorting by byte value, so "Alpha" comes
// before "zeta", accented letters written as they are, and no newline at the end.
TEST_F(SetupsTest, FileIsWrittenSortedWithTwoSpacesThroughATemporaryFile) {
  Json setups = {{"zeta", {{"b", 1}, {"a", {{"y", 2}, {"x", 3}}}}}, {"Alpha", {{"title", "Café"}}}};
  ASSERT_TRUE(save_setups(setups));
  const std::string text = read_file(setups_path());
  EXPECT_EQ(text,
            "{\n"
            "  \"Alpha\": {\n"
            "    \"title\": \"Café\"\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"a\": {\n"
            "      \"x\": 3,\n"
            "      \"y\": 2\n"
            "    },\n"
            "    \"b\": 1\n"
            "  }\n"
            "}");
  EXPECT_FALSE(fs::exists(content() / "setups.json.tmp"));
  // Loaded keys come back sorted while the original has "zeta" first, so the two are compared by
  // content and not by order.
  EXPECT_TRUE(same(load_setups(), setups));
  EXPECT_EQ(setup_names(), (std::vector<std::string>{"Alpha", "zeta"}));
}

// Reading never throws on a damaged file. A file that is not a JSON object gives no setups at all,
// while in a valid one only the entries that are not objects are lost.
TEST_F(SetupsTest, DamagedFilesReadAsFewerOrNoSetups) {
  struct {
    const char* what;
    const char* text;
    Json want;
  } cases[] = {
      {"not JSON", "{\"a\": {", Json::object()},
      {"empty", "", Json::object()},
      {"a list", "[1, 2]", Json::object()},
      {"entries that are not objects", R"({"ok": {"title": "x"}, "bad": 3, "worse": [1]})",
       Json{{"ok", {{"title", "x"}}}}},
  };
  EXPECT_EQ(load_setups(), Json::object()) << "no file";
  for (const auto& c : cases) {
    write_file(setups_path(), c.text);
    EXPECT_EQ(load_setups(), c.want) << c.what;
  }
}

TEST_F(SetupsTest, UnwritableFileIsReportedAndLeavesTheOldOne) {
  ASSERT_TRUE(save_setups(Json{{"old", Json::object()}}));
  // A directory cannot be opened as a file for writing, so the save fails before it gets as far as
  // replacing setups.json.
  fs::create_directories(content() / "setups.json.tmp");  // blocks the temporary file
  EXPECT_FALSE(save_setups(Json{{"new", Json::object()}}));
  EXPECT_EQ(setup_names(), (std::vector<std::string>{"old"}));
  EXPECT_NE(game_log_text().find("could not save setups: "), std::string::npos);

  // The host's save still names the setup, but the log does not claim it was saved.
  save_setup(*room, "new");
  // The active name is set whether or not the write worked, so it does not prove that the setup is
  // on disk.
  EXPECT_EQ(room->active_setup, "new");
  EXPECT_EQ(game_log_text().find("setup.saved"), std::string::npos);
}

TEST_F(SetupsTest, SaveStoresTrimmedNameAndMarksItActive) {
  room->settings["title"] = "Friday";
  save_setup(*room, "   Friday quiz   ");
  EXPECT_EQ(room->active_setup, "Friday quiz");
  const Json setups = load_setups();
  ASSERT_TRUE(setups.contains("Friday quiz"));
  // What is stored is the room's whole settings object, not just the values that differ from the
  // defaults.
  EXPECT_TRUE(same(setups["Friday quiz"], room->settings));
  // The event name is padded so that the room column lines up, which makes the number of spaces
  // part of what is matched.
  EXPECT_NE(game_log_text().find("setup.saved            room=" + room->code + " setup=\"Friday quiz\""),
            std::string::npos);

  // Names are cut to 40 characters instead of being refused, so the active name can differ from
  // the one the host typed.
  const std::string long_name(50, 'n');
  save_setup(*room, long_name);
  EXPECT_EQ(room->active_setup, std::string(40, 'n'));

  // A blank name saves nothing but the lobby is still refreshed.
  const auto before = setup_names();
  save_setup(*room, "   ");
  save_setup(*room, Json());
  EXPECT_EQ(setup_names(), before);
  // Four saves, two of them without a usable name, end in a single lobby message.
  EXPECT_EQ(lobbies_after_window(), 1u);
}

TEST_F(SetupsTest, TheReservedDefaultNameIsNeverStored) {
  // Stored under the reserved name, a setup could never be applied again:
  // applying that name always restores the defaults.
  room->settings["title"] = "Mine";
  // The added spaces show that the name is trimmed before it is compared with the reserved one.
  save_setup(*room, std::string("  ") + DEFAULT_SETUP + " ");
  EXPECT_FALSE(load_setups().contains(DEFAULT_SETUP));
  EXPECT_TRUE(setup_names().empty());
  EXPECT_FALSE(room->active_setup);
  EXPECT_EQ(game_log_text().find("setup.saved"), std::string::npos);
  EXPECT_EQ(lobbies_after_window(), 1u);
}

// The limit counts names, not saves. With s0 to s39 stored, a new name is refused and leaves no
// active setup, while saving "s7" replaces its entry and the total stays at 40.
TEST_F(SetupsTest, FortyFirstNameIsRefusedButExistingNamesAreOverwritten) {
  Json forty = Json::object();
  for (int i = 0; i < 40; ++i) forty["s" + std::to_string(i)] = Json{{"title", "old"}};
  ASSERT_TRUE(save_setups(forty));

  room->settings["title"] = "new";
  save_setup(*room, "one too many");
  EXPECT_FALSE(load_setups().contains("one too many"));
  EXPECT_FALSE(room->active_setup);

  save_setup(*room, "s7");
  const Json setups = load_setups();
  EXPECT_EQ(setups.size(), 40u);
  EXPECT_EQ(setups["s7"]["title"], "new");
  EXPECT_EQ(room->active_setup, "s7");
}

TEST_F(SetupsTest, ApplyingTheDefaultsRestoresEverythingAndTheStreams) {
  // count_guesswho is not among the defaults, so the equality check below passes only if the
  // settings are replaced as a whole. Merging the defaults over them would leave this key behind.
  apply_settings(*room, Json{{"title", "Mine"}, {"draw_secs", 200}, {"binary_secs", 30}, {"online_mode", true},
                             {"count_guesswho", 4}});
  room->active_setup = "Mine";
  // The streams must be on at this point, or finding them off afterwards would prove nothing.
  ASSERT_TRUE(room->stream_music);
  apply_setup(*room, DEFAULT_SETUP);
  EXPECT_EQ(room->settings, default_settings());
  EXPECT_EQ(room->settings["binary_secs"], 12.0);
  EXPECT_FALSE(room->active_setup);
  EXPECT_FALSE(room->stream_music);
  EXPECT_FALSE(room->stream_moments);
  EXPECT_FALSE(room->stream_gifs);
  ASSERT_EQ(host->count("settings_set"), 1u);
  EXPECT_EQ(host->last("settings_set")["settings"], default_settings());
  EXPECT_EQ(lobbies_after_window(), 1u);
}

TEST_F(SetupsTest, ApplyingAStoredSetupGoesThroughApplySettings) {
  // Written straight to the file, past any limits, as a hand-edited file would be. Applying it
  // must still bring 99 questions down to 50, raise draw_secs from 1 to 15 and drop the key that
  // is not a setting.
  ASSERT_TRUE(save_setups(Json{{"Online night",
                                {{"title", "Far away"}, {"online_mode", true}, {"num_questions", 99},
                                 {"host_pin", "000000"}, {"draw_secs", 1}}}}));
  apply_setup(*room, "Online night");
  EXPECT_EQ(room->settings["title"], "Far away");
  EXPECT_EQ(room->settings["num_questions"], 50) << "clamped like a live change";
  EXPECT_EQ(room->settings["draw_secs"], 15);
  EXPECT_FALSE(room->settings.contains("host_pin")) << "unknown keys stay out";
  EXPECT_TRUE(room->stream_music && room->stream_moments && room->stream_gifs);
  EXPECT_EQ(room->settings["reveal_to_phones"], true);
  EXPECT_EQ(room->active_setup, "Online night");
  EXPECT_EQ(host->count("settings_set"), 1u);
  EXPECT_NE(game_log_text().find("setup.applied          room=" + room->code + " setup=\"Online night\""),
            std::string::npos);

  // An unknown name changes nothing but still refreshes the lobby.
  const Json before = room->settings;
  apply_setup(*room, "nothing like it");
  EXPECT_EQ(room->settings, before);
  EXPECT_EQ(room->active_setup, "Online night");
  // Still the one message from the first apply: settings_set goes out only when a setup is really
  // applied.
  EXPECT_EQ(host->count("settings_set"), 1u);
  EXPECT_EQ(lobbies_after_window(), 1u);
}

// The error passes through apply_setup to the caller, and the room keeps the half that was already
// applied. The setup is not marked active and no settings_set is sent, so the refreshed lobby is
// the only message the host gets.
TEST_F(SetupsTest, SetupWithABadNumberFailsPartWayAndStillRefreshesTheLobby) {
  ASSERT_TRUE(save_setups(Json{{"broken", {{"title", "Half"}, {"question_time", "soon"}, {"bonus_lie", false}}}}));
  EXPECT_THROW(apply_setup(*room, "broken"), SettingsError);
  EXPECT_EQ(room->settings["title"], "Half");
  EXPECT_EQ(room->settings["bonus_lie"], true);
  EXPECT_FALSE(room->active_setup);
  EXPECT_EQ(host->count("settings_set"), 0u);
  EXPECT_EQ(lobbies_after_window(), 1u);
}

// Only deleting the active setup clears active_setup; removing "b" leaves "a" marked. Deleting an
// unknown name is harmless, and the three calls share one lobby refresh.
TEST_F(SetupsTest, DeleteRemovesTheSetupAndForgetsItWhenActive) {
  ASSERT_TRUE(save_setups(Json{{"a", Json::object()}, {"b", Json::object()}}));
  room->active_setup = "a";
  delete_setup(*room, "b");
  EXPECT_EQ(setup_names(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(room->active_setup, "a");
  delete_setup(*room, "a");
  EXPECT_TRUE(setup_names().empty());
  EXPECT_FALSE(room->active_setup);
  delete_setup(*room, "never there");
  EXPECT_EQ(lobbies_after_window(), 1u);
}

// The marker is a file in the content directory, so the answer outlasts the process.
TEST_F(SetupsTest, TourMarker) {
  EXPECT_FALSE(tour_done());
  mark_tour_done();
  EXPECT_TRUE(tour_done());
  EXPECT_EQ(read_file(content() / ".tour-done"), "shown\n");
}

}  // namespace
