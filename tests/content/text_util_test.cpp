// The text helpers every pack and message goes through.
#include <gtest/gtest.h>

#include "content/pack_loader.h"
#include "content/text_util.h"

namespace ploverly::content {
namespace {

TEST(TextUtil, TrimAndBlankKnowUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    const char* trimmed;
  } kCases[] = {
      {"  Paris\t\n", "Paris"},
      {"Paris\u00a0", "Paris"},                        // no-break space
      {"\u3000Tokyo\u2003", "Tokyo"},                  // ideographic and em spaces
      {"\u202fNew\u00a0York\u2028", "New\u00a0York"},  // the inside is left alone
      {"\u0085x\u205f", "x"},
      {"\u00a0\u2000\u200a", ""},
      {"", ""},
      {"caf\u00e9", "caf\u00e9"},                      // letters that end in a continuation byte
      {"\u2060word\u200b", "\u2060word\u200b"},        // joiners and zero-width spaces are not white space
      {"\xa0x\xc2", "\xa0x\xc2"},                      // broken UTF-8 is not white space either
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(is_blank(c.text), std::string(c.trimmed).empty()) << c.text;
  }
}

TEST(TextUtil, ChoicesThatDifferOnlyByANoBreakSpaceAreOne) {
  Json q = {{"category", "c"}, {"text", "Capital of France?"}, {"options", {"Paris", "Paris\u00a0", "Lyon"}},
            {"answer", 1}};
  auto [fixed, changed] = _dedup_options(q);
  ASSERT_TRUE(fixed);
  EXPECT_TRUE(changed);
  EXPECT_EQ((*fixed)["options"], Json({"Paris", "Lyon"}));
  EXPECT_EQ((*fixed)["answer"], 0);
}

TEST(TextUtil, LeadingWholeNumber) {
  struct Case {
    Json v;
    std::optional<long long> n;
  } kCases[] = {{"18+", 18}, {" 15+ ", 15}, {"12 and up", 12}, {"7", 7}, {9, 9},
                {"+18", 18}, {"PG-13", std::nullopt}, {"", std::nullopt}, {true, std::nullopt},
                {"99999999999999999999+", std::numeric_limits<long long>::max()}};
  for (const auto& c : kCases) EXPECT_EQ(leading_whole_number(c.v), c.n) << c.v.dump();
}

}  // namespace
}  // namespace ploverly::content
