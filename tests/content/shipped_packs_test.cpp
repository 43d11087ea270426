// The quiz packs that ship with the game: they load without a single load
// note, and there is enough of everything for a real party.
#include <set>

#include "content/packs.h"
#include "tests/content/temp_home.h"

namespace ploverly::content::testkit {
namespace {

class ShippedPacks : public TempHome {
 protected:
  void SetUp() override {
    // The base has to run first, because it sets a temporary program folder that would otherwise
    // replace the one chosen below.
    TempHome::SetUp();
    // The real program folder (the source tree), but a throw-away HOME.
    set_bundle_for_tests(fs::path(PLOVERLY_SOURCE_DIR));
    // Loading comes after both folders are set, so the tables the tests read are filled from the
    // source tree.
    reload_packs();
  }
};

TEST_F(ShippedPacks, LoadWithNoNotes) {
  EXPECT_TRUE(PACK_ERRORS().empty()) << ::testing::PrintToString(PACK_ERRORS());
  EXPECT_GE(PACK_DB().size(), 3u);
}

TEST_F(ShippedPacks, HoldEnoughTriviaForAMixedAgeParty) {
  const Json& qs = QUESTIONS();
  EXPECT_GE(qs.size(), 250u);
  std::set<std::string> used;
  int with_fact = 0;
  for (const auto& q : qs) {
    used.insert(q.value("category", ""));
    // The type is checked before get, which throws when the value is not a string.
    if (q.contains("fact") && q["fact"].is_string() && !q["fact"].get<std::string>().empty()) ++with_fact;
  }
  EXPECT_GE(used.size(), 10u);
  // At least 80 percent, written in whole numbers so nothing is rounded: 250 questions need 200
  // with a fact.
  EXPECT_GE(with_fact * 10, static_cast<int>(qs.size()) * 8) << "most questions explain their answer";

  bool adult_category = false, family_category = false;
  for (const auto& [id, cat] : CATEGORIES().items()) {
    int in_cat = 0, grown_up = 0, for_all = 0;
    for (const auto& q : qs) {
      if (q.value("category", "") != id) continue;
      ++in_cat;
      // A question without min_age reads as 0 and so counts as playable at any age.
      const int age = q.value("min_age", 0);
      if (age >= 16) ++grown_up;
      if (age == 0) ++for_all;
    }
    // Without in_cat > 0, an adult category with no questions would pass as 0 == 0.
    if (cat.value("adult", false) && in_cat > 0 && grown_up == in_cat) adult_category = true;
    if (!cat.value("adult", false) && in_cat >= 20 && for_all == in_cat) family_category = true;
    EXPECT_FALSE(cat.value("emoji", "").empty()) << id;
  }
  EXPECT_TRUE(adult_category) << "an adult category whose questions all carry a grown-up age";
  EXPECT_TRUE(family_category) << "a family category playable at any age";
}

TEST_F(ShippedPacks, FillEveryBonusRound) {
  struct {
    const char* what;
    const Json& table;
    std::size_t at_least;
  } cases[] = {
      {"prompts", PROMPTS(), 20},   {"draw prompts", DRAW_PROMPTS(), 20}, {"numbers", NUMBERS(), 20},
      {"lies", LIES(), 20},         {"two-option items", BINARY(), 20},   {"odd one out", ODDONE(), 20},
      {"guess who", GUESSWHO(), 20}, {"reveals", REVEALS(), 12},          {"ladders", WIPEOUT(), 4},
  };
  for (const auto& c : cases) EXPECT_GE(c.table.size(), c.at_least) << c.what;

  // The shipped items replace the built-in fallbacks.
  EXPECT_NE(PROMPTS().size(), DEFAULT_PROMPTS.size());

  std::set<std::string> kinds;
  for (const auto& b : BINARY()) kinds.insert(b.value("kind", ""));
  // The count is exact: a fourth kind fails, and an item without a kind adds the empty string as
  // one more.
  EXPECT_EQ(kinds.size(), 3u);

  int long_ladders = 0;
  for (const auto& w : WIPEOUT())
    if (w["rungs"].size() >= 8) ++long_ladders;
  EXPECT_GE(long_ladders, 4);

  for (const auto& r : REVEALS()) {
    // A reveal without an image reads as an empty string and fails the check below, where rfind
    // from position 0 tests only the start of the text.
    const std::string img = r.value("image", "");
    EXPECT_TRUE(img.rfind("data:image/png;base64,", 0) == 0 || img.rfind("data:image/jpeg;base64,", 0) == 0)
        << r.value("id", "?");
  }

  int logos = 0;
  for (const auto& [id, pack] : PACK_DB().items())
    if (pack.contains("logo") && pack["logo"].is_string()) ++logos;
  EXPECT_GE(logos, 1);
}

}  // namespace
}  // namespace ploverly::content::testkit
