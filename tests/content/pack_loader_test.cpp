// The pack loader: one file's text to a pack and its load notes, and the
// folder walk that builds the pack table.
#include <gmock/gmock.h>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "tests/content/temp_home.h"

namespace ploverly::content::testkit {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The file name matters as much as the text: notes start with it, and a pack without a usable id
// takes its id from it.
PackFileResult load(std::string_view name, std::string_view text) { return load_pack_text(name, text); }

TEST(PackFile, FilesThatAreSkippedWithTheirNote) {
  // The wording between starts and ends comes from the parser and is left open. An empty ends
  // means that starts is the whole note. Text of nothing but white space counts as empty, 1e400 is
  // refused because it exceeds the largest double (about 1.8e308), and a byte order mark is
  // skipped, so bom.json is judged by the list after it.
  struct Case {
    const char* file;
    std::string text;
    const char* starts;
    const char* ends;
  } cases[] = {
      {"e.json", "", "e.json: not valid JSON (", ") — the file is empty"},
      {"w.json", " \n\t\r\n", "w.json: not valid JSON (", ") — the file is empty"},
      {"c.json", "{\"id\": \"x\",}", "c.json: not valid JSON (", ") — the file may be cut off or have a stray comma"},
      {"t.json", "{\"id\": \"x\", \"questions\": [", "t.json: not valid JSON (",
       " — the file may be cut off or have a stray comma"},
      {"big.json", "{\"n\": 1e400}", "big.json: not valid JSON (", " — the file may be cut off or have a stray comma"},
      {"deep.json", std::string(200, '[') + std::string(200, ']'), "deep.json: not valid JSON (",
       " — the file may be cut off or have a stray comma"},
      {"u.json", "{\"id\": \"caf\xe9\"}", "u.json: couldn't read file (", ")"},
      {"bom.json", "\xef\xbb\xbf[]", "bom.json: top level should be a pack object, not a list", ""},
      {"l.json", "[{\"id\": \"x\"}]", "l.json: top level should be a pack object, not a list", ""},
      {"s.json", "\"pack\"", "s.json: top level should be a pack object, not a str", ""},
      {"i.json", "42", "i.json: top level should be a pack object, not a int", ""},
      {"f.json", "4.5", "f.json: top level should be a pack object, not a float", ""},
      {"b.json", "true", "b.json: top level should be a pack object, not a bool", ""},
      {"n.json", "null", "n.json: top level should be a pack object, not a NoneType", ""},
  };
  // A refused file gives no pack and exactly one note. The size is asserted before notes[0] is
  // read, as indexing an empty vector is undefined.
  for (const auto& c : cases) {
    auto r = load(c.file, c.text);
    EXPECT_FALSE(r.pack) << c.file;
    ASSERT_EQ(r.notes.size(), 1u) << c.file;
    EXPECT_THAT(r.notes[0], StartsWith(c.starts)) << c.file;
    EXPECT_THAT(r.notes[0], EndsWith(c.ends)) << c.file;
    // EndsWith("") matches any text, so these cases need the exact comparison to catch words added
    // after the expected note.
    if (std::string_view(c.ends).empty()) EXPECT_EQ(r.notes[0], c.starts) << c.file;
  }
}

TEST(PackFile, ObjectsAndListsAreReadUpToTheirLimitsAndNotedPastThem) {
  // Puts the members in a nested object under "extra". The outer object has just three, so the
  // limit must apply to inner objects as well.
  auto wide = [](std::size_t members) {
    std::string s = R"({"id":"w","name":"W","extra":{)";
    for (std::size_t i = 0; i < members; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return s + "}}";
  };
  // The same for a list: "extra" holds the given number of zeros, written as text to keep a
  // million items cheap to build.
  auto tall = [](std::size_t items) {
    std::string s = R"({"id":"t","name":"T","extra":[)";
    for (std::size_t i = 0; i < items; ++i) s += i ? ",0" : "0";
    return s + "]}";
  };
  // Pairs of a file exactly at a limit and one just past it. For the depth the outer object is a
  // level too: 1 + 127 lists makes 128 and loads, 1 + 128 makes 129 and does not.
  struct Case {
    const char* what;
    std::string text;
    std::string note;  // empty: loads
  } cases[] = {
      {"10000 members", wide(PACK_LIMITS.max_members), ""},
      {"10001 members", wide(PACK_LIMITS.max_members + 1),
       "p.json: couldn't read file (it holds an object with more than 10000 members)"},
      {"a million items", tall(PACK_LIMITS.max_items), ""},
      {"a million and one", tall(PACK_LIMITS.max_items + 1),
       "p.json: couldn't read file (it holds a list with more than 1000000 items)"},
      {"128 levels", R"({"id":"d","name":"D","x":)" + std::string(127, '[') + std::string(127, ']') + "}", ""},
      {"129 levels", R"({"id":"d","name":"D","x":)" + std::string(128, '[') + std::string(128, ']') + "}",
       "p.json: not valid JSON (lists or objects nested more than 128 levels deep) — the file may be cut off or have a "
       "stray comma"},
  };
  // A file at its limit loads without a note; one step past it the whole file is refused rather
  // than shortened. Too many members or items is reported as a reading problem, too much nesting
  // as invalid JSON.
  for (const auto& c : cases) {
    auto r = load("p.json", c.text);
    if (c.note.empty()) {
      EXPECT_TRUE(r.pack) << c.what;
      EXPECT_THAT(r.notes, ::testing::IsEmpty()) << c.what;
    } else {
      EXPECT_FALSE(r.pack) << c.what;
      EXPECT_THAT(r.notes, ElementsAre(c.note)) << c.what;
    }
  }
}

TEST(PackFile, ParserDescriptionIsPlain) {
  // The stray comma makes the parser fail. Its description should keep the position, which helps
  // the pack's author, but not the library's own "json.exception" tag.
  auto r = load("c.json", "{\"a\": 1,}");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_THAT(r.notes[0], HasSubstr("line 1"));
  EXPECT_THAT(r.notes[0], ::testing::Not(HasSubstr("json.exception")));
}

TEST(PackFile, ANoteQuotesOnlyALittleOfAFileCutOffInAPicture) {
  // A pack cut off inside its logo: the parser quotes the whole rest of the file.
  const std::string text = "{\"id\": \"p\", \"logo\": \"data:image/png;base64," + std::string(2'000'000, 'A');
  // The unfinished string is one token of two million characters. The quote keeps its beginning
  // and ends in an ellipsis, and the advice after it must survive, so it is the quote that is cut
  // and not the note as a whole.
  auto r = load("cut.json", text);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_LT(r.notes[0].size(), 600u) << "a note of " << r.notes[0].size() << " bytes";
  EXPECT_THAT(r.notes[0], StartsWith("cut.json: not valid JSON ("));
  EXPECT_THAT(r.notes[0], HasSubstr("last read: '\"data:image/png;base64,AAA"));
  EXPECT_THAT(r.notes[0], HasSubstr("\u2026'"));
  EXPECT_THAT(r.notes[0], EndsWith(" — the file may be cut off or have a stray comma"));
}

TEST(PackFile, PicturesThatAreNotEmbeddedAreLeftOutWithANote) {
  // Four pictures are refused: the logo, the first question's image, one of its option images and
  // the second question's image. An address without a scheme ("//…") and a local path are refused
  // like a full one, while the null and the empty text in option_images are not counted.
  Json pack = {{"id", "p"},
               {"logo", "https://tracker.example/logo.png"},
               {"questions",
                {{{"category", "c"}, {"text", "Q1"}, {"options", {"a", "b"}}, {"answer", 0},
                  {"image", "http://tracker.example/q.png"},
                  {"option_images", {"data:image/png;base64,AA", "//tracker.example/o.png", nullptr, ""}}},
                 // Only a picture, and that one is outside: nothing is left to ask.
                 {{"category", "c"}, {"image", "/media/x.png"}, {"options", {"a", "b"}}, {"answer", 1}},
                 {{"category", "c"}, {"text", "Q3"}, {"options", {"a", "b"}}, {"answer", 1},
                  {"image", "data:image/jpeg;base64,BB"}}}}};
  auto r = load("p.json", pack.dump());
  ASSERT_TRUE(r.pack);
  EXPECT_FALSE(r.pack->contains("logo"));
  EXPECT_THAT(r.notes, ElementsAre("p.json: left out 4 picture(s) that are not embedded in the pack (a pack "
                                   "carries its pictures as data:image/ text)",
                                   "p.json: skipped 1 malformed question(s)"));
  // Pictures are removed before questions are checked, so the second question has neither text nor
  // picture by then and is skipped. Index 1 is therefore Q3.
  const Json& qs = (*r.pack)["questions"];
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_FALSE(qs[0].contains("image"));
  // The refused picture becomes null instead of being erased, so the entries after it keep their
  // positions.
  EXPECT_EQ(qs[0]["option_images"], Json({"data:image/png;base64,AA", nullptr, nullptr, ""}));
  EXPECT_EQ(qs[1]["image"], "data:image/jpeg;base64,BB");
  // An embedded logo stays, with no note.
  auto ok = load("q.json", Json{{"id", "q"}, {"logo", "data:image/png;base64,CC"}}.dump());
  EXPECT_EQ((*ok.pack)["logo"], "data:image/png;base64,CC");
  EXPECT_TRUE(ok.notes.empty());
}

TEST(PackFile, IdentityDefaults) {
  // Empty, null, false and 0 all count as no id and give way to the file name without its
  // extension, whereas 12 is kept and turned into text. A missing or null name falls back to the
  // id, so "my quiz.json" with {} yields "my quiz" for both.
  struct Case {
    const char* what;
    const char* file;
    const char* text;
    const char* id;
    const char* name;
    const char* version;
  } cases[] = {
      {"no id: file name", "my quiz.json", "{}", "my quiz", "my quiz", "1.0.0"},
      {"empty id", "p.json", R"({"id": ""})", "p", "p", "1.0.0"},
      {"null id", "p.json", R"({"id": null})", "p", "p", "1.0.0"},
      {"false id", "p.json", R"({"id": false})", "p", "p", "1.0.0"},
      {"zero id", "p.json", R"({"id": 0})", "p", "p", "1.0.0"},
      {"number id as text", "p.json", R"({"id": 12})", "12", "12", "1.0.0"},
      {"name and version kept", "p.json", R"({"id": "q", "name": "Quiz", "version": "2.1"})", "q", "Quiz", "2.1"},
      {"null name", "p.json", R"({"id": "q", "name": null})", "q", "q", "1.0.0"},
  };
  // Filling in defaults is silent, hence no notes. Both lists exist even for "{}", so code that
  // walks a loaded pack need not test for them.
  for (const auto& c : cases) {
    auto r = load(c.file, c.text);
    ASSERT_TRUE(r.pack) << c.what;
    EXPECT_TRUE(r.notes.empty()) << c.what;
    EXPECT_EQ((*r.pack)["id"], c.id) << c.what;
    EXPECT_EQ((*r.pack)["name"], c.name) << c.what;
    EXPECT_EQ((*r.pack)["version"], c.version) << c.what;
    EXPECT_EQ((*r.pack)["categories"], Json::array()) << c.what;
    EXPECT_EQ((*r.pack)["questions"], Json::array()) << c.what;
  }
}

TEST(PackFile, UnknownKeysAndBonusListsAreKept) {
  // Keys the loader does not know pass through untouched. A categories value that is not a list is
  // replaced by an empty one, and the pack still loads.
  auto r = load("p.json", R"({"id":"p","extra":{"x":1},"prompts":["a"],"categories":"nope"})");
  ASSERT_TRUE(r.pack);
  EXPECT_EQ((*r.pack)["extra"], Json({{"x", 1}}));
  EXPECT_EQ((*r.pack)["prompts"], Json::array({"a"}));
  EXPECT_EQ((*r.pack)["categories"], Json::array());
}

TEST(PackFile, CategoriesWithoutIdAreDropped) {
  // An object without an id and a plain text are dropped; the two that remain keep their order, so
  // "b" moves from index 3 to 1.
  auto r = load("p.json", R"({"categories":[{"id":"a","name":"A"},{"name":"no id"},"text",{"id":"b"}]})");
  ASSERT_TRUE(r.pack);
  const Json& cats = (*r.pack)["categories"];
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0]["id"], "a");
  EXPECT_EQ(cats[1]["name"], "b") << "a missing name falls back to the id";
}

// Builds a question that is valid apart from what the caller puts in. The answer is Json rather
// than int so that tests can pass a text, a boolean or a fraction.
Json q(Json options, Json answer, const char* category = "c") {
  return Json{{"category", category}, {"text", "Q?"}, {"options", std::move(options)}, {"answer", std::move(answer)}};
}

// Goes through text, so questions take the same path as a file from disk. The value types survive
// the trip: 1.0 is written as "1.0" and comes back as a fraction, which the malformed cases depend
// on.
PackFileResult load_questions(const Json& questions) {
  return load("qs.json", Json{{"id", "p"}, {"questions", questions}}.dump());
}

TEST(PackFile, MalformedQuestionsAreCountedInOneNote) {
  // Eleven entries, one of them good, so the note must say 10. Answers are zero-based, which puts
  // 2 out of range for two options, and 1.0 is refused although it equals a valid index. In the
  // last entry " a" repeats "A" once trimmed and lowercased; a single choice is no question, so it
  // counts as malformed and not as fixed.
  Json questions = Json::array({
      q({"a", "b"}, 1),                      // good
      "not an object",                       // not an object
      q({"a"}, 0),                           // one option
      q({"a", "b"}, 2),                      // answer out of range
      q({"a", "b"}, -1),                     // negative answer
      q({"a", "b"}, "1"),                    // answer as text
      q({"a", "b"}, true),                   // answer as true
      q({"a", "b"}, 1.0),                    // answer as a fraction
      Json{{"text", "no category"}, {"options", {"a", "b"}}, {"answer", 0}},
      Json{{"category", "c"}, {"options", {"a", "b"}}, {"answer", 0}},  // no text, no picture
      q({"A", " a"}, 0),                     // a repeat leaves one choice
  });
  auto r = load_questions(questions);
  ASSERT_TRUE(r.pack);
  EXPECT_THAT(r.notes, ElementsAre("qs.json: skipped 10 malformed question(s)"));
  EXPECT_EQ((*r.pack)["questions"].size(), 1u);
}

TEST(PackFile, QuestionsNotAList) {
  // An object in place of the list counts as one malformed question per member, here 2. A null is
  // taken as no questions at all and gives no note.
  auto r = load("qs.json", R"({"questions": {"a": 1, "b": 2}})");
  EXPECT_THAT(r.notes, ElementsAre("qs.json: skipped 2 malformed question(s)"));
  r = load("qs.json", R"({"questions": null})");
  EXPECT_TRUE(r.notes.empty());
}

TEST(PackFile, PictureQuestionMayHaveNoText) {
  // The picture alone is enough to ask about. The missing text is filled in as an empty string, so
  // the key is there for whoever reads the question.
  auto r = load_questions(Json::array({Json{{"category", "c"}, {"image", "data:image/png;base64,AA"},
                                            {"options", {"a", "b"}}, {"answer", 0}}}));
  ASSERT_TRUE(r.pack);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ((*r.pack)["questions"][0]["text"], "");
}

TEST(PackFile, RepeatedChoicesAreMerged) {
  // The first spelling of a choice is kept, and the answer is moved to where its choice ends up.
  // In {"x", "Rome", "y", "rome"} the answer 3 points at the repeat of "Rome", so it becomes 1; in
  // {"", "", "X"} the merge moves "X" from 2 to 1. Numbers are turned into text first, which makes
  // 1 and "1" the same choice.
  struct Case {
    const char* what;
    Json question;
    Json options;
    int answer;
  } cases[] = {
      {"case and spaces", q({"Paris", "paris ", "Rome"}, 1), {"Paris", "Rome"}, 0},
      {"correct one is the first of its kind", q({"Rome", "Paris", "ROME"}, 0), {"Rome", "Paris"}, 0},
      {"correct one is a later repeat", q({"x", "Rome", "y", "rome"}, 3), {"x", "Rome", "y"}, 1},
      {"empty choices", q({"", "", "X"}, 2), {"", "X"}, 1},
      {"numbers taken as text", q({1, "1", 2}, 2), {"1", "2"}, 1},
  };
  for (const auto& c : cases) {
    auto r = load_questions(Json::array({c.question}));
    ASSERT_TRUE(r.pack) << c.what;
    EXPECT_THAT(r.notes, ElementsAre("qs.json: fixed 1 question(s) that had a repeated answer choice")) << c.what;
    const Json& kept = (*r.pack)["questions"][0];
    EXPECT_EQ(kept["options"], c.options) << c.what;
    EXPECT_EQ(kept["answer"], c.answer) << c.what;
  }
}

TEST(PackFile, OptionPicturesKeepRepeatedTexts) {
  // A real picture tells two equal texts apart, so this question is left as it is and not counted
  // as fixed.
  Json with_pics = q({"Same", "same"}, 1);
  with_pics["option_images"] = {nullptr, "data:image/png;base64,AA"};
  // Nulls are no pictures, so "A" and "a" are merged and the three entries are cut to two.
  Json empty_pics = q({"A", "a", "B"}, 2);
  empty_pics["option_images"] = {nullptr, nullptr, nullptr};
  // An empty text is no picture either, so "B" and "b" are merged. The list has one entry for two
  // remaining choices and gets a null added.
  Json short_pics = q({"A", "B", "b"}, 0);
  short_pics["option_images"] = {""};
  auto r = load_questions(Json::array({with_pics, empty_pics, short_pics}));
  ASSERT_TRUE(r.pack);
  EXPECT_THAT(r.notes, ElementsAre("qs.json: fixed 2 question(s) that had a repeated answer choice"));
  const Json& qs = (*r.pack)["questions"];
  EXPECT_EQ(qs[0]["options"], Json({"Same", "same"}));
  EXPECT_EQ(qs[1]["options"], Json({"A", "B"}));
  EXPECT_EQ(qs[1]["option_images"], Json({nullptr, nullptr})) << "cut to the new count";
  EXPECT_EQ(qs[2]["option_images"], Json({"", nullptr})) << "padded with nulls";
}

TEST(PackFile, DedupDirect) {
  // The result is a pair: the question, and whether anything was merged. When fewer than two
  // choices are left the question is empty but the flag is still true.
  auto [same, changed] = _dedup_options(q({"a", "b"}, 0));
  EXPECT_FALSE(changed);
  EXPECT_EQ((*same)["options"], Json({"a", "b"}));
  auto [none, changed2] = _dedup_options(q({"A", "a"}, 0));
  EXPECT_FALSE(none);
  EXPECT_TRUE(changed2);
  // Capitals outside ASCII repeat their small letters too (Greek with dialytika).
  auto [greek, changed3] = _dedup_options(q({"\u03AA\u03AB", "\u03CA\u03CB", "\u0394"}, 0));
  // The unrelated third choice is needed here: with the Greek pair alone, the merge would leave
  // one choice and no question to look at.
  ASSERT_TRUE(greek);
  EXPECT_TRUE(changed3);
  EXPECT_EQ((*greek)["options"].size(), 2u);
}

// Runs the folder walk over two temporary folders, one for shipped packs and one for the person's
// own. load_packs() returns the table and leaves its notes in PACK_ERRORS(), so a test reads both
// after the call.
class PackFolders : public TempHome {
 protected:
  // This override replaces the base SetUp(), so that one has to be called by hand, before the pack
  // folders are made.
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(bundle / "packs");
    fs::create_directories(content() / "packs");
  }
  fs::path shipped(const char* name) const { return bundle / "packs" / name; }
  fs::path user(const char* name) const { return content() / "packs" / name; }
};

TEST_F(PackFolders, LaterFileWithTheSameIdReplacesTheEarlier) {
  // Written in the order b, a, c so that the result cannot come from the order of creation. Files
  // load by name: a.json takes the id "quiz" first, then b.json replaces it and is the one named
  // in the note.
  write_file(user("b.json"), R"({"id": "quiz", "name": "From b"})");
  write_file(user("a.json"), R"({"id": "quiz", "name": "From a"})");
  write_file(user("c.json"), R"({"id": "other"})");
  // Must exist before load_packs() runs, or the warning would be logged with nobody capturing it.
  LogCapture log;
  const Json db = load_packs();
  EXPECT_THAT(PACK_ERRORS(), ElementsAre("b.json: another pack already uses id 'quiz', this one replaced it"));
  ASSERT_EQ(db.size(), 2u);
  // Sorted by key, "other" would come before "quiz". Finding "quiz" first shows that the table
  // keeps the order of loading and that a replacement does not move to the end.
  EXPECT_EQ(db.begin().key(), "quiz") << "keeps the place of the pack it replaced";
  EXPECT_EQ(db["quiz"]["name"], "From b");
  EXPECT_THAT(log.text(), HasSubstr("warning Pack load notes: b.json: another pack already uses id 'quiz'"));
}

TEST_F(PackFolders, ContentFolderFileReplacesTheShippedOneOfTheSameName) {
  // The file names are equal, so the name cannot decide the order: the shipped file has to load
  // before the person's for "Mine" to win. The override is noted like any other repeated id.
  write_file(shipped("base.json"), R"({"id": "base", "name": "Shipped"})");
  write_file(user("base.json"), R"({"id": "base", "name": "Mine"})");
  const Json db = load_packs();
  EXPECT_EQ(db["base"]["name"], "Mine");
  EXPECT_THAT(PACK_ERRORS(), ElementsAre("base.json: another pack already uses id 'base', this one replaced it"));
}

TEST_F(PackFolders, OrderAndWhatCountsAsAPackFile) {
  write_file(user("b.json"), R"({"id": "b"})");
  // This one goes in the other folder, so B.json and b.json do not collide on a file system that
  // ignores case.
  write_file(shipped("B.json"), R"({"id": "B"})");
  write_file(user("a.json"), R"({"id": "a"})");
  write_file(user("notes.txt"), "not a pack");
  write_file(user("x.JSON"), R"({"id": "upper"})");
  write_file(user("sub/inner.json"), R"({"id": "inner"})");
  // A folder whose name ends in .json, to check that the extension alone does not make something a
  // pack file.
  fs::create_directories(user("folder.json"));
  const Json db = load_packs();
  std::vector<std::string> ids;
  for (const auto& [id, pack] : db.items()) ids.push_back(id);
  EXPECT_THAT(ids, ElementsAre("B", "a", "b")) << "capitals first; only .json files directly in the folders";
  EXPECT_TRUE(PACK_ERRORS().empty());
}

TEST_F(PackFolders, OneBadFileNeverStopsTheOthers) {
  // The leading digits fix the loading order, so notes[0] to notes[4] can be matched to files 1 to
  // 5. The third file loads and still adds a note, for the one of its two questions that is
  // malformed.
  write_file(user("1-empty.json"), "");
  write_file(user("2-list.json"), "[]");
  write_file(user("3-good.json"), R"({"id": "good", "questions": [{"category": "c", "text": "t",
      "options": ["x", "y"], "answer": 0}, {"options": []}]})");
  write_file(user("4-cut.json"), R"({"id": "cut")");
  write_file(user("5-huge.json"), "");
  // resize_file() needs an existing file, hence the empty one written first. One byte over the
  // limit is enough for the refusal, and the size is what the note names, not the content.
  fs::resize_file(user("5-huge.json"), MAX_PACK_FILE_BYTES + 1);  // sparse: costs no disk
  const Json db = load_packs();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db["good"]["questions"].size(), 1u);
  const auto& notes = PACK_ERRORS();
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_THAT(notes[0], ::testing::AllOf(StartsWith("1-empty.json: not valid JSON ("), EndsWith(" — the file is empty")));
  EXPECT_EQ(notes[1], "2-list.json: top level should be a pack object, not a list");
  EXPECT_EQ(notes[2], "3-good.json: skipped 1 malformed question(s)");
  EXPECT_THAT(notes[3], StartsWith("4-cut.json: not valid JSON ("));
  EXPECT_EQ(notes[4], "5-huge.json: couldn't read file (the file is larger than 256 MB)");
}

TEST_F(PackFolders, MissingFoldersGiveAnEmptyTable) {
  // Absent folders are a normal state and not a fault: the table is empty and there is no note.
  fs::remove_all(bundle / "packs");
  fs::remove_all(content());
  EXPECT_TRUE(load_packs().empty());
  EXPECT_TRUE(PACK_ERRORS().empty());
}

TEST_F(PackFolders, ReloadReplacesEveryTable) {
  write_file(user("p.json"), R"({"id": "p", "categories": [{"id": "c", "name": "C"}],
      "questions": [{"category": "c", "text": "t", "options": ["x", "y"], "answer": 0}],
      "prompts": ["only one"]})");
  // Unlike load_packs(), which hands back a table, this call refreshes the shared ones that
  // PACK_DB(), QUESTIONS(), PROMPTS() and find_pack() read.
  reload_packs();
  EXPECT_EQ(PACK_DB().size(), 1u);
  EXPECT_EQ(QUESTIONS().size(), 1u);
  // The pack's single prompt stands alone, so the built-in prompts are not mixed in when a pack
  // brings its own.
  EXPECT_EQ(PROMPTS(), Json::array({"only one"}));
  ASSERT_NE(find_pack("p"), nullptr);
  EXPECT_EQ(find_pack("nope"), nullptr);
  fs::remove(user("p.json"));
  // With the file gone, a second reload has to clear what the first one stored. The prompts do not
  // become empty like the other tables but go back to the 19 used when no pack has any.
  reload_packs();
  EXPECT_TRUE(PACK_DB().empty());
  EXPECT_TRUE(QUESTIONS().empty());
  EXPECT_EQ(PROMPTS().size(), 19u);
}

}  // namespace
}  // namespace ploverly::content::testkit
