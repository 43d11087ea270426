// Content folder location, layout, first-run set-up and themes.
#include <map>

#include "content/contentdirs.h"
#include "tests/content/temp_home.h"

namespace ploverly::content::testkit {
namespace {

// The map is captured by value, so the lookup stays valid after the caller's temporary is gone. A
// name not in the map gives nullopt, which differs from a variable set to an empty string.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

using ContentDirs = TempHome;

// The folders are real because the choice depends on the disk as well as on the variables: a
// PUBLIC that names nothing is passed over, and a drive root has to accept a new folder.
TEST_F(ContentDirs, LocationOnEachSystem) {
  const fs::path pub = root / "Users" / "Public";
  fs::create_directories(pub);
  const fs::path drive = root / "drive";
  fs::create_directories(drive);
  // Serves as a SystemDrive that is a regular file. No folder can be made beneath it, which forces
  // the fallback to USERPROFILE.
  write_file(root / "a-file", "x");
  const std::string profile = (root / "profile").string();

  // The first case sets PUBLIC to an existing folder with windows false, to show that the variable
  // is ignored there and HOME decides. The others run the Windows order: PUBLIC, then the drive
  // root, then the profile.
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool windows;
    fs::path expected;
  } cases[] = {
      {"elsewhere: home folder", {{"HOME", home.string()}, {"PUBLIC", pub.string()}}, false, home / "Ploverly"},
      {"windows: existing PUBLIC", {{"PUBLIC", pub.string()}, {"SystemDrive", drive.string()}}, true, pub / "Ploverly"},
      {"windows: PUBLIC missing on disk -> drive root",
       {{"PUBLIC", (root / "nope").string()}, {"SystemDrive", drive.string()}, {"USERPROFILE", profile}},
       true, drive / "Ploverly"},
      {"windows: no PUBLIC -> drive root", {{"SystemDrive", drive.string()}}, true, drive / "Ploverly"},
      {"windows: drive root cannot be made -> home",
       {{"SystemDrive", (root / "a-file").string()}, {"USERPROFILE", profile}}, true, fs::path(profile) / "Ploverly"},
  };
  for (const auto& c : cases) {
    // The lookup itself creates this folder, so it is cleared to keep one case from leaving it
    // behind for the next.
    fs::remove_all(drive / "Ploverly");
    EXPECT_EQ(user_content_dir(env_of(c.env), c.windows), c.expected) << c.what;
  }
  // The system-drive folder is created at once.
  EXPECT_EQ(user_content_dir(env_of({{"SystemDrive", drive.string()}}), true), drive / "Ploverly");
  EXPECT_TRUE(fs::is_directory(drive / "Ploverly"));
}

// The packs and animations paths hang off the same cached folder, so a change of HOME must not
// move them while the process runs.
TEST_F(ContentDirs, ContentDirFollowsHomeAndIsComputedOnce) {
  EXPECT_EQ(CONTENT_DIR(), content());
  EXPECT_EQ(CONTENT_PACKS(), content() / "packs");
  EXPECT_EQ(CONTENT_ANIM(), content() / "animations");
  ::setenv("HOME", (root / "other").c_str(), 1);
  EXPECT_EQ(CONTENT_DIR(), content()) << "fixed for the life of the process";
  // Forgets the cached folder, so the next call reads HOME again and gives other/Ploverly under
  // the test root.
  reset_content_dir_for_tests();
  EXPECT_EQ(CONTENT_DIR(), root / "other" / "Ploverly");
}

TEST_F(ContentDirs, EnsureFoldersMakesTheLayoutOnly) {
  EXPECT_EQ(ensure_folders(), content());
  for (const char* sub : {"packs", "music", "moments", "animations"}) EXPECT_TRUE(fs::is_directory(content() / sub)) << sub;
  // Walks the program's own table, so a moment added there is checked here without a change to the
  // test. Only the folder half of each pair matters; the key is unused.
  for (const auto& [folder, key] : MOMENT_FOLDERS) EXPECT_TRUE(fs::is_directory(content() / "moments" / folder));
  for (const auto& [folder, key] : ANIM_FOLDERS) EXPECT_TRUE(fs::is_directory(content() / "animations" / folder));
  // The race commentary is a sound that plays through the race, so it has a folder under moments
  // but none under animations.
  EXPECT_FALSE(fs::exists(content() / "animations" / "race-commentary"));
  EXPECT_FALSE(fs::exists(content() / "READ ME.txt")) << "writes no file";
  // A second call meets folders that already exist and must accept them, since set-up runs again
  // on later starts.
  EXPECT_NO_THROW(ensure_folders());
}

// A regular file sits where the content folder belongs, so creating the folders fails. This
// function lets the error out; ensure_content_dir meets the same obstacle and logs it instead.
TEST_F(ContentDirs, EnsureFoldersReportsFailure) {
  write_file(content(), "a file where the folder should be");
  EXPECT_THROW(ensure_folders(), fs::filesystem_error);
}

// Keys are paths relative to the content folder. The texts are compared byte for byte, so a change
// of wording in the program, down to a space or a line end, has to be repeated here. The doubled
// backslashes are single ones in the written file.
const std::map<std::string, std::string> EXPECTED_READMES = {
    {"READ ME.txt",
     "Ploverly content folder\n"
     "=======================\n"
     "\n"
     "Everything you add here is picked up automatically the next time you start the\n"
     "server (and refresh the big screen).\n"
     "\n"
     "  packs\\    - drop new question packs (.json files) here\n"
     "  music\\    - background party music (any subfolders are fine)\n"
     "  moments\\  - sound effects, one folder per game moment (see moments\\READ ME.txt)\n"
     "  animations\\ - GIFs/images, one folder per game moment\n"},
    {"animations/READ ME.txt",
     "GIFs / images, one folder per moment. Drop a GIF or image into a folder and it\n"
     "flashes up full-screen at that moment (at random, often but not every time):\n"
     "\n"
     "  question-reveal\\     - when a question's answer is revealed\n"
     "  round-result\\        - end of a mini-game round\n"
     "  race-start\\          - the horse race begins\n"
     "  hot-potato-start\\    - the Hot Potato round begins\n"
     "  hot-potato-explodes\\ - the bomb goes off\n"
     "  game-over\\           - the winners screen\n"
     "  player-joins\\        - a player joins the lobby\n"},
    {"music/READ ME.txt",
     "Drop your background music here (mp3, m4a, wav, ogg, flac...).\n"
     "Subfolders are fine - everything is loaded into the playlist automatically.\n"},
    {"packs/READ ME.txt",
     "Drop question packs (.json files) here. They load automatically the next time\n"
     "you start the server. Add-on packs you obtain go in this folder.\n"},
    {"moments/READ ME.txt",
     "Sound effects, one folder per moment. Drop audio into a folder and it plays\n"
     "automatically at that moment (picked at random, often but not every time):\n"
     "\n"
     "  question-reveal\\     - when a question's answer is revealed\n"
     "  round-result\\        - end of a mini-game round\n"
     "  race-start\\          - the horse race begins\n"
     "  race-commentary\\     - plays through the whole horse race\n"
     "  hot-potato-start\\    - the Hot Potato round begins\n"
     "  hot-potato-explodes\\ - the bomb goes off\n"
     "  game-over\\           - the winners screen\n"
     "  player-joins\\        - a player joins the lobby\n"},
};

TEST_F(ContentDirs, FirstRunWritesReadMesAndCopiesDefaultsKeepingTimes) {
  const fs::path defaults = bundle / "content_defaults";
  write_file(defaults / "moments" / "game-over" / "fanfare.wav", "RIFF-fanfare");
  write_file(defaults / "moments" / "player-joins" / "pop.wav", "RIFF-pop");
  // Thirty days back, so a copy stamped with the present time could not match it by accident.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(defaults / "moments" / "game-over" / "fanfare.wav", old_time);

  ensure_content_dir();
  for (const auto& [rel, text] : EXPECTED_READMES) EXPECT_EQ(read_file(content() / rel), text) << rel;
  const fs::path fanfare = content() / "moments" / "game-over" / "fanfare.wav";
  EXPECT_EQ(read_file(fanfare), "RIFF-fanfare");
  // An exact comparison: the copy must take over the source's modification time, not one close to
  // it.
  EXPECT_EQ(fs::last_write_time(fanfare), old_time);
  EXPECT_EQ(read_file(content() / "moments" / "player-joins" / "pop.wav"), "RIFF-pop");

  // A later run rewrites the READ ME files but restores no deleted default.
  write_file(content() / "READ ME.txt", "my notes");
  // The deleted sound is still in the bundle, so a second run that simply copied whatever is
  // missing would bring it back.
  fs::remove(fanfare);
  ensure_content_dir();
  EXPECT_EQ(read_file(content() / "READ ME.txt"), EXPECTED_READMES.at("READ ME.txt"));
  EXPECT_FALSE(fs::exists(fanfare));
}

// Covers two ways a link can lead a write elsewhere: the READ ME itself is a link to a file, or
// the folder that holds it is a link to another folder. In both, the target must keep its old
// text.
TEST_F(ContentDirs, ReadMesAreNeverWrittenThroughALink) {
  ensure_folders();
  write_file(root / "victim.txt", "keep me");
  fs::create_directories(root / "elsewhere");
  write_file(root / "elsewhere" / "READ ME.txt", "theirs");
  fs::create_symlink(root / "victim.txt", content() / "READ ME.txt");
  // The real folder has to go first, because a link cannot be created under a name that is taken.
  fs::remove_all(content() / "music");
  fs::create_directory_symlink(root / "elsewhere", content() / "music");
  ensure_content_dir();
  EXPECT_EQ(read_file(root / "victim.txt"), "keep me") << "the READ ME went through a planted link";
  EXPECT_EQ(read_file(root / "elsewhere" / "READ ME.txt"), "theirs") << "written through a linked folder";
  // The others are written as ever.
  EXPECT_EQ(read_file(content() / "packs" / "READ ME.txt"), EXPECTED_READMES.at("packs/READ ME.txt"));
}

TEST_F(ContentDirs, FirstRunNeverReplacesAnExistingFile) {
  // The READ ME files are written before the defaults are copied, so a shipped
  // default of the same name meets an existing destination.
  const fs::path defaults = bundle / "content_defaults";
  // Its text differs from the generated one, so the final content tells which of the two writers
  // won.
  write_file(defaults / "READ ME.txt", "shipped copy");
  // Neither extra nor deep belongs to the standard layout, so the copy has to make both folders
  // itself. It also shows that the clash over the READ ME does not keep other defaults from
  // arriving.
  write_file(defaults / "extra" / "deep" / "file.txt", "nested");
  ensure_content_dir();
  EXPECT_EQ(read_file(content() / "READ ME.txt"), EXPECTED_READMES.at("READ ME.txt"));
  EXPECT_EQ(read_file(content() / "extra" / "deep" / "file.txt"), "nested");
}

// Uses the real defaults from the source tree, where the other tests make up their own. A sound
// renamed or dropped there fails here.
TEST_F(ContentDirs, ShippedDefaultsAreTheSixSounds) {
  const fs::path src = PLOVERLY_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(src / "content_defaults"));
  fs::create_directories(bundle / "content_defaults");
  // Copied into the temporary bundle so that set-up finds them where it looks. As the target
  // folder already exists, the recursive copy puts the contents straight into it, without another
  // content_defaults level.
  fs::copy(src / "content_defaults", bundle / "content_defaults", fs::copy_options::recursive);
  ensure_content_dir();
  for (const char* rel : {"game-over/fanfare.wav", "hot-potato-explodes/boom.wav", "player-joins/pop.wav",
                          "question-reveal/reveal.wav", "race-start/whistle.wav", "round-result/nice.wav"})
    EXPECT_TRUE(fs::is_regular_file(content() / "moments" / rel)) << rel;
}

TEST_F(ContentDirs, SetupFailureIsLoggedNotThrown) {
  write_file(content(), "a file where the folder should be");
  // Has to exist before the call, so that the message is logged while the capture is active.
  LogCapture log;
  EXPECT_NO_THROW(ensure_content_dir());
  EXPECT_THAT(log.text(), ::testing::HasSubstr("Content folder setup skipped: "));
}

TEST_F(ContentDirs, ThemesFromTheStylesheet) {
  const fs::path css = bundle / "web" / "static" / "themes.css";
  // An empty optional means no file at all. In the second case neon comes first in the text and
  // again at the end, yet the result starts with midnight and holds neon once. In the third, the
  // capital letter, the empty name and the single quotes each rule a name out, leaving ok. In the
  // last, one invalid byte discards the whole sheet, even the well-formed x before it.
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::vector<std::string> expected;
  } cases[] = {
      {"no stylesheet", std::nullopt, {"midnight"}},
      {"themes in order of first appearance, midnight once and first",
       ":root[data-theme=\"neon\"] { } [data-theme=\"midnight\"] {} [data-theme=\"sun-set_2\"] .x {}"
       " [data-theme=\"neon\"] {}",
       {"midnight", "neon", "sun-set_2"}},
      {"only lower-case letters, digits, _ and -",
       "[data-theme=\"Bad\"] [data-theme=\"\"] [data-theme='single'] [data-theme=\"ok\"]", {"midnight", "ok"}},
      {"not UTF-8", std::string("[data-theme=\"x\"] \xff"), {"midnight"}},
  };
  for (const auto& c : cases) {
    // Clears the sheet left by the case before. Removing a file that is not there is no error, so
    // the first pass is fine too.
    fs::remove(css);
    if (c.text) write_file(css, *c.text);
    EXPECT_EQ(_installed_themes(), c.expected) << c.what;
  }
}

TEST_F(ContentDirs, RoomThemeFallsBackToMidnight) {
  write_file(bundle / "web" / "static" / "themes.css", "[data-theme=\"neon\"]{}");
  // Has to follow the write: room_theme answers from the themes loaded here, which are midnight
  // and neon.
  load_themes();
  EXPECT_EQ(room_theme(Json{{"theme", "neon"}}), "neon");
  EXPECT_EQ(room_theme(Json{{"theme", "retro"}}), "midnight");
  EXPECT_EQ(room_theme(Json{{"theme", ""}}), "midnight");
  // A missing key and the null below must both give the default instead of a JSON type error.
  EXPECT_EQ(room_theme(Json::object()), "midnight");
  EXPECT_EQ(room_theme(Json{{"theme", nullptr}}), "midnight");
}

}  // namespace
}  // namespace ploverly::content::testkit

namespace ploverly::content::testkit {
namespace {

// Only the last folder of the path is created. The bundle itself exists here, so packs can be made
// inside it, and the return value says whether the folder is there to use.
TEST_F(ContentDirs, ShippedPacksFolderIsCreatedAloneIfMissing) {
  EXPECT_TRUE(ensure_packs_folder());
  EXPECT_TRUE(fs::is_directory(bundle / "packs"));
  EXPECT_EQ(PACKS(), bundle / "packs");
  EXPECT_EQ(WEB(), bundle / "web");
  EXPECT_EQ(DEFAULTS_DIR(), bundle / "content_defaults");

  // Its parents are never made: an install folder that is gone gives no shipped packs.
  set_bundle_for_tests(root / "gone" / "app");
  // Both gone and gone/app are missing, so the call reports false and leaves the disk as it was.
  EXPECT_FALSE(ensure_packs_folder());
  EXPECT_FALSE(fs::exists(root / "gone"));
}

// Runs without the temporary home. An empty path takes away the bundle set by other tests, so the
// real lookup is what gets checked.
TEST(AppDirs, BundleIsTheSourceFolderInADevelopmentRun) {
  set_bundle_for_tests({});
  EXPECT_TRUE(fs::is_directory(BUNDLE() / "web" / "static")) << BUNDLE();
  EXPECT_EQ(APPDIR(), BUNDLE());
}

}  // namespace
}  // namespace ploverly::content::testkit
