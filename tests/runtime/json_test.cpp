#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

TEST(JsonObjects, ABigObjectFindsEveryMemberThroughAddsErasesCopiesMovesAndClears) {
  // Past a couple of dozen members an object keeps an index of its keys;
  // every way of changing it must leave each member found where it is.
  using Map = Json::object_t;
  const int n = 300;
  Json j = Json::object();
  for (int i = 0; i < n; ++i) j["k" + std::to_string(i)] = i;
  j["k7"] = 70;  // overwriting keeps the place
  auto expect_all = [](const Json& o, int count, int step, const char* when) {
    ASSERT_EQ(o.size(), static_cast<std::size_t>((count + step - 1) / step)) << when;
    int pos = 0;
    for (int i = 0; i < count; i += step, ++pos) {
      const std::string key = "k" + std::to_string(i);
      ASSERT_EQ(o.at(key), i == 7 ? 70 : i) << when << " " << key;
      ASSERT_EQ(std::next(o.begin(), pos).key(), key) << when << " (order)";
    }
  };
  expect_all(j, n, 1, "after adding");
  EXPECT_FALSE(j.contains("k300"));
  EXPECT_FALSE(j.contains("k"));

  // Erase every odd key, by key and through iterators, from the middle out.
  for (int i = 1; i < n; i += 2) {
    if (i % 4 == 1)
      ASSERT_EQ(j.erase("k" + std::to_string(i)), 1u);
    else
      j.erase(j.find("k" + std::to_string(i)));
    ASSERT_FALSE(j.contains("k" + std::to_string(i)));
  }
  expect_all(j, n, 2, "after erasing");

  Json copy = j;
  copy["new"] = 1;
  EXPECT_TRUE(copy.contains("new"));
  EXPECT_FALSE(j.contains("new"));
  expect_all(j, n, 2, "after copying");
  Json moved = std::move(copy);
  EXPECT_EQ(moved.at("new"), 1);
  EXPECT_EQ(moved.at("k298"), 298);
  copy = moved;  // assigned back over what was moved from
  EXPECT_EQ(copy.at("k0"), 0);

  j.clear();
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(j.contains("k0"));
  for (int i = 0; i < 40; ++i) j["z" + std::to_string(i)] = i;
  EXPECT_EQ(j.at("z39"), 39);
  EXPECT_FALSE(j.contains("k0"));

  // Members given as a list keep a repeated key's first place.
  Map listed;
  for (int i = 0; i < 50; ++i) listed.insert({"m" + std::to_string(i % 30), i});
  EXPECT_EQ(listed.size(), 30u);
  EXPECT_EQ(listed.at("m3"), 3);
  std::vector<std::pair<std::string, Json>> raw;
  for (int i = 0; i < 50; ++i) raw.emplace_back("m" + std::to_string(i % 30), i);
  Map ranged(raw.begin(), raw.end());
  EXPECT_EQ(ranged.at("m3"), 3);
  EXPECT_EQ(ranged.count("m29"), 1u);
  EXPECT_EQ(ranged.find("m30"), ranged.end());
}
