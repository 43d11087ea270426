/*
 * Feeds small generated or literal texts to read_json and checks the problem it reports, the value
 * it builds and the wording of its refusals. The three helpers make texts with an exact depth,
 * member count or item count, so a case can sit right at a limit or one past it. Accepted texts
 * are compared with what Json::parse makes of them, and two large inputs check deep nesting and
 * very wide objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/runtime/json_reader.h"

using ploverly::Json;
using ploverly::JsonLimits;
using ploverly::JsonProblem;
using ploverly::read_json;

namespace {

// nested(2) gives "[[]]". No list here holds more than one item, so only the depth or byte limit
// can refuse it.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Keys are k0, k1 and so on, each with its own number as value. Text in first must be a complete
// member without a trailing comma; it comes on top of the count, so the object then has members +
// 1.
std::string object_of(int members, const char* first = "") {
  std::string s = "{";
  s += first;
  // The comma is left out only for k0 with an empty first: object_of(2) gives {"k0":0,"k1":1},
  // while a first of "a":1 puts a comma before k0 too.
  for (int i = 0; i < members; ++i) s += (i || *first ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return s + "}";
}

std::string list_of(int items) {
  std::string s = "[";
  for (int i = 0; i < items; ++i) s += (i ? ",0" : "0");
  return s + "]";
}

}  // namespace

TEST(JsonReader, EachLimitHoldsAtItsValueAndRefusesOneMore) {
  // Small, distinct limits keep the cases short. The quotes count towards max_bytes: 62 letters
  // make 64 bytes. An empty innermost object still counts as a level.
  const JsonLimits limits{.max_bytes = 64, .max_depth = 4, .max_members = 5, .max_items = 6};
  struct Case {
    const char* what;
    std::string text;
    JsonProblem problem;
  } cases[] = {
      {"4 levels", nested(4), JsonProblem::none},
      {"5 levels", nested(5), JsonProblem::too_deep},
      {"5 levels of objects", R"({"a":{"b":{"c":{"d":{}}}}})", JsonProblem::too_deep},
      {"5 members", object_of(5), JsonProblem::none},
      {"6 members", object_of(6), JsonProblem::too_many_members},
      // A key given twice is read twice: it counts twice.
      {"6 members, one key repeated", R"({"a":1,"a":2,"a":3,"a":4,"a":5,"a":6})", JsonProblem::too_many_members},
      {"6 members one level down", "[" + object_of(6) + "]", JsonProblem::too_many_members},
      {"6 items", list_of(6), JsonProblem::none},
      {"7 items", list_of(7), JsonProblem::too_many_items},
      {"7 items inside an object", R"({"x":[1,2,3,4,5,6,7]})", JsonProblem::too_many_items},
      // The counts are per object and per list, not for the whole text.
      {"6 items in each of 2 lists", "[" + list_of(5) + "," + list_of(5) + "]", JsonProblem::none},
      {"64 bytes", "\"" + std::string(62, 'x') + "\"", JsonProblem::none},
      {"65 bytes", "\"" + std::string(63, 'x') + "\"", JsonProblem::too_long},
      {"not JSON", "{\"a\":", JsonProblem::not_json},
      {"trailing text", "{} {}", JsonProblem::not_json},
      {"not UTF-8", "\"\xff\"", JsonProblem::not_json},
      {"empty", "", JsonProblem::not_json},
  };
  for (const auto& c : cases) {
    const auto r = read_json(c.text, limits);
    EXPECT_EQ(r.problem, c.problem) << c.what;
    EXPECT_EQ(r.ok(), c.problem == JsonProblem::none) << c.what;
    // A refusal must leave a null value, never a partly built one.
    if (!r.ok()) {
      EXPECT_TRUE(r.value.is_null()) << c.what;
    }
  }
}

TEST(JsonReader, BuildsTheSameValueAsTheLibrarysOwnParser) {
  const char* texts[] = {
      R"({"type":"join","code":"ABCD","age":12,"big":18446744073709551615,"neg":-9223372036854775808,)"
      R"("f":1.5e3,"t":true,"n":null,"list":[1,[2,{"deep":["x"]}],{}],"s":"caf\u00e9 \ud83c\udf89"})",
      R"({"k":1,"m":2,"k":3})",  // a repeated key keeps its first place and its last value
      R"([[], {}, "", 0, -0.0])",
      "\"just text\"",
      "42",
  };
  for (const char* t : texts) {
    const auto r = read_json(t, JsonLimits{});
    ASSERT_TRUE(r.ok()) << t;
    EXPECT_EQ(r.value, Json::parse(t)) << t;
    // Equality alone can hide a difference, since -0.0 equals 0.0 as a number; the dumped text
    // also compares member order and how numbers are written.
    EXPECT_EQ(r.value.dump(), Json::parse(t).dump()) << t;
  }
  // A literal result pins the repeated-key rule even if both parsers changed together.
  EXPECT_EQ(read_json(R"({"k":1,"m":2,"k":3})", JsonLimits{}).value.dump(), R"({"k":3,"m":2})");
}

TEST(JsonReader, NotJsonCarriesTheParsersWordsAndDescriptionsNameTheLimit) {
  const auto r = read_json("{\"a\": tru}", JsonLimits{});
  EXPECT_EQ(r.problem, JsonProblem::not_json);
  EXPECT_NE(r.parser_message.find("syntax error"), std::string::npos) << r.parser_message;
  // Four different numbers, so a description that quotes the wrong limit fails.
  const JsonLimits limits{.max_bytes = 100, .max_depth = 7, .max_members = 8, .max_items = 9};
  EXPECT_EQ(describe(JsonProblem::too_deep, limits), "lists or objects nested more than 7 levels deep");
  EXPECT_EQ(describe(JsonProblem::too_many_members, limits), "an object with more than 8 members");
  EXPECT_EQ(describe(JsonProblem::too_many_items, limits), "a list with more than 9 items");
  EXPECT_EQ(describe(JsonProblem::too_long, limits), "longer than 100 bytes");
}

TEST(JsonReader, AHugeDepthIsRefusedWithoutReachingTheStack) {
  // A hundred thousand open brackets: refused at the limit, and nothing
  // recursive ever sees them.
  const auto r = read_json(std::string(100000, '['), JsonLimits{.max_bytes = 1u << 20, .max_depth = 64});
  EXPECT_EQ(r.problem, JsonProblem::too_deep);
}

TEST(JsonReader, ObjectsOfHundredsOfThousandsOfKeysReadWholeWithEveryKeyFound) {
  // With the members' limit lifted, a 200,000-key object is read whole
  // (each new key is found in the index, not by a walk over the earlier ones).
  const int n = 200000;
  // A member takes at most 17 bytes with its comma, so the text stays under 3.5 million bytes,
  // within 8 << 20. The extra "type" member makes 200,001.
  const auto r = read_json(object_of(n, "\"type\":\"x\""), JsonLimits{.max_bytes = 8u << 20, .max_members = 300000});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(r.value.begin().key(), "type");
  for (int i : {0, 1, 777, n / 2, n - 1}) EXPECT_EQ(r.value.at("k" + std::to_string(i)), i) << i;
  // Keys end at k199999, so k200000 must be absent.
  EXPECT_FALSE(r.value.contains("k" + std::to_string(n)));
}
