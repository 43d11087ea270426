/*
 * Checks how a room's settings change: apply_settings converts and limits values from a JSON
 * payload, and rsecs limits stored durations again when they are read. The fixture installs two
 * themes and two question packs in a temporary home first, because theme and override values are
 * checked against what is installed. Table tests make a new room for each row, so a result never
 * depends on the row before it. The remaining tests send several payloads to one room where the
 * point is what an earlier payload leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/packs.h"
#include "server/core/lobby.h"
#include "server/core/rooms.h"
#include "server/core/settings_keys.h"
#include "server/game/settings.h"
#include "server/runtime/random.h"
#include "tests/content/temp_home.h"

using namespace ploverly;

namespace {

class SettingsTest : public content::testkit::TempHome {
 protected:
  // The base must run first, since the paths written to belong to its temporary home. Each file is
  // written before the call that loads it: themes.css before load_themes, the pack files before
  // reload_packs.
  void SetUp() override {
    TempHome::SetUp();
    ROOMS().clear();
    runtime::seed_rng(3);
    // The two theme names appear only inside the selectors. They make "sunrise" a valid choice in
    // the conversion table, while "neon" falls back to "midnight".
    content::testkit::write_file(bundle / "web" / "static" / "themes.css",
                                 "[data-theme=\"midnight\"] {}\n[data-theme=\"sunrise\"] {}\n");
    content::load_themes();
    using content::testkit::write_file;
    write_file(content() / "packs" / "alpha.json", R"({
      "id": "alpha", "name": "Alpha",
      "categories": [{"id": "space", "name": "Space"}, {"id": "maths", "name": "Maths"}],
      "questions": [{"category": "space", "text": "q", "options": ["a", "b"], "answer": 0}]})");
    write_file(content() / "packs" / "beta.json", R"({
      "id": "beta", "name": "Beta",
      "categories": [{"id": "sport", "name": "Sport"}],
      "questions": [{"category": "sport", "text": "q", "options": ["a", "b"], "answer": 0}]})");
    content::reload_packs();
    room = make_room("ABCD");
  }
  // Packs and themes are loaded state outside this object, so both are replaced here. The themes
  // are loaded again only after the base teardown, when the test's stylesheet should no longer be
  // the one in use.
  void TearDown() override {
    content::install_pack_db(Json::object());
    TempHome::TearDown();
    content::load_themes();
  }
  RoomPtr room;
};

TEST_F(SettingsTest, ConversionsAndClampsPerKey) {
  // Numbers are limited and lose their fraction towards zero, so 75 questions become 50 and -7.9
  // becomes 0. Flags follow truthiness: any text that is not empty counts as true, and so does a
  // list holding 0. A title is trimmed, then cut to 32 characters, and a blank one falls back to
  // the default.
  struct {
    const char* key;
    Json given;
    Json want;
  } cases[] = {
      {"num_questions", 75, 50},
      {"num_questions", -3, 0},
      {"num_questions", "12", 12},
      {"num_questions", 7.9, 7},
      {"num_questions", -7.9, -0},
      {"question_time", 2, 5},
      {"question_time", 600, 600},
      {"reveal_time", 1, 2},
      {"reveal_time", 400, 400},
      {"fillin_prompts", 9, 5},
      {"fillin_prompts", 0, 1},
      {"team_count", 9, 4},
      {"team_count", "1", 2},
      {"team_count", "lots", 2},  // skipped: keeps the default
      {"answer_lock_seconds", 30, 10},
      {"answer_lock_seconds", [] { return Json::array(); }(), 3},  // skipped
      {"music_clip_seconds", 0, 1},
      {"music_clip_seconds", 99, 15},
      {"count_wager", 12, 9},
      {"count_music", -1, 0},
      {"count_reveal", "x", 1},  // skipped
      {"count_binary", 25, 25},  // not clamped here
      {"count_binary", "", 0},
      {"count_binary", nullptr, 0},
      {"count_oddone", 0, 0},
      {"count_wipeout", "4", 4},
      {"draw_secs", 1000, 300},
      {"draw_secs", "20.5", 20.5},
      {"guesswho_clue_secs", "abc", 6},  // skipped
      {"binary_secs", 1, 5},
      {"allow_adult", "false", true},  // text is true whatever it says
      {"allow_adult", 0, false},
      {"shuffle_answers", "", false},
      {"team_mode", Json::array({0}), true},
      {"season_enabled", nullptr, false},
      {"away_policy", "Strict", "par"},
      {"away_policy", "excused", "excused"},
      {"hold_for_drops", "long", "long"},
      {"hold_for_drops", "forever", "normal"},
      {"theme", "sunrise", "sunrise"},
      {"theme", "neon", "midnight"},
      {"title", "   ", "Ploverly"},
      {"title", "  Quiz Night at the Crown and Anchor pub  ", "Quiz Night at the Crown and Anch"},
      {"title", 42, "42"},
      {"round_intros", false, true},  // no message changes it
      {"unknown_key", 1, nullptr},
  };
  for (const auto& c : cases) {
    // Starting from the defaults is what gives the skipped rows their meaning: team_count "lots"
    // must show the default 2, not the 2 that an earlier row stored.
    auto r = make_room("TEST");
    apply_settings(*r, Json{{c.key, c.given}});
    // A key that is not there reads as null, which is what the unknown_key row expects. Checking
    // contains first also keeps the lookup from adding the key.
    const Json got = r->settings.contains(c.key) ? r->settings[c.key] : Json();
    EXPECT_EQ(got, c.want) << c.key << " given " << c.given.dump();
  }
}

// These three keys are missing from the defaults, so code reading them must cope with their
// absence. Once given they follow the usual rules: 0 is stored as false and a count of 15 is
// limited to 9.
TEST_F(SettingsTest, OptionalKeysAppearOnlyWhenGiven) {
  apply_settings(*room, Json::object());
  EXPECT_FALSE(room->settings.contains("bonus_guesswho"));
  EXPECT_FALSE(room->settings.contains("count_guesswho"));
  EXPECT_FALSE(room->settings.contains("banter"));
  EXPECT_EQ(room->settings, default_settings()) << "an empty payload changes nothing";
  apply_settings(*room, Json{{"bonus_guesswho", 0}, {"count_guesswho", 15}, {"banter", "lively"}});
  EXPECT_EQ(room->settings["bonus_guesswho"], false);
  EXPECT_EQ(room->settings["count_guesswho"], 9);
  EXPECT_EQ(room->settings["banter"], "lively");
  apply_settings(*room, Json{{"banter", "LIVELY"}});
  EXPECT_EQ(room->settings["banter"], "lively");
}

// Not every key skips unreadable input. These throw, even though count_reveal with the same "x"
// simply keeps its default, and there is no rollback of what was applied before the throw.
TEST_F(SettingsTest, BadWholeNumberStopsPartWayAndKeepsEarlierChanges) {
  struct {
    const char* key;
    Json bad;
  } cases[] = {{"num_questions", "twelve"}, {"question_time", "soon"}, {"reveal_time", Json::object()},
               {"fillin_prompts", "2.5"},   {"count_binary", "three"}, {"count_guesswho", "x"}};
  for (const auto& c : cases) {
    auto r = make_room("FAIL");
    // The bad value stands between two valid changes, so one room shows both sides of the stop:
    // the title has changed and bonus_lie has not.
    Json s = {{"title", "Changed"}, {c.key, c.bad}, {"bonus_lie", false}};
    try {
      apply_settings(*r, s);
      // Reached only if apply_settings returns normally. The failure is not fatal, so the
      // remaining keys are still tried.
      ADD_FAILURE() << c.key << " did not fail";
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.key, c.key);
    }
    EXPECT_EQ(r->settings["title"], "Changed") << c.key;
    EXPECT_EQ(r->settings["bonus_lie"], true) << "keys after " << c.key << " keep their old values";
  }
}

// The mode is more than a stored value: it also sets three stream flags on the room itself and
// forces reveal_to_phones on.
TEST_F(SettingsTest, OnlineModeSwitchesTheStreamsAndPhoneReveal) {
  apply_settings(*room, Json{{"online_mode", false}});
  EXPECT_FALSE(room->stream_music);
  apply_settings(*room, Json{{"online_mode", true}, {"reveal_to_phones", false}});
  EXPECT_TRUE(room->stream_music);
  EXPECT_TRUE(room->stream_moments);
  EXPECT_TRUE(room->stream_gifs);
  EXPECT_EQ(room->settings["reveal_to_phones"], true) << "online mode wins over the same payload";
}

TEST_F(SettingsTest, TeamNamesKeepFourTrimmedAndCut) {
  // Five entries go in and the first four come out as text: spaces trimmed, null turned into an
  // empty name, 7 into "7". The list keeps its positions, so an empty name still holds its team's
  // place.
  apply_settings(*room, Json{{"team_names", {" Owls ", nullptr, 7, "x", "fifth"}}});
  EXPECT_EQ(room->settings["team_names"], (Json{"Owls", "", "7", "x"}));
  apply_settings(*room, Json{{"team_names", "not a list"}});
  EXPECT_EQ(room->settings["team_names"].size(), 4u);
}

// Unknown ids are dropped silently instead of failing the payload. Which categories survive
// depends on the packs chosen: "sport" is installed with beta, but goes while only alpha is
// selected.
TEST_F(SettingsTest, OverridePacksAndCategoriesKeepOnlyWhatExists) {
  apply_settings(*room, Json{{"override_enabled", true},
                             {"override_packs", {"alpha", "missing"}},
                             {"override_categories", {"space", "sport", "nothing"}}});
  EXPECT_EQ(room->settings["override_packs"], (Json{"alpha"}));
  EXPECT_EQ(room->settings["override_categories"], (Json{"space"})) << "only categories of the kept pack";

  // No override packs: any installed category goes.
  apply_settings(*room, Json{{"override_packs", Json::array()}, {"override_categories", {"sport", "maths", "x"}}});
  EXPECT_EQ(room->settings["override_categories"], (Json{"sport", "maths"}));

  // Categories are checked against the packs as they now stand in the room.
  apply_settings(*room, Json{{"override_packs", {"beta"}}});
  // This payload names no packs, so the beta stored by the previous call decides, and alpha's
  // "space" is dropped.
  apply_settings(*room, Json{{"override_categories", {"space", "sport"}}});
  EXPECT_EQ(room->settings["override_categories"], (Json{"sport"}));

  const Json lobby = lobby_for_host(*room);
  EXPECT_EQ(lobby["selected_packs"], (Json{"beta"}));
  // Still true from the first payload, since keys a payload leaves out are not touched.
  EXPECT_EQ(lobby["override_enabled"], true);
}

// Settings can be written without passing through apply_settings, as this test does, so rsecs
// applies the range itself. A stored 1000 reads as 300, the text "30" as 30, and a missing or
// unreadable value gets a fallback.
TEST_F(SettingsTest, RsecsReadsInsideTheRangeWhateverIsStored) {
  struct {
    const char* key;
    Json stored;  // null: key removed
    double want;
  } cases[] = {
      {"lie_pick_secs", 1, 5},          {"draw_secs", 1000, 300}, {"binary_secs", 12.5, 12.5},
      {"reveal_secs", "30", 30},        {"number_secs", "soon", 30}, {"oddone_secs", nullptr, 15},
      {"guesswho_clue_secs", 6, 6},
  };
  for (const auto& c : cases) {
    auto r = make_room("RSEC");
    // Null in the table stands for an absent key, so the key is erased instead of being stored as
    // null.
    if (c.stored.is_null())
      r->settings.erase(c.key);
    else
      r->settings[c.key] = c.stored;
    EXPECT_DOUBLE_EQ(rsecs(*r, c.key), c.want) << c.key;
  }
  // rsecs accepts only the durations it knows; another key throws instead of yielding a made-up
  // number.
  EXPECT_THROW(rsecs(*room, "question_time"), std::out_of_range);
}

}  // namespace
