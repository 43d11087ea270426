#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "server/runtime/json.h"

using ploverly::Json;

namespace {

std::string keys_of(const Json& j) {
  std::string out;
  for (const auto& [k, v] : j.items()) out += k + " ";
  return out;
}

}  // namespace

TEST(JsonObjects, KeepTheOrderMembersWereAddedInThroughOverwritesErasesCopiesAndParsing) {
  Json j = Json::object();
  j["b"] = 1;
  j["a"] = 2;
  j["c"] = 3;
  j["a"] = 20;  // overwriting keeps the place
  EXPECT_EQ(keys_of(j), "b a c ");
  EXPECT_EQ(j.dump(), R"({"b":1,"a":20,"c":3})");
  EXPECT_EQ(j.erase("a"), 1u);
  EXPECT_EQ(j.erase("zz"), 0u);
  EXPECT_EQ(keys_of(j), "b c ");
  Json copy = j;
  copy["d"] = 4;
  EXPECT_EQ(keys_of(copy), "b c d ");
  EXPECT_EQ(keys_of(j), "b c ");
  EXPECT_NE(copy, j);
  copy.erase("d");
  EXPECT_EQ(copy, j);
  // Order counts in comparisons: the same members in another order differ.
  EXPECT_NE(Json::parse(R"({"x":1,"y":2})"), Json::parse(R"({"y":2,"x":1})"));
  // A repeated key keeps its first place and its last value.
  EXPECT_EQ(Json::parse(R"({"k":1,"m":2,"k":3})").dump(), R"({"k":3,"m":2})");
}

TEST(JsonObjects, FindMembersByEveryKindOfKeyIncludingOnesThatShareAPrefix) {
  const Json j = Json::parse(R"({"ab":1,"abc":2,"a":3,"":4,"ba":5})");
  struct Case {
    std::string key;
    int value;
  } cases[] = {{"ab", 1}, {"abc", 2}, {"a", 3}, {"", 4}, {"ba", 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(j.at(c.key), c.value) << c.key;
    EXPECT_EQ(j[c.key.c_str()], c.value) << c.key;
    EXPECT_EQ(j.value(std::string_view(c.key), 0), c.value) << c.key;
    EXPECT_TRUE(j.contains(c.key)) << c.key;
  }
  for (const char* missing : {"abcd", "b", "AB", "ab "}) {
    EXPECT_FALSE(j.contains(missing)) << missing;
    EXPECT_EQ(j.count(missing), 0u) << missing;
    EXPECT_THROW((void)j.at(missing), Json::out_of_range) << missing;
  }
}

TEST(JsonObjects, AGrowingObjectMovesWhatItHoldsRatherThanCopyingIt) {
  Json j = Json::object();
  j["list"] = Json::array({1, 2, 3});
  const auto* list = &j["list"].get_ref<const Json::array_t&>();
  // Enough members to make the storage move several times; checked after
  // each one, since a copy freed later may land where the first list was.
  for (int i = 0; i < 40; ++i) {
    j["k" + std::to_string(i)] = i;
    ASSERT_EQ(&j["list"].get_ref<const Json::array_t&>(), list) << "after member " << i;
  }
  EXPECT_EQ(j["list"], Json::array({1, 2, 3}));
  EXPECT_EQ(j.size(), 41u);
}
