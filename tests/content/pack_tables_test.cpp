// The derived tables built from the pack table, and the lobby's category offer.
#include <gmock/gmock.h>

#include "content/packs.h"

namespace ploverly::content {
namespace {

using ::testing::ElementsAre;

// A pack table made the way the loader makes it.
Json db_of(std::initializer_list<Json> packs) {
  // Each argument must be an object that the loader accepts, with a text id or none, because the
  // result is used without checking it. Loading from text means the tables are tested on
  // normalised packs. Two packs with the same id end up as one entry, the later one.
  Json db = Json::object();
  for (const auto& p : packs) {
    auto r = load_pack_text(p.value("id", std::string("pack")) + ".json", p.dump());
    // The id is copied out first, because the next line moves the pack it is read from.
    const std::string id = (*r.pack)["id"].get<std::string>();
    db[id] = std::move(*r.pack);
  }
  return db;
}

Json question(const char* category, Json extra = Json::object()) {
  Json q{{"category", category}, {"text", "Q"}, {"options", {"a", "b"}}, {"answer", 0}};
  // The extra keys are applied last, so they can override the defaults as well as add to them.
  q.update(extra);
  return q;
}

// A question's own id and adult flag win over the defaults, but its pack field is always
// overwritten. Generated ids use the position in the pack's list, so the fourth question is p:3
// even though the second one brought its own id.
TEST(PackTables, QuestionsCarryTheirDefaults) {
  const Json db = db_of({Json{{"id", "p"},
                              {"categories", {{{"id", "grown"}, {"name", "G"}, {"adult", true}}, {{"id", "kids"}, {"name", "K"}}}},
                              {"questions",
                               {question("grown"), question("kids", {{"id", "own"}, {"min_age", 8}}),
                                question("grown", {{"adult", false}, {"pack", "elsewhere"}}), question("unknown"),
                                question("kids", {{"min_age", 1e30}})}}}});
  const Json qs = all_questions(db);
  ASSERT_EQ(qs.size(), 5u);
  // Converting 1e30 straight to an int would be undefined, so the table must already hold a
  // smaller number that is still above any real age.
  EXPECT_GT(qs[4]["min_age"].get<int>(), 99) << "a huge age stays out of reach when read as an int";
  EXPECT_EQ(qs[0]["id"], "p:0");
  EXPECT_EQ(qs[0]["adult"], true) << "from its category";
  EXPECT_EQ(qs[0]["min_age"], 0);
  EXPECT_EQ(qs[1]["id"], "own");
  EXPECT_EQ(qs[1]["min_age"], 8);
  EXPECT_EQ(qs[2]["adult"], false) << "its own flag wins";
  EXPECT_EQ(qs[2]["pack"], "p") << "always the owning pack";
  EXPECT_EQ(qs[3]["adult"], false) << "category not in the pack";
  EXPECT_EQ(qs[3]["id"], "p:3");
}

// Category ids are shared between packs in this table. The later pack's x takes over the value but
// keeps the first position. The lobby offer works differently and names the pack along with each
// category.
TEST(PackTables, CategoriesAreGlobalLaterPackWins) {
  const Json db = db_of({Json{{"id", "a"}, {"categories", {{{"id", "x"}, {"name", "X from a"}}, {{"id", "y"}, {"name", "Y"}}}}},
                         Json{{"id", "b"}, {"categories", {{{"id", "x"}, {"name", "X from b"}}}}}});
  const Json cats = all_categories(db);
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats.begin().key(), "x");
  EXPECT_EQ(cats["x"]["name"], "X from b");
}

TEST(PackTables, FallbacksOnlyWhenNoPackSuppliesAny) {
  // Each entry here is unusable: a blank prompt, a number where a prompt belongs, and a lie with
  // an empty answer. A list without usable entries counts as no list at all, so the built-in ones
  // step in.
  const Json none = db_of({Json{{"id", "p"}, {"prompts", {"  ", 5}}, {"lies", {{{"text", "x ___"}, {"answer", ""}}}}}});
  EXPECT_EQ(all_prompts(none).size(), 19u);
  EXPECT_EQ(all_prompts(none)[0], "The worst possible thing to shout in a quiet library.");
  EXPECT_EQ(all_draw_prompts(none).size(), 10u);
  EXPECT_EQ(all_numbers(none).size(), 14u);
  // 7 × 24 × 60 = 10,080. The index also pins the order of the built-in list.
  EXPECT_EQ(all_numbers(none)[9], Json({{"text", "How many minutes are in a full week?"}, {"answer", 10080}}));
  EXPECT_EQ(all_lies(none).size(), 14u);
  EXPECT_EQ(all_lies(none)[4], Json({{"text", "A group of flamingos is officially called a ___."}, {"answer", "flamboyance"}}));

  const Json one = db_of({Json{{"id", "p"},
                               {"prompts", {"  A prompt.  "}},
                               {"draw_prompts", {"a cat"}},
                               {"numbers", {{{"text", "N?"}, {"answer", "12"}}, {{"text", "W?"}, {"answer", "twelve"}}, {{"text", "M?"}}}},
                               {"lies", {{{"text", "x ___"}, {"answer", "y"}, {"decoys", {"z"}}}, {{"text", "x ___"}, {"answer", 0}}}}}});
  EXPECT_EQ(all_prompts(one), Json::array({"A prompt."}));
  EXPECT_EQ(all_draw_prompts(one), Json::array({"a cat"}));
  // An answer given as text is accepted if it reads as a number, and it stays text in the table. A
  // word or a missing answer drops the entry.
  EXPECT_EQ(all_numbers(one), Json::array({{{"text", "N?"}, {"answer", "12"}}}));
  // The second lie is dropped because an answer of 0 counts as no answer. Optional decoys are
  // carried over.
  EXPECT_EQ(all_lies(one), Json::array({{{"text", "x ___"}, {"answer", "y"}, {"decoys", {"z"}}}}));
}

TEST(PackTables, AgeRatings) {
  struct Case {
    Json min_age;
    int age;
  } cases[] = {{"word", 0}, {30, 21}, {-4, 0}, {15.9, 15}, {"12", 12}, {nullptr, 0}, {"", 0}, {true, 0},
                 // Ratings the way people write them.
                 {"18+", 18}, {"15+", 15}, {" 12 and up", 12}, {"PG-13", 0},
                 // Beyond the range of a machine integer is still a number: it clamps, never falls to 0.
                 {1e30, 21}, {-1e30, 0}, {"99999999999999999999", 21}, {"-99999999999999999999", 0},
                 {18446744073709551615ull, 21}};
  // Ages are held between 0 and 21, and fractions are cut off, so 15.9 gives 15. Text is read from
  // its leading number after any spaces: "18+" gives 18, but "PG-13" starts with letters and gives
  // 0. Huge values have to be clamped before they are converted, or they could wrap round to a low
  // age.
  for (const auto& c : cases) EXPECT_EQ(_age_of(Json{{"min_age", c.min_age}}), c.age) << c.min_age.dump();
  EXPECT_EQ(_age_of(Json::object()), 0);
}

// Trivia questions differ from _age_of when a rating cannot be read. There, a word or true gives
// 0, which suits everyone; here it gives a value meant to keep the question away from players.
// Only a missing or blank rating, a no-break space included, means no limit.
TEST(PackTables, TriviaAgesReadAsRatingsAndFailClosed) {
  struct Case {
    Json min_age;
    long long age;
  } cases[] = {
      {"18+", 18}, {"15+", 15}, {"12", 12}, {" 7 ", 7}, {16, 16},                              // read as written
      {nullptr, 0}, {"", 0}, {"\u00a0", 0},                                                   // no rating
      {"adults", UNREADABLE_TRIVIA_AGE}, {"R", UNREADABLE_TRIVIA_AGE}, {true, UNREADABLE_TRIVIA_AGE},  // unreadable
      {Json::array(), UNREADABLE_TRIVIA_AGE},
  };
  for (const auto& c : cases) {
    const Json db = db_of({Json{{"id", "p"}, {"questions", {question("c", {{"min_age", c.min_age}})}}}});
    const Json qs = all_questions(db);
    ASSERT_EQ(qs.size(), 1u) << c.min_age.dump();
    EXPECT_EQ(qs[0]["min_age"], c.age) << c.min_age.dump();
  }
  // So a room with a child is never offered an "18+" category.
  const Json db = db_of({Json{{"id", "p"},
                              {"categories", {{{"id", "late"}, {"name", "Late night"}}}},
                              {"questions", {question("late", {{"min_age", "18+"}})}}}});
  install_pack_db(db);
  // The category is not marked as adult, so the question's own rating of 18 is what keeps it from
  // a player aged 9. The empty braces mean that no packs were picked and all are allowed, which is
  // not the same as an empty list.
  EXPECT_TRUE(enabled_categories_for(9, false, {}).empty());
  EXPECT_EQ(enabled_categories_for(30, false, {}).size(), 1u);
  // The installed table is shared by the whole process, so it is emptied again before other tests
  // run.
  install_pack_db(Json::object());
}

TEST(PackTables, RevealsRepointTheirAnswer) {
  const Json db = db_of({Json{{"id", "p"},
                              {"reveals",
                               {{{"image", "data:image/png;base64,AA"}, {"options", {"", "B", "C"}}, {"answer", 2}, {"extra", 1}},
                                {{"image", "data:image/png;base64,AA"}, {"options", {"", "B", "C"}}, {"answer", 0}},
                                {{"image", "http://x/y.png"}, {"options", {"A", "B"}}, {"answer", 0}},
                                {{"image", "data:image/svg+xml;base64,AA"}, {"options", {" A ", "B"}}, {"answer", 1},
                                 {"text", "Who?"}, {"id", "mine"}},
                                {{"image", "data:image/png;base64,AA"}, {"options", {"A", " "}}, {"answer", 0}}}}}});
  const Json r = all_reveals(db);
  // Two of the five survive. The second one's answer points at the blank option, the third picture
  // is not embedded, and the last has a single usable option.
  ASSERT_EQ(r.size(), 2u);
  // Answer 2 meant "C". With the blank option removed, "C" sits at index 1, so the answer moves
  // along with it. The entry is built from known fields only, which is why "extra" is gone.
  EXPECT_EQ(r[0], Json({{"id", "p:0"}, {"pack", "p"}, {"image", "data:image/png;base64,AA"}, {"options", {"B", "C"}},
                        {"answer", 1}, {"text", "Who or what is this?"}}));
  EXPECT_EQ(r[1]["options"], Json({" A ", "B"})) << "kept entries keep their spaces";
  EXPECT_EQ(r[1]["id"], "mine");
  EXPECT_EQ(r[1]["text"], "Who?");
}

TEST(PackTables, TwoOptionAndOddOneOut) {
  const Json db = db_of({Json{{"id", "p"},
                              {"binary",
                               {{{"a", "A"}, {"b", "B"}},
                                {{"kind", "hilo"}, {"a", "A"}, {"b", "B"}, {"answer", "1"}, {"min_age", 30}},
                                {{"kind", "other"}, {"a", "A"}, {"b", "B"}},
                                {{"a", "A"}, {"b", ""}},
                                {{"a", "A"}, {"b", "B"}, {"answer", 2}}}},
                              {"oddone",
                               {{{"options", {"a", "b", "c", "d"}}, {"answer", 3}},
                                {{"options", {"a", "b", "c"}}},
                                {{"options", {"a", "b", "c", ""}}},
                                {{"options", {"a", "b", "c", "d"}}, {"answer", 4}}}}}});
  const Json bin = all_binary(db);
  // The refused entries have an unknown kind, a blank side and an answer other than 0 or 1. A
  // missing kind becomes realfake and a missing answer becomes 0.
  ASSERT_EQ(bin.size(), 2u);
  EXPECT_EQ(bin[0], Json({{"pack", "p"}, {"kind", "realfake"}, {"text", ""}, {"a", "A"}, {"b", "B"}, {"answer", 0},
                          {"fact", ""}, {"min_age", 0}}));
  // The answer was given as the text "1" and comes out as a number. Guess-who entries are stricter
  // and refuse a text answer.
  EXPECT_EQ(bin[1]["answer"], 1);
  EXPECT_EQ(bin[1]["min_age"], 21);
  const Json odd = all_oddone(db);
  // Four non-blank options are needed, and the answer must be one of the indexes 0 to 3.
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0], Json({{"pack", "p"}, {"text", "Which is the odd one out?"}, {"options", {"a", "b", "c", "d"}},
                          {"answer", 3}, {"fact", ""}, {"min_age", 0}}));
}

TEST(PackTables, LaddersNeedThreeUsableRungs) {
  const Json good{{"text", "R"}, {"options", {"1", "2", "3", "4"}}, {"answer", 1}, {"junk", true}};
  // The blank question text makes this rung unusable. Such a rung is removed by itself, and the
  // ladder is judged by what remains: "Two" is left with two rungs and is refused, while "Three"
  // still has three.
  const Json bad{{"text", " "}, {"options", {"1", "2", "3", "4"}}};
  const Json db = db_of({Json{{"id", "p"},
                              {"wipeout",
                               {{{"title", "Two"}, {"rungs", {good, good, bad}}},
                                {{"title", "Three"}, {"rungs", {good, bad, good, good}}},
                                {{"title", "Not a list"}, {"rungs", "x"}}}}}});
  const Json w = all_wipeout(db);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]["title"], "Three");
  ASSERT_EQ(w[0]["rungs"].size(), 3u);
  // Rungs are rebuilt from known fields, so "junk" does not reach the table.
  EXPECT_EQ(w[0]["rungs"][0], Json({{"text", "R"}, {"options", {"1", "2", "3", "4"}}, {"answer", 1}}));
}

TEST(PackTables, GuessWho) {
  // Nine entries, eight of them not blank. Clues are trimmed, blanks are removed, and the first
  // six are kept, so "7" and "8" are cut.
  const Json clues = Json::array({"1", "2", " 3 ", "", "4", "5", "6", "7", "8"});
  const Json db = db_of({Json{{"id", "p"},
                              {"guesswho",
                               {{{"clues", clues}, {"options", {"A", "", "B", "C", "D"}}, {"answer", 2}, {"subject", "Who am I?"}},
                                {{"clues", clues}, {"options", {"A", "", "B", "C", "D"}}, {"answer", 1}},
                                {{"clues", clues}, {"options", {"A", "B", "C", "D"}}, {"answer", "1"}},
                                {{"clues", {"only one", " "}}, {"options", {"A", "B", "C", "D"}}, {"answer", 0}},
                                {{"clues", clues}, {"options", {"A", "B", "C"}}, {"answer", 0}}}}}});
  const Json g = all_guesswho(db);
  // Only the first entry passes: its answer 2 meant "B", which is index 1 once the blank option is
  // gone. The others fail because the answer points at the blank, the answer is text, only one
  // clue is usable, or there are just three options.
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0], Json({{"pack", "p"}, {"clues", {"1", "2", "3", "4", "5", "6"}}, {"options", {"A", "B", "C", "D"}},
                        {"answer", 1}, {"subject", "Who am I?"}, {"fact", ""}, {"min_age", 0}}));
}

// These five tables have no built-in fallback, so bad input leaves them empty. Values of the wrong
// type, and list items that are not objects, must be passed over without throwing.
TEST(PackTables, BadBonusListsContributeNothing) {
  const Json db = db_of({Json{{"id", "p"}, {"reveals", "x"}, {"binary", nullptr}, {"oddone", 5},
                              {"wipeout", {1, "a", nullptr}}, {"guesswho", Json::object()}}});
  EXPECT_TRUE(all_reveals(db).empty());
  EXPECT_TRUE(all_binary(db).empty());
  EXPECT_TRUE(all_oddone(db).empty());
  EXPECT_TRUE(all_wipeout(db).empty());
  EXPECT_TRUE(all_guesswho(db).empty());
}

// Gives each offered category as pack/id in the order of the offer, so a test can see which pack
// supplied an id that two packs share.
std::vector<std::string> offered(int youngest, bool allow_adult,
                                 const std::optional<std::vector<std::string>>& packs = std::nullopt) {
  std::vector<std::string> out;
  for (const auto& c : enabled_categories_for(youngest, allow_adult, packs))
    out.push_back(c["pack"].get<std::string>() + "/" + c["id"].get<std::string>());
  return out;
}

TEST(CategoryOffer, AgesAdultContentAndPacks) {
  install_pack_db(db_of({
      Json{{"id", "a"},
           {"categories",
            {{{"id", "late"}, {"name", "Late"}, {"adult", true}},
             {{"id", "empty"}, {"name", "Empty"}, {"adult", true}},
             {{"id", "teen"}, {"name", "Teen"}, {"emoji", "🎸"}},
             {{"id", "mixed"}, {"name", "Mixed"}}}},
           {"questions",
            {question("late", {{"min_age", 15}}), question("late", {{"min_age", 16}}),
             question("teen", {{"min_age", 13}}), question("mixed", {{"adult", true}})}}},
      Json{{"id", "b"},
           {"categories",
            {{{"id", "teen"}, {"name", "Teen again"}}, {{"id", "kids"}, {"name", "Kids"}}, {{"id", "ancient"}, {"name", "Old"}}}},
           {"questions",
            {question("teen"), question("kids", {{"min_age", nullptr}}), question("ancient", {{"min_age", 1e30}})}}},
  }));
  // An adult category's floor is its lowest question rating, here 15 out of 15 and 16. Without
  // questions it is 18. The lookup uses the installed table, so the packs have to be installed
  // first.
  EXPECT_EQ(_category_floor("a", "late"), 15);
  EXPECT_EQ(_category_floor("a", "empty"), 18);

  // "empty" is left out for having no questions, b's teen because a already offers that id, and
  // "ancient" because its rating is out of reach.
  EXPECT_THAT(offered(15, true), ElementsAre("a/late", "a/teen", "a/mixed", "b/kids"));
  EXPECT_THAT(offered(14, true), ElementsAre("a/teen", "a/mixed", "b/kids")) << "adult floor not reached";
  // At 12, a's teen question (13) no longer fits, so that id is free and b's unrated version takes
  // it, in b's place in the order.
  EXPECT_THAT(offered(12, true), ElementsAre("a/mixed", "b/teen", "b/kids")) << "a's teen questions too old";
  // "mixed" goes as well, although the category is not marked as adult: its only question is.
  EXPECT_THAT(offered(99, false), ElementsAre("a/teen", "b/kids")) << "no players; adult content off";
  // Unknown pack names are ignored. With a not picked, b's teen has no rival.
  EXPECT_THAT(offered(99, true, std::vector<std::string>{"b", "nope"}), ElementsAre("b/teen", "b/kids"));
  EXPECT_TRUE(offered(99, true, std::vector<std::string>{}).empty()) << "an empty pick means no packs";

  const Json first = enabled_categories_for(15, true, std::nullopt)[1];
  // The whole object is compared, so the adult flag or a rating must not appear in what the lobby
  // receives.
  EXPECT_EQ(first, Json({{"id", "teen"}, {"name", "Teen"}, {"emoji", "🎸"}, {"pack", "a"}}));
  EXPECT_EQ(enabled_categories_for(15, true, std::nullopt)[0]["emoji"], "");
  install_pack_db(Json::object());
}

}  // namespace
}  // namespace ploverly::content
