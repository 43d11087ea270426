// The media listings, the /media file check and opening the content folder.
#include <gmock/gmock.h>

#include <unistd.h>

#include <sys/stat.h>

#include "content/listings.h"
#include "tests/content/temp_home.h"

namespace ploverly::content::testkit {
namespace {

using ::testing::ElementsAre;

// Each test starts with the standard folders in place and no media in them, so a listing holds
// just what the test wrote.
class Listings : public TempHome {
 protected:
  void SetUp() override {
    // The base must run first: it prepares the temporary home that ensure_folders then fills.
    TempHome::SetUp();
    ensure_folders();
  }
  fs::path moments(const char* folder) const { return content() / "moments" / folder; }
};

// Keeps the order of the listing, so comparing the result also checks the sorting.
std::vector<std::string> urls(const Json& listing) {
  std::vector<std::string> out;
  for (const auto& e : listing) out.push_back(e["url"].get<std::string>());
  return out;
}

// Folder order comes from the moment table and only then from names, so game-start precedes
// hot-potato-explodes. Within a folder alarm.mp3 comes before Boom.WAV, where a plain byte
// comparison would put the capital first. The text file, the picture and the sound one level
// deeper are left out.
TEST_F(Listings, SoundsInMomentOrderThenByNameIgnoringCase) {
  write_file(moments("hot-potato-explodes") / "Boom.WAV", "x");
  write_file(moments("hot-potato-explodes") / "alarm.mp3", "x");
  write_file(moments("hot-potato-explodes") / "notes.txt", "x");
  write_file(moments("hot-potato-explodes") / "pic.avif", "x");
  write_file(moments("hot-potato-explodes") / "deeper" / "hidden.mp3", "x");
  write_file(moments("game-start") / "a b.mp3", "x");
  // A folder whose name ends like a sound file must not be listed as one.
  fs::create_directories(moments("round-result") / "dir.mp3");
  fs::remove_all(moments("player-joins"));  // a missing moment folder is skipped

  const Json sounds = soundboard_listing();
  EXPECT_THAT(urls(sounds), ElementsAre("/media/moments/game-start/a b.mp3",
                                        "/media/moments/hot-potato-explodes/alarm.mp3",
                                        "/media/moments/hot-potato-explodes/Boom.WAV"));
  // The name loses its extension, while id and url keep the file name exactly, capitals included.
  // The moment key is not the folder name, so it has to come from the table.
  EXPECT_EQ(sounds[2], Json({{"moment", "potatoboom"},
                             {"folder", "hot-potato-explodes"},
                             {"name", "Boom"},
                             {"id", "srv:hot-potato-explodes:Boom.WAV"},
                             {"url", "/media/moments/hot-potato-explodes/Boom.WAV"}}));
}

// The extension test ignores case, so party.GIF counts, and the sound in the same folder does not.
TEST_F(Listings, AnimationsTakePicturesOnly) {
  const fs::path anim = content() / "animations";
  write_file(anim / "game-over" / "party.GIF", "x");
  write_file(anim / "game-over" / "still.avif", "x");
  write_file(anim / "game-over" / "sound.mp3", "x");
  write_file(anim / "player-joins" / "wave.webp", "x");
  // "race-commentary" is no animation folder, even if someone makes it.
  write_file(anim / "race-commentary" / "no.gif", "x");
  const Json a = animations_listing();
  EXPECT_THAT(urls(a), ElementsAre("/media/animations/game-over/party.GIF", "/media/animations/game-over/still.avif",
                                   "/media/animations/player-joins/wave.webp"));
  EXPECT_EQ(a[0]["moment"], "gameover");
  EXPECT_EQ(a[0]["id"], "srv:game-over:party.GIF");
}

// Sorting uses the whole path below music and ignores case: alpha.flac, party/deep, party/one.mp3,
// Zed.ogg. Files and folders are therefore mixed, with Zed last despite its capital.
TEST_F(Listings, MusicAtAnyDepthByPath) {
  const fs::path music = content() / "music";
  write_file(music / "party" / "one.mp3", "x");
  write_file(music / "Zed.ogg", "x");
  write_file(music / "alpha.flac", "x");
  write_file(music / "party" / "deep" / "x.y.opus", "x");
  write_file(music / "cover.jpg", "x");
  const Json m = music_listing();
  EXPECT_THAT(urls(m), ElementsAre("/media/music/alpha.flac", "/media/music/party/deep/x.y.opus",
                                   "/media/music/party/one.mp3", "/media/music/Zed.ogg"));
  // Only the last extension is cut off, so x.y.opus becomes x.y.
  EXPECT_EQ(m[1], Json({{"name", "x.y"}, {"url", "/media/music/party/deep/x.y.opus"}}));
  // A missing music folder gives an empty array, not an error or null.
  fs::remove_all(music);
  EXPECT_EQ(music_listing(), Json::array());
}

// Sends each listed address through the same steps as a real request. An unescaped "#" or "?"
// would cut the path short, and a bare "%" would fail to decode or turn into another character.
TEST_F(Listings, ListedAddressesFetchTheirFileWhateverItsName) {
  for (const char* name : {"100%.mp3", "Track #1.mp3", "Why?.mp3", "a b.mp3"}) {
    write_file(content() / "music" / name, "x");
    write_file(moments("game-over") / name, "x");
  }
  const Json listings = Json::array({music_listing(), soundboard_listing()});
  std::size_t seen = 0;
  for (const auto& listing : listings)
    for (const auto& e : listing) {
      // What the media route does with the address a page fetches: the path
      // ends at "?" or "#", then its escapes are decoded.
      std::string url = e["url"].get<std::string>();
      const std::string path = url.substr(0, url.find_first_of("?#"));
      // Drops the seven characters of "/media/", leaving the path relative to the content folder
      // that media_file expects.
      auto rel = percent_decode(std::string_view(path).substr(7));
      // Must stop the test on failure, as the next line dereferences the result.
      ASSERT_TRUE(rel) << url;
      EXPECT_TRUE(media_file(*rel)) << url << " is listed but cannot be fetched";
      ++seen;
    }
  // Four names in two folders make eight. Without this count, empty listings would pass because
  // the loops never ran.
  EXPECT_GE(seen, 8u);
  // The raw-space form stays; only "%", "#" and "?" are escaped.
  EXPECT_THAT(urls(music_listing()), ElementsAre("/media/music/100%25.mp3", "/media/music/a b.mp3",
                                                 "/media/music/Track %231.mp3", "/media/music/Why%3F.mp3"));
}

// The link and its target are two entries. Listing the resolved path instead would show song twice
// and lose alias.
TEST_F(Listings, MusicLinkInsideKeepsItsOwnName) {
  write_file(content() / "music" / "song.mp3", "song");
  fs::create_symlink(content() / "music" / "song.mp3", content() / "music" / "alias.mp3");
  EXPECT_EQ(music_listing(), Json::array({Json{{"name", "alias"}, {"url", "/media/music/alias.mp3"}},
                                           Json{{"name", "song"}, {"url", "/media/music/song.mp3"}}}));
}

// One link points to a file and the other to a folder. Following the second would also reach
// outside.mp3, this time by way of a folder.
TEST_F(Listings, LinksLeadingOutAreNotListed) {
  write_file(root / "outside.mp3", "secret");
  fs::create_symlink(root / "outside.mp3", content() / "music" / "link.mp3");
  fs::create_symlink(root, content() / "music" / "linked-dir");
  EXPECT_EQ(music_listing(), Json::array());
}

TEST_F(Listings, MediaFileServesOnlyTheMediaFolders) {
  write_file(content() / "key.pem", "KEY");
  write_file(content() / "setups.json", "{}");
  write_file(content() / "music" / "song.mp3", "song");
  write_file(content() / "music" / "a b" / "c.mp3", "song");
  write_file(root / "outside.mp3", "secret");
  fs::create_symlink(root / "outside.mp3", content() / "music" / "escape.mp3");
  // Unlike escape.mp3, this link stays inside the content folder but leaves the music folder, so a
  // check against the content folder alone would let the key through.
  fs::create_symlink(content() / "key.pem", content() / "music" / "key.mp3");
  fs::create_symlink(content() / "music" / "song.mp3", content() / "music" / "alias.mp3");
  // The name begins with "music", so a bare prefix comparison would accept it. The check has to
  // work on whole path components.
  fs::create_directories(content() / "music2");
  write_file(content() / "music2" / "x.mp3", "x");

  // The answer is the resolved path, hence the comparison with the canonical one.
  EXPECT_EQ(media_file("music/song.mp3"), fs::canonical(content() / "music" / "song.mp3"));
  EXPECT_EQ(media_file("music/a b/c.mp3"), fs::canonical(content() / "music" / "a b" / "c.mp3"));
  EXPECT_TRUE(media_file("music/alias.mp3")) << "a link that stays inside is fine";

  const std::string abs = (content() / "music" / "song.mp3").string();
  // Some of these would resolve to a real song, such as music/./song.mp3 and music//song.mp3, and
  // are refused for their spelling alone. Others name a folder, a missing file, something outside
  // the media folders, or an absolute path, which fails even when it points to a listed song.
  for (std::string bad : {"key.pem", "setups.json", "music/../key.pem", "music/./song.mp3", "../Ploverly/key.pem",
                          "music//song.mp3", "music/escape.mp3", "music/key.mp3", "music", "music/", "music/a b",
                          "music2/x.mp3", "music/nope.mp3", "music\\song.mp3", "", "/etc/passwd", abs.c_str()}) {
    EXPECT_FALSE(media_file(bad)) << bad;
  }
  // The explicit length of 19 counts 14 characters of path, the NUL and 4 more. Without it the
  // string would end at the NUL and become the valid music/song.mp3.
  EXPECT_FALSE(media_file(std::string("music/song.mp3\0.txt", 19))) << "NUL";
  // Escapes are decoded by the caller first; what they hide is checked like anything else.
  for (const char* encoded : {"music/%2e%2e/key.pem", "%2E%2E%2Fkey.pem", "music%2F..%2Fkey.pem", "music/..%5ckey.pem"}) {
    // Decoding succeeds for all four and yields "..", slashes or a backslash, so the refusal has
    // to come from media_file.
    const auto decoded = percent_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_FALSE(media_file(*decoded)) << encoded;
  }
}

TEST(PercentDecode, Cases) {
  // A "+" stays as it is, since this is path decoding and not form decoding. Hex digits may be in
  // either case, and decoded bytes are passed on raw. One malformed escape, with wrong, too few or
  // no digits, makes the whole result nullopt.
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"a%20b.mp3", "a b.mp3"}, {"%C3%A9", "\xC3\xA9"}, {"plain+plus", "plain+plus"}, {"%2f%2F", "//"},
      {"bad%zz", std::nullopt},  {"cut%4", std::nullopt}, {"end%", std::nullopt},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST_F(Listings, OpenFolderIsRefusedOnline) {
  // Counts calls to the opener, to show that the refusal comes before anything is opened.
  int calls = 0;
  set_folder_opener_for_tests([&](const fs::path&) {
    ++calls;
    return std::string();
  });
  const OpenResult r = open_content_folder(true);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, Json({{"ok", false},
                          {"error", "Not available in online mode — open the folder on the host machine instead."}}));
  EXPECT_EQ(calls, 0);
  // The opener refers to a local variable of this test, so it must be taken out before the test
  // returns.
  set_folder_opener_for_tests({});
}

TEST_F(Listings, OpenFolderPreparesAndOpensIt) {
  // Removed so that the READ ME found later can only come from the call itself.
  fs::remove_all(content());
  fs::path opened;
  set_folder_opener_for_tests([&](const fs::path& p) {
    opened = p;
    return std::string();
  });
  const OpenResult r = open_content_folder(false);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Json({{"ok", true}, {"path", content().string()}}));
  EXPECT_EQ(opened, content());
  EXPECT_TRUE(fs::is_regular_file(content() / "READ ME.txt")) << "the folder is prepared first";

  // A non-empty string from the opener is its error text. The reply keeps status 200 and reports
  // the failure through ok, still with the path, so the user can find the folder by hand.
  set_folder_opener_for_tests([](const fs::path&) { return std::string("couldn't start xdg-open: No such file"); });
  const OpenResult failed = open_content_folder(false);
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, Json({{"ok", false}, {"error", "couldn't start xdg-open: No such file"}, {"path", content().string()}}));
  set_folder_opener_for_tests({});
}

TEST_F(Listings, SpawnRunsTheProgramWithoutAShell) {
  // A stand-in opener that writes its arguments into a pipe; a folder name full
  // of shell syntax must arrive as one plain argument. Reading the pipe waits
  // for the child, so no sleeping is needed.
  const fs::path script = root / "opener.sh";
  const fs::path record = root / "args.fifo";
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  // Writes the number of arguments, a bar and the first argument, so a name split at its spaces
  // would show up as a count above 1.
  write_file(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  const std::string odd = (root / "a b; touch pwned $(id)").string();
  // An empty string means the program was started.
  ASSERT_EQ(spawn_detached(script.string(), odd), "");
  EXPECT_EQ(read_file(record), "1|" + odd);
  EXPECT_FALSE(fs::exists(root / "pwned"));

  // A program that cannot be started is reported by the return value, even though the child runs
  // detached.
  EXPECT_THAT(spawn_detached("no-such-program-here", "x"), ::testing::StartsWith("couldn't start no-such-program-here: "));
}

}  // namespace
}  // namespace ploverly::content::testkit
