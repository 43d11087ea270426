/*
 * Checks how a long list is sent: cut_rows picks the rows, SharedList turns the list or its cut
 * into text, and the splice and join functions put ready text into messages. Results are mostly
 * parsed back and compared with the message built the plain way; a byte-for-byte check is added
 * where member order matters.
 */
#include "server/core/shared_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ploverly;

namespace {

std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (auto i = from; i < to; ++i) out.push_back(i);
  return out;
}

std::vector<std::size_t> plus(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Up to 50 rows go whole. A longer list keeps rows 0 to 19 and the own row with two neighbours on
// each side, without repeats or rows past the end. For own row 21 the window 19 to 23 overlaps the
// top, giving 0 to 23. An own index outside the list counts as none.
TEST(SharedList, CutRowsKeepTheTopAndTheOwnRowWithNeighbours) {
  const struct {
    const char* what;
    std::size_t total;
    std::optional<std::size_t> own;
    std::vector<std::size_t> rows;
  } kCases[] = {
      {"small list whole", 50, 49, range(0, 50)},
      {"small list whole for a stranger", 3, std::nullopt, range(0, 3)},
      {"empty", 0, std::nullopt, {}},
      {"own row in the top", 51, 4, range(0, 20)},
      {"own row touching the top", 100, 21, range(0, 24)},
      {"own row in the middle", 1000, 500, plus(range(0, 20), range(498, 503))},
      {"own row last", 1000, 999, plus(range(0, 20), range(997, 1000))},
      {"not on the list", 1000, std::nullopt, range(0, 20)},
      {"out of range", 60, 60, range(0, 20)},
  };
  for (const auto& c : kCases) EXPECT_EQ(cut_rows(c.total, c.own), c.rows) << c.what;
}

TEST(SharedList, TextIsTheListOrItsCut) {
  Json small = Json::array();
  // The name holds a quote and closing brackets, which must survive as plain string content.
  for (int i = 0; i < 3; ++i) small.push_back(Json{{"pid", "p" + std::to_string(i)}, {"name", "\"}]"}});
  EXPECT_EQ(Json::parse(SharedList(small).text_for(std::nullopt)), small);
  EXPECT_FALSE(SharedList(small).cut());
  EXPECT_EQ(SharedList(Json::array()).text_for(std::nullopt), "[]");

  Json big = Json::array();
  for (int i = 0; i < 200; ++i) big.push_back(Json{{"pid", "p" + std::to_string(i)}, {"n", i}});
  const SharedList list(big);
  ASSERT_TRUE(list.cut());
  EXPECT_EQ(list.size(), 200u);
  const Json cut = Json::parse(list.text_for(150));
  ASSERT_EQ(cut.size(), 25u);
  EXPECT_EQ(cut[19], big[19]);
  EXPECT_EQ(cut[20], big[148]);
  EXPECT_EQ(cut[24], big[152]);
}

TEST(SharedList, SpliceReadsAsTheValueBuiltIn) {
  const Json value = Json{{{"pid", "a"}, {"name", "x\xff"}}};  // bad UTF-8 is replaced as frames do
  const std::string text = json_text(value);
  // In the rows with a NUL, the length argument keeps it from ending the string at once. The last
  // literal is split before "0" because that digit would be read as part of the hex escape.
  const struct {
    const char* what;
    Json msg;
  } kCases[] = {
      {"member added at the end", Json{{"type", "reveal"}, {"score", 3}}},
      {"member kept in its place", Json{{"type", "reveal"}, {"racers", nullptr}, {"score", 3}}},
      {"a look-alike of the placeholder elsewhere",
       Json{{"type", "reveal"}, {"racers", nullptr}, {"x", Json{{"racers", std::string("\x00", 1) + "spliced\x01"}}}}},
      {"an exact copy of the placeholder elsewhere",
       Json{{"type", "reveal"}, {"racers", nullptr}, {"x", Json{{"racers", std::string("\x00", 1) + "spliced\x01" "0"}}}}},
  };
  for (const auto& c : kCases) {
    Json expected = c.msg;
    // Parsed from the text, not copied from `value`, which still holds the bad byte.
    expected["racers"] = Json::parse(text);
    EXPECT_EQ(Json::parse(splice_member(c.msg, "racers", text)), expected) << c.what;
  }
}

TEST(SharedList, SeveralMembersSpliceToTheTextOfTheMessageBuiltWhole) {
  const Json board = Json{{{"pid", "a"}, {"score", 10}}, {{"pid", "b"}, {"score", 5}}};
  const Json reel = Json{{{"type", "card"}, {"title", "Zoë \u2014 \"fast\""}}};
  // `racers` is present as null to hold its place, while `highlights` is missing and goes to the
  // end.
  Json msg = Json{{"type", "game_over"}, {"racers", nullptr}, {"score", 3}};
  Json whole = msg;
  whole["racers"] = board;
  whole["highlights"] = reel;
  const std::string text = splice_members(msg, {{"racers", json_text(board)}, {"highlights", json_text(reel)}});
  EXPECT_EQ(text, json_text(whole)) << "members in the same places, byte for byte";
  // The second placeholder copied under the same key: built the plain way, same message.
  msg["x"] = Json{{"highlights", std::string("\x00", 1) + "spliced\x01" "1"}};
  whole = msg;
  whole["racers"] = board;
  whole["highlights"] = reel;
  EXPECT_EQ(Json::parse(splice_members(msg, {{"racers", json_text(board)}, {"highlights", json_text(reel)}})), whole);
}

TEST(SharedList, JoinObjectsKeepsEveryMemberInOrder) {
  // The brace inside a string must not be taken for the end of the object.
  const Json head = Json{{"a", 1}, {"b", "}"}};
  const Json tail = Json{{"c", Json::array()}};
  EXPECT_EQ(Json::parse(join_objects(json_text(head), json_text(tail))), (Json{{"a", 1}, {"b", "}"}, {"c", Json::array()}}));
  // An empty side must leave no stray comma.
  EXPECT_EQ(join_objects("{}", json_text(tail)), json_text(tail));
  EXPECT_EQ(join_objects(json_text(head), "{}"), json_text(head));
}

}  // namespace
