// Packwright's rules without its window: the ids it gives, what each editor
// stores or refuses, age ratings, the list rows and Guess Who import.
#include "designer/pack_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "tests/designer/designer_env.h"

namespace ploverly::designer {
namespace {

using ::testing::ElementsAre;
namespace tk = testkit;

// Starts from blank_pack, so a test names only the fields it cares about and the rest keep their
// blank values. A field given here replaces the blank one.
Json pack_with(std::initializer_list<std::pair<const char*, Json>> fields) {
  Json p = blank_pack();
  for (auto& [k, v] : fields) p[k] = v;
  return p;
}

// The warning an OK gave (empty when it stored an entry).
Warning warning_of(const Outcome& o) {
  auto* w = std::get_if<Warning>(&o);
  return w ? *w : Warning{};
}
// The entry an OK stored (null, and a failure, when it warned).
Json entry_of(const Outcome& o) {
  // EXPECT is used because ASSERT can't be used in a function that returns a value. On failure the
  // warning's text is printed, which tells why the entry was refused.
  auto* j = std::get_if<Json>(&o);
  EXPECT_NE(j, nullptr) << warning_of(o).text;
  return j ? *j : Json();
}

TEST(CategoryIds, FromTheNameOrNumbered) {
  // Two categories are held already, so a name with no usable characters falls back to their count
  // plus one: cat3.
  const Json two_cats = pack_with({{"categories", Json::array({Json::object(), Json::object()})}});
  struct {
    const char* name;
    const char* id;
  } cases[] = {
      {"Music", "music"},
      {"Pub Quiz! 2", "pubquiz2"},
      {"Ünïcode Café", "ünïcodecafé"},
      {"Ελληνικά", "ελληνικά"},
      {"日本の歴史", "日本の歴史"},
      {"An extremely long category name", "anextremelylongcateg"},  // 20 characters
      {"!!! ???", "cat3"},
      {"", "cat3"},
  };
  // Letters and digits of any script are kept in lower case and the rest is dropped, so "Pub Quiz!
  // 2" gives pubquiz2. The limit counts characters, not bytes.
  for (const auto& c : cases) EXPECT_EQ(category_id(c.name, two_cats), c.id) << c.name;
  // Ids are not made unique: two categories named Music share one.
  Json p = pack_with({{"categories", Json::array({{{"id", "music"}, {"name", "Music"}}})}});
  EXPECT_EQ(category_id("Music", p), "music");
}

TEST(PackIds, SlugOfTheNameNumberedWhileTakenAndKeptOnceGiven) {
  struct {
    const char* name;
    const char* slug;
  } cases[] = {{"Pub Quiz! 2", "pub-quiz-2"},
               {"  --Hello,   World--  ", "hello-world"},
               {"Ünï Café", "ünï-café"},
               {"!!!", "mypack"},
               {"", "mypack"},
               {"a very long pack name that goes on and on", "a-very-long-pack-name-that-goes"}};
  // Each run of other characters becomes one hyphen and none is left at either end. The long name
  // is cut to 31 characters, ending on a whole word with no trailing hyphen.
  for (const auto& c : cases) EXPECT_EQ(slug(c.name), c.slug) << c.name;

  const auto packs = tk::scratch("ids") / "packs";
  std::filesystem::create_directories(packs);
  Json first = pack_with({{"name", "Pub Quiz! 2"}});
  ensure_id(first, packs);
  EXPECT_EQ(first["id"], "pub-quiz-2");
  // The file name has nothing to do with the id, so the next pack can only find pub-quiz-2 taken
  // if ensure_id reads the ids inside the files.
  tk::write_file(packs / "anything.json", pack_text(first));
  Json second = pack_with({{"name", "Pub Quiz! 2"}});
  ensure_id(second, packs);
  // The number is appended to the whole slug; the 2 that belongs to the name is not counted up to
  // 3.
  EXPECT_EQ(second["id"], "pub-quiz-2-2");
  // A file that is no pack counts by its file name.
  tk::write_file(packs / "quiz.json", "not json at all");
  Json third = pack_with({{"name", "Quiz"}});
  ensure_id(third, packs);
  EXPECT_EQ(third["id"], "quiz-2");
  // An id, once given, stays whatever the name becomes.
  first["name"] = "Renamed";
  // The file saved above holds this very id, so a pack that already has one must not be checked
  // against the folder again, or it would be renumbered on each save.
  ensure_id(first, packs);
  EXPECT_EQ(first["id"], "pub-quiz-2");
}

TEST(Validate, NamesTheFirstProblemAndAcceptsBonusOnlyPacks) {
  const Json cat = {{"id", "music"}, {"name", "Music"}};
  // Two blank options are fine here: validate accepts this question in the "fine" row.
  const Json q = {{"category", "music"}, {"text", "?"}, {"options", {"a", "b", "", ""}}, {"answer", 0}};
  struct {
    const char* what;
    Json pack;
    // The order of the checks matters. The first row lacks both a name and a category, and only
    // the name is reported.
    std::optional<std::string> problem;
  } cases[] = {
      {"no name", pack_with({{"questions", Json::array({q})}}), "Give your pack a name first."},
      {"questions, no category", pack_with({{"name", "P"}, {"questions", Json::array({q})}}),
       "Add at least one category."},
      {"nothing at all", pack_with({{"name", "P"}, {"categories", Json::array({cat})}}),
       "Add at least one question or picture."},
      {"category deleted",
       pack_with({{"name", "P"}, {"categories", Json::array({{{"id", "film"}, {"name", "Film"}}})},
                  {"questions", Json::array({q})}}),
       "A question is in a category that no longer exists (music)."},
      {"fine", pack_with({{"name", "P"}, {"categories", Json::array({cat})}, {"questions", Json::array({q})}}),
       std::nullopt},
      {"bonus rounds only", pack_with({{"name", "P"}, {"oddone", Json::array({Json::object()})}}), std::nullopt},
  };
  // The last row has neither categories nor questions, so a category is demanded only when there
  // are questions. Its one odd-one-out entry is an empty object: validate counts entries and
  // doesn't look inside them.
  for (const auto& c : cases) EXPECT_EQ(validate(c.pack), c.problem) << c.what;
}

TEST(QuestionEditor, StoresWhatTheDialogShowsAndRefusesWhatCannotBePlayed) {
  const Json pack = pack_with({{"categories", Json::array({{{"id", "gen"}, {"name", "General"}},
                                                           {{"id", "late"}, {"name", "Late"}, {"adult", true}}})}});
  // The base form is valid, and each case copies it and spoils or changes one thing, so a warning
  // can only come from that change.
  QuestionForm f;
  f.category = "gen";
  f.text = "  Capital of France?  ";
  f.options = {"Paris", " Rome ", "", ""};

  auto tf = f;
  tf.true_false = true;
  // The correct answer counts from 0 while the message counts from 1: index 2 is the third option,
  // which a True/False question doesn't have.
  tf.correct = 2;
  EXPECT_EQ(warning_of(make_question(tf, pack, nullptr)),
            (Warning{"True / False", "For a True/False question the correct answer must be 1 (True) or 2 (False)."}));
  tf.correct = 1;
  const Json stored_tf = entry_of(make_question(tf, pack, nullptr));
  // The typed options Paris and Rome are replaced by the fixed pair when the box is ticked.
  EXPECT_EQ(stored_tf["options"], Json::array({"True", "False"}));
  EXPECT_EQ(stored_tf["answer"], 1);

  auto blank = f;
  blank.text = "  ";
  EXPECT_EQ(warning_of(make_question(blank, pack, nullptr)).text, "Add question text or a question image.");
  blank.image = "data:image/png;base64,AAAA";
  EXPECT_EQ(warning_of(make_question(blank, pack, nullptr)), Warning{}) << "a picture is enough";

  auto empty_answer = f;
  // Index 2 is one of the blank options. Blank options are allowed as long as the correct one has
  // text or a picture.
  empty_answer.correct = 2;
  EXPECT_EQ(warning_of(make_question(empty_answer, pack, nullptr)).text, "The correct option needs text or an image.");
  empty_answer.option_images[2] = "data:image/png;base64,AAAA";
  const Json pictured = entry_of(make_question(empty_answer, pack, nullptr));
  // Options without a picture are stored as null so that each picture stays at its option's index.
  // With no pictures at all the key is left out, as checked below.
  EXPECT_EQ(pictured["option_images"], Json::array({nullptr, nullptr, "data:image/png;base64,AAAA", nullptr}));

  const Json plain = entry_of(make_question(f, pack, nullptr));
  EXPECT_EQ(plain["text"], "Capital of France?");
  EXPECT_EQ(plain["options"], Json::array({"Paris", "Rome", "", ""}));
  EXPECT_FALSE(plain.contains("option_images"));
  EXPECT_FALSE(plain.contains("adult"));

  auto adult = f;
  adult.category = "late";
  // The form has no adult setting of its own here; the mark comes from the chosen category, which
  // is adult in the pack.
  EXPECT_EQ(entry_of(make_question(adult, pack, nullptr))["adult"], true);

  // Editing keeps what the dialog does not show; a cleared picture goes.
  const Json old = {{"id", "q7"},    {"sameas", "paris"}, {"category", "late"}, {"adult", true},
                    {"text", "Old"}, {"image", "data:x"}, {"options", {"a", "b"}}, {"answer", 0}};
  // The old entry is the base and the form is laid over it. id and sameas survive, the image goes
  // because the form has none, and adult goes because the category is now "gen", which isn't
  // adult.
  const Json edited = entry_of(make_question(f, pack, &old));
  EXPECT_EQ(edited["id"], "q7");
  EXPECT_EQ(edited["sameas"], "paris");
  EXPECT_FALSE(edited.contains("image"));
  EXPECT_FALSE(edited.contains("adult"));

  // A True/False question opens ticked; options beyond four are not shown.
  EXPECT_TRUE(question_form(stored_tf).true_false);
  // Only the exact pair in the order True, False ticks the box; swapped, it opens as an ordinary
  // question, so its answer index keeps its meaning.
  EXPECT_FALSE(question_form(Json{{"options", {"False", "True"}}, {"answer", 0}}).true_false);
  auto wide = question_form(Json{{"options", {"a", "b", "c", "d", "e"}}, {"answer", 4}});
  // Answer 4 points at the fifth option, which the form can't show, so the choice falls back to
  // the first.
  EXPECT_EQ(wide.correct, 0);
}

TEST(RevealEditor, KeepsTheFilledOptionsAndNumbersNewIds) {
  Json pack = pack_with({{"reveals", Json::array({{{"id", "rv001"}}, {{"id", "rv004"}}, {{"id", "x"}}})}});
  // Six slots with only the second and fifth filled; the marked one is index 4, Rome. Dropping the
  // blanks moves Rome to index 1, so the stored answer must be counted anew.
  RevealForm f{"", "data:image/png;base64,AAAA", {"", "Paris", "", "", "Rome", ""}, 4};
  const Json r = entry_of(make_reveal(f, pack, nullptr));
  EXPECT_EQ(r["options"], Json::array({"Paris", "Rome"}));
  EXPECT_EQ(r["answer"], 1);
  EXPECT_EQ(r["id"], "rv004");  // one more than the three held, even though one has that id
  EXPECT_EQ(r["text"], "Who or what is this?");
  const Json old = {{"id", "mine"}, {"extra", 1}};
  const Json edited = entry_of(make_reveal(f, pack, &old));
  EXPECT_EQ(edited["id"], "mine");
  // Unlike the question editor, this one builds the entry afresh and takes over only the id, so
  // unknown fields are lost on editing.
  EXPECT_FALSE(edited.contains("extra"));

  struct {
    RevealForm form;
    const char* warning;
  } refused[] = {
      {{"", std::nullopt, {"a", "b"}, 0}, "This round needs a picture."},
      {{"", "data:image/png;base64,AAAA", {"a"}, 0}, "Give at least two options."},
      {{"", "data:image/png;base64,AAAA", {"a", "b", ""}, 2}, "The option you marked correct is empty."},
  };
  // The last row has two filled options, enough for a round, but index 2 is blank, so it gets its
  // own warning.
  for (const auto& c : refused) EXPECT_EQ(warning_of(make_reveal(c.form, pack, nullptr)).text, c.warning);
}

TEST(AgeRatings, OnlyTheOfferedChoicesSurviveADialog) {
  struct {
    Json item;
    const char* label;
    // The label must be one of the dialog's choices, while the tag shows whatever number is
    // stored. 16 therefore has a tag but no label, the text "12" is read as a number, and a word
    // counts as no rating.
    const char* tag;
  } cases[] = {{Json{{"min_age", 16}}, "Everyone (no rating)", "[16+] "},
               {Json{{"min_age", 18}}, "18+", "[18+] "},
               {Json{{"min_age", "12"}}, "12+", "[12+] "},
               {Json{{"min_age", "adults"}}, "Everyone (no rating)", ""},
               {Json::object(), "Everyone (no rating)", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(age_label(c.item), c.label) << c.item.dump();
    EXPECT_EQ(age_tag(c.item), c.tag) << c.item.dump();
  }
  // Saved from its dialog, the item rated 16 loses its rating.
  BinaryForm f{"hilo", "q", "a", "b", "", age_label(Json{{"min_age", 16}}), 0};
  EXPECT_FALSE(entry_of(make_binary(f)).contains("min_age"));
  f.age = "15+";
  EXPECT_EQ(entry_of(make_binary(f))["min_age"], 15);
}

TEST(RoundEditors, RefuseBlankOrRepeatedOptions) {
  // A single space counts as blank, because options are trimmed before the check.
  EXPECT_EQ(warning_of(make_binary({"realfake", "q", "a", " ", "", "", 0})),
            (Warning{"Two-option round", "Both options need text."}));
  EXPECT_EQ(warning_of(make_oddone({"", "", "", {"a", "b", "", "d"}, 0})).text, "All four options need text.");
  // Options are compared trimmed and without regard to case, so "B" and "b " are the same.
  EXPECT_EQ(warning_of(make_oddone({"", "", "", {"a", "B", "b ", "d"}, 0})).text, "The four options must be different.");
  EXPECT_EQ(warning_of(make_rung({"q", {"a", "b", "c", ""}, 0})).text, "The question and all four options need text.");
  EXPECT_EQ(warning_of(make_rung({"q", {"a", "b", "c", "A"}, 0})).text, "The four options must be different.");

  // Each line is a clue and blank lines don't count, so this text holds just one and at least two
  // are needed.
  EXPECT_EQ(warning_of(make_guesswho({"", "only one\n\n  ", "", "", {"a", "b", "c", "d"}, 0})).title,
            "Needs more clues");
  EXPECT_EQ(warning_of(make_guesswho({"", "one\ntwo", "", "", {"a", "", "c", "d"}, 0})).title, "Missing options");
  EXPECT_EQ(warning_of(make_guesswho({"", "one\ntwo", "", "", {"a", "b", "c", "C"}, 0})).title, "Repeated options");
  // Clues are trimmed and keep the order they were typed in; a blank subject gets the standard
  // question.
  const Json gw = entry_of(make_guesswho({"", " hard \n\n easy ", "", "", {"a", "b", "c", "d"}, 2}));
  EXPECT_EQ(gw["subject"], "Who am I?");
  EXPECT_EQ(gw["clues"], Json::array({"hard", "easy"}));
  EXPECT_EQ(gw["answer"], 2);
}

TEST(PartyLists, NumberAnswersAreNumbers) {
  EXPECT_EQ(entry_of(make_party_item("numbers", "pair", "Pi?", "7.5"))["answer"], 7.5);
  const Json whole = entry_of(make_party_item("numbers", "pair", "Days?", "7"));
  // Whole numbers are stored as integers, so 7 doesn't turn into 7.0, which would show in the
  // saved file and the list row.
  EXPECT_TRUE(whole["answer"].is_number_integer());
  EXPECT_EQ(warning_of(make_party_item("numbers", "pair", "Days?", "seven")),
            (Warning{"Not a number", "The answer must be a number."}));
  // The whole text must be a number; reading the leading 7 and ignoring the rest would hide a
  // typing mistake.
  EXPECT_EQ(warning_of(make_party_item("numbers", "pair", "Days?", "7 days")).title, "Not a number");
  EXPECT_EQ(warning_of(make_party_item("lies", "pair", "A ___", " ")).text, "Enter the answer.");
  EXPECT_EQ(warning_of(make_party_item("prompts", "str", "  ", "")).text, "Enter some text.");
  // Only the "numbers" list converts its answers, so here the 7 stays text. A "str" list stores a
  // bare string instead of an object, as the next check shows.
  EXPECT_EQ(entry_of(make_party_item("lies", "pair", "A ___", "7")), (Json{{"text", "A ___"}, {"answer", "7"}}));
  EXPECT_EQ(entry_of(make_party_item("prompts", "str", " Say it ", "")), "Say it");
}

TEST(Rows, ShowEachEntryAndSurviveMalformedOnes) {
  const Json q = {{"category", "gen"},
                  {"adult", true},
                  {"text", std::string(60, 'x')},
                  {"options", {"Paris", "Rome"}},
                  {"answer", 1}};
  // Index 0 is shown as 1. The text is cut to 48 of its 60 characters, and answer 1 picks Rome.
  EXPECT_EQ(question_row(0, q), "  1.  [gen] 🔞 " + std::string(48, 'x') + "  ✓ Rome");
  // Missing or impossible values become a question mark: there is no category, and answer 3 points
  // past the single option.
  EXPECT_EQ(question_label(Json{{"text", "é"}, {"options", {"a"}}, {"answer", 3}}), "[?] é  ✓ ?");
  // Each é takes two bytes in UTF-8, so cutting at three bytes would split the second one.
  EXPECT_EQ(first_chars("ééééé", 3), "ééé");
  // The kind is padded to 11 characters so that the options line up from row to row.
  EXPECT_EQ(binary_row(Json{{"kind", "hilo"}, {"a", "Up"}, {"b", "Down"}, {"min_age", 12}}),
            "  [12+] [hilo       ] Up / Down");
  EXPECT_EQ(oddone_row(Json{{"options", {"a", "b", "c", "d"}}, {"answer", 2}}), "  c  ←  a, b, c, d");
  EXPECT_EQ(guesswho_row(Json{{"options", {"a", "b", "c", "d"}}, {"answer", 0}, {"clues", {"1", "2", "3"}}}),
            "  a  ·  3 clues");
  // Three kinds of damage: not an object, options that aren't a list, and an answer outside the
  // list. The row functions must give a text for each, since one bad entry must not stop the list
  // from being drawn.
  for (const Json& bad : {Json(42), Json{{"options", "abcd"}}, Json{{"options", {"a"}}, {"answer", 5}}}) {
    EXPECT_EQ(oddone_row(bad), "  (malformed item)");
    EXPECT_EQ(guesswho_row(bad), "  (malformed item)");
  }
  EXPECT_EQ(binary_row(Json("x")), "  (malformed item)");
  EXPECT_EQ(party_row(Json{{"text", "How many?"}, {"answer", 7}}), "How many?  →  7");
  // Only the lengths of the lists count, so plain numbers can stand in for real rounds.
  EXPECT_EQ(rounds_status(pack_with({{"binary", Json::array({1, 2})}, {"wipeout", Json::array({1})}})),
            "2 binary · 0 odd-one-out · 0 guess who · 1 ladder(s)");
  // Questions and pictures are listed even at zero, but bonus rounds appear only when there are
  // some, so binary and the others are absent here.
  EXPECT_EQ(pack_status(pack_with({{"questions", Json::array({1})}, {"oddone", Json::array({1, 2})}})),
            "1 question(s), 0 picture(s), 2 odd-one-out");
}

TEST(Ladders, AnyNumberOfRungsAndTheRoundsPoints) {
  std::vector<int> shown;
  // The tenth rung (index 9) reaches 3000 and each later one stays there, so a ladder may have
  // more rungs than there are point values.
  for (std::size_t i = 0; i < 12; ++i) shown.push_back(rung_points(i));
  EXPECT_THAT(shown, ElementsAre(100, 150, 250, 400, 600, 900, 1300, 1800, 2400, 3000, 3000, 3000));
  EXPECT_EQ(rung_row(11, Json{{"text", std::string(60, 'q')}}), "  3000 pts   " + std::string(52, 'q'));

  // A ladder with one rung is the author's to finish: it is shown and saved,
  // and the game leaves it out until it has three.
  const Json ladder = {{"title", "Short"}, {"rungs", {{{"text", "Q"}, {"options", {"a", "b", "c", "d"}}, {"answer", 0}}}}};
  Json pack = pack_with({{"id", "short"}, {"name", "Short"}, {"wipeout", Json::array({ladder})}});
  EXPECT_EQ(ladder_row(ladder), "  Short  ·  1 rungs");
  EXPECT_EQ(ladder_row(Json{{"rungs", Json::array()}}), "  Untitled ladder  ·  0 rungs");
  EXPECT_EQ(validate(pack), std::nullopt);
  // The pack goes through the game's own loader as saved text, so the test shows that an
  // unfinished ladder loads without a note.
  auto loaded = content::load_pack_text("short.json", pack_text(pack));
  EXPECT_THAT(loaded.notes, ::testing::IsEmpty());
  Json db = Json::object();
  db["short"] = *loaded.pack;
  // all_wipeout looks at packs keyed by id. One rung is fewer than three, so the only ladder is
  // filtered out here and not at load time.
  EXPECT_TRUE(content::all_wipeout(db).empty());
}

TEST(GuessWhoSets, ImportAddsUsableNewSetsAndCountsTheRest) {
  const Json good = {{"subject", "Who?"}, {"clues", {"hard", "easy"}}, {"options", {"A", "B", "C", "D"}}, {"answer", 1},
                     {"fact", "f"},       {"min_age", 12}};
  // Five options with one blank. Dropping the blank leaves the four a set needs, and the answer
  // moves from index 2 to 1, still pointing at "B".
  const Json blank_option = {{"clues", {"x1", "x2"}}, {"options", {"A", "", "B", "C", "D"}}, {"answer", 2}};
  Json file = {{"kind", "ploverly-guesswho"},
               {"version", 1},
               {"items",
                {good,
                 blank_option,
                 {{"options", {"A", "B", "C", "D"}}, {"answer", 0}},           // no clues
                 {{"clues", {"a", "b"}}, {"answer", 0}},                       // no options
                 {{"clues", {"a", "b"}}, {"options", {"A", "B", "C", "D"}}},  // no answer
                 {{"clues", {"a", "b"}}, {"options", {"A", "B", "C", "D"}}, {"answer", "1"}},
                 {{"clues", {"a", "b"}}, {"options", {"A", "", "C", "D"}}, {"answer", 1}},
                 "not a set"}}};
  Json pack = blank_pack();
  auto first = guesswho_import(pack, file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->added, 2);
  // Six of the eight items fail: the four described above, the one whose correct option is blank,
  // and the plain string. An answer given as the text "1" is not converted.
  EXPECT_EQ(first->unusable, 6);
  // A count of zero is left out of the summary, so nothing is said about sets already held.
  EXPECT_EQ(import_summary(*first), "2 added, 6 skipped as unusable");
  EXPECT_EQ(pack["guesswho"][0], (Json{{"subject", "Who?"},
                                       {"clues", {"hard", "easy"}},
                                       {"options", {"A", "B", "C", "D"}},
                                       {"answer", 1},
                                       {"fact", "f"},
                                       {"min_age", 12}}));
  EXPECT_EQ(pack["guesswho"][1]["options"], Json::array({"A", "B", "C", "D"}));
  EXPECT_EQ(pack["guesswho"][1]["answer"], 1);
  EXPECT_EQ(pack["guesswho"][1]["subject"], "Who am I?");

  // The second set was stored without its blank option, so it differs from the one in the file and
  // must still be recognised as already held.
  auto again = guesswho_import(pack, file);
  EXPECT_EQ(again->added, 0);
  EXPECT_EQ(again->already, 2);
  EXPECT_EQ(pack["guesswho"].size(), 2u);

  // A whole pack brings its sets; the export reads back in as the same sets.
  Json other = blank_pack();
  // A whole pack has no "kind" or "items"; its sets are found under "guesswho" instead.
  EXPECT_EQ(guesswho_import(other, Json{{"name", "P"}, {"guesswho", {good}}})->added, 1);
  Json copy = blank_pack();
  EXPECT_EQ(guesswho_import(copy, guesswho_export(pack))->added, 2);
  // Comparing the full lists shows that export and import lose no field and keep the order.
  EXPECT_EQ(copy["guesswho"], pack["guesswho"]);
  EXPECT_EQ(guesswho_export(pack)["from"], "");
  // A file without any sets gives no result at all, which callers can tell apart from a result
  // with nothing added. The same holds for JSON that isn't an object.
  EXPECT_FALSE(guesswho_import(pack, Json{{"items", Json::array()}}));
  EXPECT_FALSE(guesswho_import(pack, Json::array()));
}

}  // namespace
}  // namespace ploverly::designer
