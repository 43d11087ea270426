// Media packs: recognising one, and installing it from a hostile archive
// without anything landing outside the content folder or replacing a file.
#include "content/mediapack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "content/contentdirs.h"
#include "content/text_util.h"
#include "tests/content/temp_home.h"
#include "tests/content/zip_fixture.h"

namespace ploverly::content::testkit {
namespace {

namespace mp = ploverly::content::mediapack;
using ::testing::HasSubstr;

// The default manifest of the tests. Its count of 3 is merely what the pack claims: describe()
// repeats it even for an archive with no media in it, while install() reports the number of files
// it really copied.
const std::string MANIFEST =
    R"({"type":"ploverly-media","format":1,"name":"Party","version":"2","author":"Sam","count":3})";

// Adds a pack builder to the temporary folders of TempHome. Tests pass hand-made archives to
// describe() and install(), then compare the returned text with what is on disk under content().
class MediaPackTest : public TempHome {
 protected:
  // Writes an archive whose first entry is the manifest, followed by the given items in their
  // order. Several tests rely on that order to tell whether an earlier member was copied before a
  // later one was refused.
  fs::path pack(const std::vector<ZipItem>& items, const std::string& manifest = MANIFEST) {
    fs::path file = root / ("pack" + std::to_string(made++) + ".plmedia");
    std::vector<ZipItem> all{{"manifest.json", manifest}};
    all.insert(all.end(), items.begin(), items.end());
    make_zip(file, all);
    return file;
  }
  // Numbers the archives pack0.plmedia, pack1.plmedia and so on, so a test can build several
  // without one overwriting another.
  int made = 0;
};

// Only texts are shown, numbers held to what a pack can hold, and a long or
// many-lined name cut to one short line.
TEST_F(MediaPackTest, DescribeShowsOnlyTextsAndSaneNumbers) {
  // Far longer than the 60 characters a name is cut to. In the cases below a value of the wrong
  // shape shows as "?" or is dropped, "2" as text still counts as 2, and counts are held between 0
  // and 2000. In the name of many lines the three control characters become one space apiece, so
  // "\r\n" leaves two.
  const std::string huge(20000, 'N');
  struct {
    const char* what;
    std::string manifest, line;
  } cases[] = {
      {"objects and lists", R"({"type":"ploverly-media","name":"P","version":{"a":1},"author":[1,2],"count":1})",
       "P v? · 1 file(s)"},
      {"a number for a version", R"({"type":"ploverly-media","name":"P","version":3,"count":"2"})", "P v3 · 2 file(s)"},
      {"a count past any pack", R"({"type":"ploverly-media","name":"P","count":9223372036854775807})",
       "P v? · 2000 file(s)"},
      {"a negative count", R"({"type":"ploverly-media","name":"P","count":-5})", "P v? · 0 file(s)"},
      {"a name of many lines", R"({"type":"ploverly-media","name":"a\nb\r\nc","count":1})", "a b  c v? · 1 file(s)"},
      {"a very long name", R"({"type":"ploverly-media","name":")" + huge + R"(","count":1})",
       std::string(60, 'N') + "… v? · 1 file(s)"},
  };
  // These archives hold no media, so the number in the line can come from nothing but the
  // manifest.
  for (const auto& c : cases) EXPECT_EQ(mp::describe(pack({}, c.manifest)), c.line) << c.what;

  // The install message quotes the name too. A bound of 400 bytes against a name of 20,000 shows
  // that it is cut there as well, and the missing version and count do not stop the install.
  auto [n, msg] = mp::install(pack({{"music/a.mp3", MP3}}, R"({"type":"ploverly-media","name":")" + huge + R"("})"));
  EXPECT_EQ(n, 1);
  EXPECT_LT(msg.size(), 400u);
}

TEST_F(MediaPackTest, DescribeReadsTheManifestOrSaysItIsNotAPack) {
  EXPECT_EQ(mp::describe(pack({})), "Party v2 · by Sam · 3 file(s)");
  EXPECT_EQ(mp::describe(pack({}, R"({"type":"ploverly-media","name":"Bare"})")), "Bare v? · 0 file(s)");
  EXPECT_EQ(mp::describe(pack({}, R"({"type":"something-else","name":"X"})")), "Not a Ploverly media pack.");
  EXPECT_EQ(mp::describe(pack({}, R"(["type","ploverly-media"])")), "Not a Ploverly media pack.");
  write_file(root / "plain.plmedia", "not a zip at all");
  EXPECT_EQ(mp::describe(root / "plain.plmedia"), "Not a Ploverly media pack.");
  EXPECT_EQ(mp::install(root / "plain.plmedia").second, "That doesn't look like a Ploverly media pack.");
}

TEST_F(MediaPackTest, AManifestIsCappedBeforeItIsReadAndReadWithinLimits) {
  // 120,000 keys in one object (some 1.8 MB): not a media pack, said at once.
  std::string many = R"({"type":"ploverly-media","name":"Many","files":{)";
  // Appends "f0":[], "f1":[] and so on. The first key goes without a comma, so the text stays
  // valid JSON and syntax cannot be the reason for the refusal.
  for (int i = 0; i < 120000; ++i) many += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":[]";
  many += "}}";
  EXPECT_EQ(mp::describe(pack({}, many)), "Not a Ploverly media pack.");
  EXPECT_EQ(mp::install(pack({{"music/a.mp3", MP3}}, many)).second, "That doesn't look like a Ploverly media pack.");
  EXPECT_FALSE(fs::exists(content() / "music/a.mp3"));

  // Just under the cap is read; over it, the manifest is never read.
  const std::string head = R"({"type":"ploverly-media","name":"Padded","note":")";
  // The 2 subtracted stands for the closing quote and brace, so head, padding and ending add up to
  // exactly MAX_MANIFEST_BYTES. The assertion below guards this sum, without which the boundary
  // checks would prove nothing.
  const std::string at_cap = head + std::string(mp::MAX_MANIFEST_BYTES - head.size() - 2, ' ') + "\"}";
  ASSERT_EQ(at_cap.size(), mp::MAX_MANIFEST_BYTES);
  EXPECT_EQ(mp::describe(pack({}, at_cap)), "Padded v? · 0 file(s)");
  // A space after the closing brace is still valid JSON, so the one byte over the cap is the sole
  // reason this pack is turned down.
  auto over = pack({{"music/a.mp3", MP3}}, at_cap + " ");
  EXPECT_EQ(mp::describe(over), "Not a Ploverly media pack.");
  EXPECT_EQ(mp::install(over), std::make_pair(0, std::string("That doesn't look like a Ploverly media pack.")));
  EXPECT_FALSE(fs::exists(content() / "music/a.mp3"));
}

TEST_F(MediaPackTest, InstallsMediaAndSkipsEverythingUnsafeOrOutOfPlace) {
  // Three of these twelve members belong in a pack. The others have a wrong file kind, a folder
  // that is not for media, a path that climbs out with either slash, an absolute or drive path, a
  // link entry, or are a bare folder.
  auto file = pack({
      {"moments/game-over/win.wav", WAV},
      {"animations/game-over/party.png", PNG},
      {"music/live/track.mp3", MP3},
      {"moments/game-over/notes.txt", "hello"},
      {"other/x.mp3", MP3},
      {"moments/../../escape.wav", WAV},
      {"moments\\..\\..\\escape2.wav", WAV},
      {"/abs.wav", WAV},
      {"\\abs2.wav", WAV},
      {"C:/drive.wav", WAV},
      {"moments/game-over/link.wav", "/etc/passwd", true},
      {"music/", ""},
  });
  auto [n, msg] = mp::install(file);
  // The exact message has no "Left out" part: members of the wrong kind or place are passed over
  // silently, unlike the damaged or unwritable ones in ABadMemberIsLeftOutAndTheOthersInstalled.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(msg, "Installed 3 file(s) from “Party”.\n\nUse “Reload packs” on the big screen, or restart, to pick them up.");
  EXPECT_EQ(read_file(content() / "moments/game-over/win.wav"), WAV);
  EXPECT_EQ(read_file(content() / "animations/game-over/party.png"), PNG);
  EXPECT_EQ(read_file(content() / "music/live/track.mp3"), MP3);
  EXPECT_FALSE(fs::exists(content() / "moments/game-over/notes.txt"));
  EXPECT_FALSE(fs::exists(content() / "other"));
  EXPECT_FALSE(fs::exists(content() / "moments/game-over/link.wav"));
  EXPECT_FALSE(fs::exists(root / "escape.wav"));
  EXPECT_FALSE(fs::exists(home / "escape.wav"));
  EXPECT_FALSE(fs::exists(home / "escape2.wav"));
}

// The check works on the name alone. Backslashes count as separators whatever the platform, and
// "C:x.wav" is refused although no slash follows the colon. The kind comes from the extension in
// any case, and an empty kind means the file is not media.
TEST_F(MediaPackTest, SafeMemberRefusesEscapingNames) {
  struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"moments/game-over/a.wav", true}, {"music/a b/c.mp3", true}, {"", false},
      {"/etc/x.wav", false},             {"\\x.wav", false},        {"C:x.wav", false},
      {"music/../x.mp3", false},         {"music\\..\\x.mp3", false}, {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mp::_safe_member(c.name), c.safe) << c.name;
  EXPECT_EQ(mp::_kind("X.MP3"), "audio");
  EXPECT_EQ(mp::_kind("a.webp"), "image");
  EXPECT_EQ(mp::_kind("a.svg"), "");
}

TEST_F(MediaPackTest, ANameClashIsNumberedAndTheOriginalKept) {
  // The person's file has other content than the pack's, so the checks below can tell which one
  // ended up under which name. The number goes before the extension, which keeps "boom (1).wav" a
  // sound file.
  write_file(content() / "moments/hot-potato-explodes/boom.wav", "mine");
  auto [n, msg] = mp::install(pack({{"moments/hot-potato-explodes/boom.wav", WAV}}));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(read_file(content() / "moments/hot-potato-explodes/boom.wav"), "mine");
  EXPECT_EQ(read_file(content() / "moments/hot-potato-explodes/boom (1).wav"), WAV);
  EXPECT_THAT(msg, HasSubstr("\n\n1 had the same name as something you already had, so they were added alongside "
                             "rather than replacing it.\n\n"));
}

TEST_F(MediaPackTest, TooManyFilesInstallsNothing) {
  std::vector<ZipItem> items;
  // One more than the 2000 files a pack may hold. The first file, t0.mp3, must be absent
  // afterwards, which shows that the members are counted before copying begins.
  for (int i = 0; i < 2001; ++i) items.push_back({"music/t" + std::to_string(i) + ".mp3", MP3});
  auto [n, msg] = mp::install(pack(items));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(msg, "That pack contains an unreasonable number of files.");
  EXPECT_FALSE(fs::exists(content() / "music/t0.mp3"));
}

TEST_F(MediaPackTest, AZipBombIsRefusedBeforeItFillsTheDisk) {
  // Claims more than a media pack may hold: refused before anything is written.
  auto big = pack({{"music/a.mp3", MP3}, {"music/huge.mp3", MP3}});
  // Only the declared size changes, so the test needs no large file. 430,000,000 is above 400 MB
  // in either reading, as 400 × 1024 × 1024 is 419,430,400. The small a.mp3 comes first in the
  // archive, and its absence shows that the sizes are added up before anything is copied.
  set_declared_size(big, "music/huge.mp3", 430000000u);
  auto [n, msg] = mp::install(big);
  EXPECT_EQ(n, 0);
  EXPECT_THAT(msg, HasSubstr("more than 400 MB"));
  EXPECT_FALSE(fs::exists(content() / "music/a.mp3"));

  // Claims little, unpacks to much: the copy stops at the claim and is removed.
  auto liar = pack({{"music/ok.mp3", MP3}, {"music/liar.mp3", MP3 + std::string(1 << 20, '\0')}});
  // The member declares 100 bytes but unpacks to over 1,048,576. The declared total passes the
  // first check, so the limit has to hold during the copy; ok.mp3 stays installed.
  set_declared_size(liar, "music/liar.mp3", 100);
  auto [n2, msg2] = mp::install(liar);
  EXPECT_EQ(n2, 1);
  EXPECT_THAT(msg2, HasSubstr("• music/liar.mp3 — it unpacks to more than the pack says it holds"));
  EXPECT_FALSE(fs::exists(content() / "music/liar.mp3"));
}

// One bad member is left out and named in plain words; the rest still install.
TEST_F(MediaPackTest, ABadMemberIsLeftOutAndTheOthersInstalled) {
  // A plain file stands where the pack needs a folder, so music/taken.mp3/inside.mp3 has no place
  // to go.
  write_file(content() / "music/taken.mp3", "a file, not a folder");
  // With the extension this is a 304-byte file name, past the 255 that common file systems allow.
  const std::string long_name = "music/" + std::string(300, 'n') + ".mp3";
  auto file = pack({
      {"music/first.mp3", MP3},
      {"music/damaged.mp3", MP3 + std::string(4000, 'x')},
      {"music/liar.mp3", MP3 + std::string(1 << 20, '\0')},
      {"music/taken.mp3/inside.mp3", MP3},
      {long_name, MP3},
      {"music/caf\xe9.mp3", MP3},  // Latin-1, not UTF-8: could never be listed
      {"music/last.mp3", MP3},
  });
  corrupt_entry(file, "music/damaged.mp3");
  set_declared_size(file, "music/liar.mp3", 1600);

  auto [n, msg] = mp::install(file);
  EXPECT_EQ(n, 2) << msg;
  EXPECT_EQ(read_file(content() / "music/first.mp3"), MP3);
  EXPECT_EQ(read_file(content() / "music/last.mp3"), MP3);
  EXPECT_THAT(msg, ::testing::StartsWith("Installed 2 file(s) from “Party”.\n\nLeft out 5 file(s):\n"));
  // The newlines around each entry make the check match whole lines. The long name is shortened
  // with an ellipsis, and the stray Latin-1 byte is shown as U+FFFD, so the message itself stays
  // valid UTF-8.
  for (const char* line : {"\n• music/damaged.mp3 — it is damaged inside the pack\n",
                           "\n• music/liar.mp3 — it unpacks to more than the pack says it holds, which is a sign of a "
                           "damaged or harmful file\n",
                           "\n• music/taken.mp3/inside.mp3 — something else in your content folder is already where it "
                           "would go\n",
                           "\n• music/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn… — its name is too long for "
                           "this computer\n",
                           "\n• music/caf\uFFFD.mp3 — its name has characters the game can't show\n"})
    EXPECT_THAT(msg, HasSubstr(line));
  EXPECT_THAT(msg, ::testing::EndsWith("\n\nUse “Reload packs” on the big screen, or restart, to pick them up."));
  // Looks at the names really on disk, in case the Latin-1 name was written in its raw bytes
  // despite being reported as left out.
  for (const auto& e : fs::recursive_directory_iterator(content() / "music"))
    EXPECT_TRUE(is_utf8(e.path().filename().string())) << e.path();
  EXPECT_FALSE(fs::exists(content() / "music/damaged.mp3"));
  EXPECT_FALSE(fs::exists(content() / "music/liar.mp3"));
}

TEST_F(MediaPackTest, ALongListOfLeftOutFilesIsCut) {
  std::vector<ZipItem> items;
  // The byte 0xFF never occurs in UTF-8, so all twelve names are refused. The message lists bad0
  // to bad7 and sums up the other 12 - 8 = 4.
  for (int i = 0; i < 12; ++i) items.push_back({"music/bad" + std::to_string(i) + "\xff.mp3", MP3});
  auto [n, msg] = mp::install(pack(items));
  EXPECT_EQ(n, 0);
  EXPECT_THAT(msg, HasSubstr("Left out 12 file(s):"));
  EXPECT_THAT(msg, HasSubstr("\n• music/bad7\uFFFD.mp3 — "));
  EXPECT_THAT(msg, ::testing::Not(HasSubstr("bad8")));
  EXPECT_THAT(msg, HasSubstr("\n…and 4 more.\n\n"));
}

// Two members of one name in one pack are the pack's own twins, not a clash
// with what the person already had.
TEST_F(MediaPackTest, TwoFilesOfOneNameInThePackAreNotCalledYours) {
  // The backslash is read as a separator, so both members aim at music/a.mp3. The extra "2" tells
  // the second one's content apart, and it is the one that gets the number.
  auto [n, msg] = mp::install(pack({{"music/a.mp3", MP3}, {"music\\a.mp3", MP3 + "2"}}));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(read_file(content() / "music/a (1).mp3"), MP3 + "2");
  EXPECT_THAT(msg, HasSubstr("\n\n1 had the same name as another file in this pack, so they were added alongside it "
                             "with a number.\n\n"));
  EXPECT_THAT(msg, ::testing::Not(HasSubstr("something you already had")));
}

TEST_F(MediaPackTest, CancellingKeepsWhatWasCopiedAndSaysSo) {
  std::atomic<bool> cancel{false};
  auto file = pack({{"music/a.mp3", MP3}, {"music/b.mp3", MP3}, {"music/c.mp3", MP3}});
  // The flag is set when the first member is reported done, and install() must see it before it
  // starts on the second. Were it to go on, the report for done == 2 would set the flag back to
  // false.
  auto [n, msg] = mp::install(
      file, [&](std::size_t done, std::size_t) { cancel = done == 1; }, &cancel);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(msg,
            "You cancelled the import. 1 file(s) from “Party” had already been copied; they stay in your content "
            "folder.\n\nUse “Reload packs” on the big screen, or restart, to pick them up.");
  EXPECT_TRUE(fs::exists(content() / "music/a.mp3"));
  EXPECT_FALSE(fs::exists(content() / "music/b.mp3"));
}

TEST_F(MediaPackTest, AFolderLinkedOutsideTheContentFolderIsNotWrittenThrough) {
  // The member's name has nothing wrong in it, so the link can be noticed only by looking at the
  // folders on disk. The next test is the counterpart: there the media folder itself is the link,
  // which is the person's own choice and is followed.
  fs::create_directories(content() / "music");
  fs::create_directories(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", content() / "music/out");
  auto [n, msg] = mp::install(pack({{"music/out/x.mp3", MP3}}));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(fs::exists(root / "elsewhere/x.mp3"));
}

TEST_F(MediaPackTest, AMediaFolderThePersonLinkedElsewhereIsFilledThere) {
  // The link can be made only if its parent folder exists. The music folder is not created here,
  // since the link takes its place.
  fs::create_directories(content());
  fs::create_directories(root / "big-drive/music");
  fs::create_directory_symlink(root / "big-drive/music", content() / "music");
  auto [n, msg] = mp::install(pack({{"music/x.mp3", MP3}}));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(read_file(root / "big-drive/music/x.mp3"), MP3);
}

TEST_F(MediaPackTest, ProgressCoversEveryMember) {
  std::vector<std::pair<std::size_t, std::size_t>> seen;
  mp::install(pack({{"music/a.mp3", MP3}, {"music/b.mp3", MP3}}),
              [&](std::size_t done, std::size_t total) { seen.emplace_back(done, total); });
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // reported. The final pair is 2 of 2 although the archive has three entries: the manifest is not
  // counted.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::make_pair(std::size_t{2}, std::size_t{2}));
}

}  // namespace
}  // namespace ploverly::content::testkit
