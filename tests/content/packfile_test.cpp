// Share files: every refusal of a hostile file with its exact sentence, the
// pack checks, add versus replace for the pack and the media, and export.
#include "content/packfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/content/temp_home.h"
#include "tests/content/zip_fixture.h"

namespace ploverly::content::testkit {
namespace {

namespace pf = ploverly::content::packfile;
using ::testing::ElementsAre;

// The manifest that bundle() puts into test archives. Its kind stays "both" even when an archive
// holds only media, and such archives are still accepted.
const std::string MANIFEST = R"({"format":1,"kind":"both","name":"Quiz"})";
// One valid question under the id "quiz". The install tests lean on both: they expect "1 questions
// installed" and clash this id with packs already on disk.
const std::string PACK =
    R"({"id":"quiz","name":"Quiz","questions":[{"q":"2+2?","options":["3","4"],"answer":1}]})";

// Tests build a crafted archive with bundle(), then either compare the sentence from refusal() or
// install into packs() and moments() and look at the files left behind.
class ShareFileTest : public TempHome {
 protected:
  // Each call takes a new number, so one test can hold several archives at once. The items are
  // taken by value because the manifest may be added, and they must outlive make_zip: libzip is
  // handed pointers into their data and reads them only at zip_close. A failed ASSERT inside
  // make_zip leaves only that helper, so the path is returned even then.
  fs::path bundle(std::vector<ZipItem> items, bool with_manifest = true) {
    fs::path file = root / ("share" + std::to_string(made++) + ".plpack");
    // The manifest counts as an entry too and comes last, so 601 items become an archive of 602.
    if (with_manifest) items.push_back({"manifest.json", MANIFEST});
    make_zip(file, items);
    return file;
  }
  // Only BadBundle is turned into text. Another exception type escapes and fails the test, so a
  // crash in parsing cannot pass for a polite refusal.
  std::string refusal(const fs::path& file) {
    try {
      pf::inspect_bundle(file);
    } catch (const pf::BadBundle& e) {
      return e.what();
    }
    return "(accepted)";
  }
  // Both folders sit under c. Music and animations land beside moments, in c/music and
  // c/animations, while the sounds of a game moment go straight into a folder under moments.
  fs::path packs() const { return root / "c/packs"; }
  fs::path moments() const { return root / "c/moments"; }
  int made = 0;
};

// Each case carries one fault in an otherwise acceptable archive, so the sentence shows which
// check fired. Binary samples pass an explicit length, since a plain literal would end at its
// first zero byte. The name of 82 characters is 78 letters plus ".mp3"; SafeNamesAndSignatures
// accepts the same shape at 81.
TEST_F(ShareFileTest, HostileFilesAreRefusedWithTheirSentence) {
  std::vector<ZipItem> many;
  for (int i = 0; i < 601; ++i) many.push_back({"x" + std::to_string(i), ""});
  struct {
    const char* what;
    std::vector<ZipItem> items;
    std::string sentence;
    // False where a case brings its own manifest or needs to have none. Adding a second
    // manifest.json would fail in make_zip, because zip_file_add refuses a name that is already
    // there unless told to overwrite.
    bool manifest = true;
  } cases[] = {
      {"parent folder", {{"media/../evil.wav", WAV}}, "this file contains an unsafe path: 'media/../evil.wav'"},
      {"absolute", {{"/media/x.wav", WAV}}, "this file contains an unsafe path: '/media/x.wav'"},
      {"backslash absolute", {{"\\media\\x.wav", WAV}}, "this file contains an unsafe path: '\\media\\x.wav'"},
      {"backslash parent", {{"media\\..\\..\\x.wav", WAV}}, "this file contains an unsafe path: 'media\\..\\..\\x.wav'"},
      {"drive letter", {{"C:/x.wav", WAV}}, "this file contains an unsafe path: 'C:/x.wav'"},
      {"symlink", {{"media/sounds/game-over/l.wav", "/etc/passwd", true}},
       "this file contains an unsafe path: 'media/sounds/game-over/l.wav'"},
      {"too many entries", many, "this file holds 602 items — far more than a pack should"},
      {"no manifest", {{"pack.json", PACK}}, "this is not a Ploverly share file — there is no manifest inside it", false},
      {"bad manifest", {{"manifest.json", "{nope"}}, "the share file's manifest is damaged", false},
      {"newer format", {{"manifest.json", R"({"format":2})"}}, "this share file was made by a newer version of Ploverly",
       false},
      {"damaged pack", {{"pack.json", "{\"id\": \xff}"}}, "the quiz pack inside this file is damaged"},
      {"svg reveal",
       {{"pack.json", R"({"id":"ab","name":"A","reveals":[{"image":"data:image/svg+xml;base64,AAAA"}]})"}},
       "this quiz pack cannot be used: it contains an SVG picture, which the game will not display"},
      {"pack that fails to load", {{"pack.json", R"({"id":"ab","name":"A","questions":[{"options":["x"],"answer":0}]})"}},
       "this quiz pack cannot be used: question 1 does not have between two and six options"},
      {"deep media", {{"media/sounds/game-over/more/x.wav", WAV}},
       "unexpected file inside the bundle: media/sounds/game-over/more/x.wav"},
      {"no race pictures", {{"media/animations/race-commentary/x.gif", "GIF89a"}},
       "animations/race-commentary is not a place the game keeps sounds or pictures"},
      {"music sub-folder", {{"media/music/old/x.mp3", MP3}}, "music/old is not a place the game keeps sounds or pictures"},
      {"bracket in name", {{"media/music/a[1].mp3", MP3}}, "'a[1].mp3' is not a usable file name"},
      {"82 characters", {{"media/music/" + std::string(78, 'a') + ".mp3", MP3}},
       "'" + std::string(78, 'a') + ".mp3' is not a usable file name"},
      {"m4a sound", {{"media/music/song.m4a", std::string("\0\0\0\x20" "ftypM4A ", 12) + std::string(20, '\0')}},
       "song.m4a is not a sound or image the game can use"},
      {"svg as png", {{"media/animations/game-over/x.png", "<svg onload=alert(1)>"}},
       "x.png is not a sound or image the game can use"},
      {"riff of another type", {{"media/music/x.wav", std::string("RIFF\0\0\0\0AVI LIST", 16)}},
       "x.wav is not a sound or image the game can use"},
  };
  for (auto& c : cases) EXPECT_EQ(refusal(bundle(c.items, c.manifest)), c.sentence) << c.what;
}

TEST_F(ShareFileTest, SizeLimitsAreCheckedBeforeTheArchiveIsRead) {
  fs::path exact = root / "exact.plpack";
  write_file(exact, "");
  // Growing an empty file gives the exact length without writing 60 MB of data. The content is
  // only zeros, so once past the size check it is refused for not being an archive.
  fs::resize_file(exact, pf::MAX_BUNDLE);
  EXPECT_EQ(refusal(exact), "this is not a Ploverly share file");  // passed the size check
  fs::resize_file(exact, pf::MAX_BUNDLE + 1);
  // The sentence gives whole megabytes, so a single byte over the limit still reads as 60 MB.
  EXPECT_EQ(refusal(exact), "this file is 60 MB — bigger than the 60 MB a share file may be");
  EXPECT_EQ(refusal(root / "missing.plpack"), "that file does not exist");

  // A zip bomb: its entries claim to expand past the limit.
  auto bomb = bundle({{"media/music/a.mp3", MP3}, {"filler.bin", "x"}});
  // The claim is 250 × 1,048,576 bytes plus one, on an entry that really holds one byte. The name
  // lies outside media/, so the limit on a single sound or image is not what refuses it.
  set_declared_size(bomb, "filler.bin", 262144001u);
  EXPECT_EQ(refusal(bomb),
            "this file expands to far more than it claims to hold, which is the mark of a corrupt or malicious file");
  auto fat = bundle({{"media/music/a.mp3", MP3}});
  // One byte more than 12 × 1,048,576. The real data is 42 bytes, so the refusal can only come
  // from the declared size.
  set_declared_size(fat, "media/music/a.mp3", 12582913u);
  EXPECT_EQ(refusal(fat), "a.mp3 is larger than a single sound or image may be");

  std::vector<ZipItem> limit;
  // With the manifest this makes 600 entries, which is still allowed. It also shows that stray
  // names outside media/ do not get a file refused.
  for (int i = 0; i < 599; ++i) limit.push_back({"x" + std::to_string(i), ""});
  EXPECT_EQ(refusal(bundle(limit)), "(accepted)");
}

// Declared sizes are the archive's word only: an entry that claims a little
// and unpacks to far more is stopped at its claim, and nothing of it stays.
TEST_F(ShareFileTest, InstallHoldsAnEntryToTheSizeItDeclared) {
  // The second entry unpacks to 48 bytes of valid WAV start plus 1,048,576 zeros, but will claim
  // 1600. Its start carries a good signature, so only counting bytes while unpacking can expose
  // it.
  auto liar = bundle({{"media/music/ok.mp3", MP3}, {"media/music/liar.wav", WAV + std::string(1 << 20, '\0')}});
  set_declared_size(liar, "media/music/liar.wav", 1600);
  ASSERT_EQ(refusal(liar), "(accepted)");  // nothing in the directory gives it away
  try {
    pf::install_bundle(liar, packs(), moments(), "add", "add");
    // ADD_FAILURE lets the test go on, so the checks of the files on disk still run if the install
    // wrongly succeeds.
    ADD_FAILURE() << "installed";
  } catch (const pf::BadBundle& e) {
    EXPECT_STREQ(e.what(),
                 "this file expands to far more than it claims to hold, which is the mark of a corrupt or malicious file");
  }
  // Installing is not all or nothing: the good entry ahead of the bad one stays, and only the
  // partial file of the failing entry is gone.
  EXPECT_EQ(read_file(root / "c/music/ok.mp3"), MP3);
  EXPECT_FALSE(fs::exists(root / "c/music/liar.wav"));
}

// check_pack returns its problems in a fixed order, and an empty list means the pack is usable.
// Missing questions and a value of false both count as no questions, while an object is reported.
// An answer is an index from zero, so 2 is out of range for two options, and true is not taken as
// 1.
TEST_F(ShareFileTest, CheckPackFindsWhatWouldBreakTheGame) {
  struct {
    const char* pack;
    std::vector<std::string> problems;
  } cases[] = {
      {R"({"id":"quiz","name":"Q","questions":[]})", {}},
      {R"([1])", {"it is not a pack at all"}},
      {R"({"id":"q","name":"Q"})", {"its id is missing or has characters that are not allowed"}},
      {R"({"id":"quiz pack","name":" "})", {"its id is missing or has characters that are not allowed", "it has no name"}},
      {R"({"id":"викторина","name":"В"})", {}},
      {R"({"id":"ab","name":"A","questions":{"x":1}})", {"its questions are not a list"}},
      {R"({"id":"ab","name":"A","questions":false})", {}},
      {R"({"id":"ab","name":"A","questions":[7]})", {"question 1 is not a question"}},
      {R"({"id":"ab","name":"A","questions":[{"options":["a","b"],"answer":2}]})",
       {"question 1 does not say which option is correct"}},
      {R"({"id":"ab","name":"A","questions":[{"options":["a","b"],"answer":true}]})",
       {"question 1 does not say which option is correct"}},
      {R"({"id":"ab","name":"A","categories":[{"id":"sport"}],"questions":[{"options":["a","b"],"answer":0,"category":"art"}]})",
       {"question 1 is filed under a category the pack does not define"}},
      {R"({"id":"ab","name":"A","questions":[{"id":"x","options":["a","b"],"answer":0},{"id":"x","options":["a","b"],"answer":0}]})",
       {"two questions share the id 'x'"}},
      {R"({"id":"ab","name":"A","lies":"nope","prompts":{}})", {"its lies section is not a list", "its prompts section is not a list"}},
  };
  for (auto& c : cases) EXPECT_EQ(pf::check_pack(Json::parse(c.pack)), c.problems) << c.pack;
}

TEST_F(ShareFileTest, SafeNamesAndSignatures) {
  EXPECT_TRUE(pf::safe_name("pop.wav"));
  // Letters beyond ASCII, spaces, brackets and apostrophes are allowed. The " (2)" form has to be,
  // since the installer makes such names itself when a file name is taken.
  EXPECT_TRUE(pf::safe_name("Ünïcode (2) it's.mp3"));
  EXPECT_TRUE(pf::safe_name(std::string(77, 'a') + ".mp3"));  // 81 characters
  // In turn: empty, hidden, leading space, both kinds of slash, a colon, a control character and a
  // byte that is not valid UTF-8.
  for (const char* bad : {"", ".hidden.wav", " x.wav", "a/b.wav", "a\\b.wav", "a:b.wav", "a\nb.wav", "\xff.wav"})
    EXPECT_FALSE(pf::safe_name(bad)) << bad;
  // An MP3 frame without an ID3 tag. The length is given because the last byte is zero.
  EXPECT_TRUE(pf::usable_media(std::string("\xFF\xFB\x90\x00", 4)));
  EXPECT_TRUE(pf::usable_media("OggS\0\0"));
  EXPECT_TRUE(pf::usable_media(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)));
  // RIFF is a container shared by several formats, so the four letters alone are not enough: the
  // type at offset 8 must also fit. WAVE and WEBP pass, while AVI is refused above.
  EXPECT_FALSE(pf::usable_media("RIFF"));
  EXPECT_FALSE(pf::usable_media(""));
}

TEST_F(ShareFileTest, AddKeepsYourOwnPackAndReplaceWritesOverIt) {
  write_file(packs() / "quiz.json", R"({"id":"quiz","name":"Mine"})");
  // The id quiz-2 appears only inside this file, not in its name. A new copy must therefore look
  // at the ids within installed packs, and ends up as quiz-3 rather than quiz-2.
  write_file(packs() / "second.json", R"({"id":"quiz-2","name":"Mine too"})");
  auto file = bundle({{"pack.json", PACK}});

  auto [m, lines] = pf::install_bundle(file, packs(), moments(), "add", "add");
  EXPECT_THAT(lines, ElementsAre("installed as a second copy, 'Quiz (3)', so your own 'quiz' is untouched",
                                 "1 questions installed"));
  EXPECT_EQ(Json::parse(read_file(packs() / "quiz.json"))["name"], "Mine");
  Json copy = Json::parse(read_file(packs() / "quiz-3.json"));
  EXPECT_EQ(copy["id"], "quiz-3");
  EXPECT_EQ(copy["name"], "Quiz (3)");

  // Replacing goes by the id in the shared pack, so quiz.json is overwritten while second.json
  // keeps its content.
  auto [m2, lines2] = pf::install_bundle(file, packs(), moments(), "replace", "add");
  EXPECT_THAT(lines2, ElementsAre("replaced your existing 'quiz' pack", "1 questions installed"));
  EXPECT_EQ(Json::parse(read_file(packs() / "quiz.json"))["name"], "Quiz");
  EXPECT_EQ(Json::parse(read_file(packs() / "second.json"))["name"], "Mine too");

  try {
    pf::install_bundle(file, packs(), moments(), "merge", "add");
    FAIL() << "an unknown mode was accepted";
  } catch (const pf::BadBundle& e) {
    EXPECT_STREQ(e.what(), "unknown install choice");
  }
}

TEST_F(ShareFileTest, APackFileHoldingSomethingElseIsNeverWrittenOver) {
  // This file cannot be parsed, so it has no id to clash with and the new pack keeps "quiz". The
  // file name is still taken, which is why the pack goes to "quiz (2).json" and not to a
  // renumbered id such as quiz-3.
  write_file(packs() / "quiz.json", "this is not json, but it is somebody's file");
  pf::install_bundle(bundle({{"pack.json", PACK}}), packs(), moments());
  EXPECT_EQ(read_file(packs() / "quiz.json"), "this is not json, but it is somebody's file");
  EXPECT_EQ(Json::parse(read_file(packs() / "quiz (2).json"))["id"], "quiz");
}

TEST_F(ShareFileTest, MediaAddNumbersAndReplaceSaysWhatItClears) {
  write_file(moments() / "game-start/pop.wav", "mine");
  write_file(moments() / "game-start/other.wav", "mine too");
  auto file = bundle({{"media/game-start/pop.wav", WAV}, {"media/animations/game-over/w.png", PNG}});

  auto listing = pf::inspect_bundle(file).media;
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].first, "game-start");
  // The warning counts what is in the folder now, whether or not an incoming file has the same
  // name. The game-over pictures are not mentioned because nothing is there yet to clear.
  EXPECT_THAT(pf::what_replace_removes(listing, moments(), std::nullopt, std::nullopt),
              ElementsAre("2 file(s) now in the game-start sounds"));

  auto [m, lines] = pf::install_bundle(file, packs(), moments(), "add", "add");
  EXPECT_THAT(lines, ElementsAre("1 file(s) added to the game-start sounds", "1 file(s) added to the game-over pictures"));
  EXPECT_EQ(read_file(moments() / "game-start/pop.wav"), "mine");
  EXPECT_EQ(read_file(moments() / "game-start/pop (2).wav"), WAV);
  EXPECT_EQ(read_file(root / "c/animations/game-over/w.png"), PNG);

  // Depends on the add just before: game-start now holds pop.wav, other.wav and "pop (2).wav",
  // hence three cleared. The whole section is emptied first, which frees the name pop.wav for the
  // new file.
  auto [m2, lines2] = pf::install_bundle(file, packs(), moments(), "add", "replace");
  EXPECT_THAT(lines2, ElementsAre("cleared 3 file(s) from the game-start sounds", "1 file(s) added to the game-start sounds",
                                  "cleared 1 file(s) from the game-over pictures",
                                  "1 file(s) added to the game-over pictures"));
  EXPECT_EQ(read_file(moments() / "game-start/pop.wav"), WAV);
  EXPECT_FALSE(fs::exists(moments() / "game-start/other.wav"));
}

TEST_F(ShareFileTest, ReplaceNeverWritesThroughALink) {
  fs::create_directories(moments() / "game-start");
  write_file(root / "outside.wav", "precious");
  // Opening pop.wav for writing would follow the link and overwrite outside.wav. The name stays
  // occupied even in replace mode, so the new sound is numbered instead.
  fs::create_symlink(root / "outside.wav", moments() / "game-start/pop.wav");
  pf::install_bundle(bundle({{"media/sounds/game-start/pop.wav", WAV}}), packs(), moments(), "add", "replace");
  EXPECT_EQ(read_file(root / "outside.wav"), "precious");
  EXPECT_EQ(read_file(moments() / "game-start/pop (2).wav"), WAV);
}

TEST_F(ShareFileTest, ExportWritesWhatInspectReadsBack) {
  write_file(root / "src/pop.wav", WAV);
  // The literal is split because a hex escape takes as many hex digits as follow, and the "f" of
  // "ftyp" would be read as part of it. Four bytes plus eight make the 12.
  write_file(root / "src/song.m4a", std::string("\0\0\0\x20" "ftypM4A ", 12));
  write_file(root / "src/big.mp3", "");
  fs::resize_file(root / "src/big.mp3", pf::MAX_MEDIA_FILE + 1);

  // The missing nothing.wav is passed over without an error, so the manifest counts one sound. The
  // extension is added to "mine", and the author of 100 letters is cut to 80.
  auto [path, manifest] = pf::export_bundle(root / "mine", Json::parse(PACK),
                                            {{"sounds/game-over", {root / "src/pop.wav", root / "src/nothing.wav"}}},
                                            std::string(100, 'a'), "hi");
  EXPECT_EQ(path, root / "mine.plpack");
  EXPECT_EQ(manifest["kind"], "both");
  EXPECT_EQ(manifest["media"], Json::parse(R"({"sounds/game-over":1})"));
  EXPECT_EQ(manifest["author"].get<std::string>().size(), 80u);
  auto back = pf::inspect_bundle(path);
  EXPECT_EQ(back.pack->at("id"), "quiz");
  ASSERT_EQ(back.media.size(), 1u);
  EXPECT_THAT(back.media[0].second, ElementsAre("pop.wav"));

  // An extension already present is recognised in capitals too, and is neither doubled nor changed
  // to lower case.
  EXPECT_EQ(pf::export_bundle(root / "UP.PLPACK", std::nullopt, {{"music", {root / "src/pop.wav"}}}).first,
            root / "UP.PLPACK");
  auto refused = [&](const pf::MediaPaths& media) -> std::string {
    try {
      pf::export_bundle(root / "bad", std::nullopt, media);
    } catch (const pf::BadBundle& e) {
      return e.what();
    }
    return "(exported)";
  };
  EXPECT_EQ(refused({{"music", {root / "src/song.m4a"}}}), "song.m4a is not a sound or image the game can use");
  // The file is nothing but zeros and has no valid signature either, so this sentence shows that
  // size is checked before content.
  EXPECT_EQ(refused({{"music", {root / "src/big.mp3"}}}), "big.mp3 is 12 MB — the limit for one file is 12 MB");
  EXPECT_EQ(refused({}), "there is nothing to share — add a quiz pack or some media first");
  EXPECT_EQ(refused({{"sounds/nowhere", {root / "src/pop.wav"}}}),
            "sounds/nowhere is not a place the game keeps sounds or pictures");
  // None of the refused exports above may leave a file behind, not even a partial one.
  EXPECT_FALSE(fs::exists(root / "bad.plpack"));
  EXPECT_EQ(pf::as_sentence("that file does not exist"), "That file does not exist.");
}

// A pack of exactly `bytes` bytes whose "note" pads it out.
std::string pack_of_length(std::size_t bytes) {
  const std::string head = R"({"id":"quiz","name":"Quiz","note":")";
  const std::string tail = R"(","questions":[{"q":"2+2?","options":["3","4"],"answer":1}]})";
  // The length asked for must be at least that of head and tail together. Below that the unsigned
  // subtraction wraps round and the string constructor throws.
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// The head must stop just inside a second open object, since the result closes two. With n = 2 the
// text added is "k0":0,"k1":0}} and with n = 0 the inner object is empty.
std::string keys(const char* head, int n) {
  std::string s = head;
  for (int i = 0; i < n; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return s + "}}";
}

TEST_F(ShareFileTest, ItsManifestAndPackAreCappedBeforeTheyAreReadAndReadWithinLimits) {
  const std::string MANIFEST_HEAD = R"({"format":1,"name":"Quiz","note":")";
  // The 2 leaves room for the closing quote and brace. The case one byte over adds a space, which
  // keeps the JSON valid, so only its length can be the reason for refusal.
  const std::string manifest_at_cap =
      MANIFEST_HEAD + std::string(pf::MAX_MANIFEST_JSON - MANIFEST_HEAD.size() - 2, 'x') + "\"}";
  ASSERT_EQ(manifest_at_cap.size(), pf::MAX_MANIFEST_JSON);
  struct {
    const char* what;
    std::vector<ZipItem> items;
    std::string sentence;
  } cases[] = {
      {"pack of 16 MB", {{"pack.json", pack_of_length(pf::MAX_PACK_JSON)}, {"manifest.json", MANIFEST}}, "(accepted)"},
      {"pack a byte over", {{"pack.json", pack_of_length(pf::MAX_PACK_JSON + 1)}, {"manifest.json", MANIFEST}},
       "the quiz pack inside this file is bigger than the 16 MB a shared pack may be"},
      {"manifest of 1 MB", {{"manifest.json", manifest_at_cap}}, "(accepted)"},
      {"manifest a byte over", {{"manifest.json", manifest_at_cap + " "}},
       "the share file's manifest is far bigger than a manifest should be"},
      // Within their length, but not within what they may hold.
      {"pack with 20,000 keys in one object",
       {{"pack.json", keys(R"({"id":"quiz","name":"Quiz","x":{)", 20000)}, {"manifest.json", MANIFEST}},
       "the quiz pack inside this file is damaged"},
      {"pack nested 200 deep",
       {{"pack.json", R"({"id":"quiz","name":"Quiz","x":)" + std::string(200, '[') + std::string(200, ']') + "}"},
        {"manifest.json", MANIFEST}},
       "the quiz pack inside this file is damaged"},
      {"pack with 10,000 keys in one object",
       {{"pack.json", keys(R"({"id":"quiz","name":"Quiz","x":{)", 10000)}, {"manifest.json", MANIFEST}}, "(accepted)"},
      {"manifest with 1000 keys", {{"manifest.json", keys(R"({"format":1,"media":{)", 999)}}, "(accepted)"},
      {"manifest with 60,000 keys", {{"manifest.json", keys(R"({"format":1,"media":{)", 60000)}},
       "the share file's manifest is damaged"},
  };
  // No manifest is added here because each case supplies its own.
  for (auto& c : cases) EXPECT_EQ(refusal(bundle(c.items, false)), c.sentence) << c.what;

  // A pack that declares little and unpacks to much stops at what it declared.
  auto liar = bundle({{"pack.json", pack_of_length(20u << 20)}});
  // The real size of 20 MB is over the cap, but the claim of 1000 bytes gets past it. Reading then
  // stops at 1000 bytes, in the middle of the padding, and the cut-off JSON does not parse.
  set_declared_size(liar, "pack.json", 1000);
  EXPECT_EQ(refusal(liar), "the quiz pack inside this file is damaged");
  // One that declares much is refused unread.
  auto boaster = bundle({{"pack.json", PACK}});
  // The pack itself is small and valid, so the claim alone refuses it. 200 MB also stays below the
  // total used for the zip bomb test, so the sentence about the pack is the one that appears.
  set_declared_size(boaster, "pack.json", 200u << 20);
  EXPECT_EQ(refusal(boaster), "the quiz pack inside this file is bigger than the 16 MB a shared pack may be");
}

}  // namespace
}  // namespace ploverly::content::testkit
