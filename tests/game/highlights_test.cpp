// The highlight reel made from a small scripted game.
#include <gtest/gtest.h>

#include "server/game/highlights.h"
#include "server/runtime/random.h"
#include "tests/game/scripted_room.h"

namespace ploverly::testkit {
namespace {

// Keeps the reel's order, so a comparison with the result checks which cards exist and in what
// sequence.
std::vector<std::string> types(const Json& reel) {
  std::vector<std::string> out;
  for (const auto& c : reel) out.push_back(c["type"].get<std::string>());
  return out;
}

// Gives back a reference into the reel that was passed, so the reel has to outlive it; the callers
// pass a named local. The first card of the type wins.
const Json& card_of(const Json& reel, const std::string& type) {
  for (const auto& c : reel)
    if (c["type"] == type) return c;
  // Static, so that the reference returned for a missing type still points at a living null value
  // after the call.
  static const Json none;
  return none;
}

class Highlights : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test: the quip state and the random sequence then start the same whatever
    // test ran earlier in the process.
    reset_quips_for_tests();
    runtime::seed_rng(3);
  }
};

// The suffix follows the last two digits before the last one: 11, 12, 13 and 112 take "th", while
// 21 and 101 take "st". Separators group digits in threes from the right and the minus sign stays
// in front, so -4500 reads -4,500.
TEST_F(Highlights, OrdinalsAndThousands) {
  struct {
    long long n;
    const char* ordinal;
    const char* separated;
  } cases[] = {{1, "1st", "1"},          {2, "2nd", "2"},          {3, "3rd", "3"},           {4, "4th", "4"},
               {11, "11th", "11"},       {12, "12th", "12"},       {13, "13th", "13"},        {20, "20th", "20"},
               {21, "21st", "21"},       {101, "101st", "101"},    {112, "112th", "112"},     {1000, "1000th", "1,000"},
               {12345, "12345th", "12,345"}, {999999, "999999th", "999,999"}, {-4500, "-4500th", "-4,500"}};
  for (const auto& c : cases) {
    EXPECT_EQ(_ordinal(c.n), c.ordinal) << c.n;
    EXPECT_EQ(_thousands(c.n), c.separated) << c.n;
  }
}

TEST_F(Highlights, CaptionsAvoidRepeatsUntilThePoolIsSpent) {
  // Shared by the calls below, because this set is how _cap knows which templates were already
  // shown.
  std::set<std::string> used;
  const std::vector<std::string> pool{"{n} one", "{n} two", "{n} three"};
  std::set<std::string> got;
  // The picks may come in any order, so they are gathered in a set. Three calls filling it with
  // three different texts means no template came twice.
  for (int i = 0; i < 3; ++i) got.insert(_cap(used, pool, {{"n", "Sam"}}));
  EXPECT_EQ(got, (std::set<std::string>{"Sam one", "Sam two", "Sam three"}));
  // Spent: a caption still comes back, and a template that cannot be filled
  // is shown as written.
  EXPECT_EQ(got.count(_cap(used, pool, {{"n", "Sam"}})), 1u);
  // A separate set, so the spent pool above has no bearing on these two calls. An empty pool gives
  // an empty caption rather than a failure.
  std::set<std::string> fresh;
  EXPECT_EQ(_cap(fresh, {"{who} won"}, {{"n", "Sam"}}), "{who} won");
  EXPECT_EQ(_cap(fresh, {}, {}), "");
}

// A lead of 5,000 - 4,900 = 100 makes a "close" card; the 3,100 lead in the next test makes a
// "margin" card instead. With two players and no streaks set, no upset, streak or spoon card
// appears, and the total is 5,000 + 4,900 = 9,900.
TEST_F(Highlights, TwoPlayersCloseTogether) {
  ScriptedRoom s;
  s.add("Ann", 5000);
  s.add("Bob", 4900);
  const Json reel = build_highlights(*s.room, s.board());
  EXPECT_EQ(types(reel), (std::vector<std::string>{"champion", "runnerup", "close", "total"}));
  EXPECT_EQ(reel[0]["title"], "🏆 Tonight's Champion");
  EXPECT_EQ(reel[0]["headline"], "Ann");
  EXPECT_EQ(reel[0]["sub"], "5,000 points");
  EXPECT_EQ(reel[1]["headline"], "Bob");
  EXPECT_EQ(reel[1]["sub"], "4,900 points");
  EXPECT_EQ(reel[2]["headline"], "Won by 100");
  EXPECT_EQ(reel[2]["sub"], "Ann over Bob");
  EXPECT_EQ(reel[3]["headline"], "9,900 points");
  EXPECT_EQ(reel[3]["sub"], "banked by 2 players");
  std::set<std::string> captions;
  for (const auto& c : reel) {
    const std::string cap = c["caption"];
    EXPECT_FALSE(cap.empty());
    EXPECT_EQ(cap.find('{'), std::string::npos) << cap;  // every placeholder filled
    captions.insert(cap);
  }
  // The set drops duplicates, so equal sizes mean that no two cards of one reel share a caption.
  EXPECT_EQ(captions.size(), reel.size());
}

// Builds two reels from the same four players: one with records for more cards than fit, to show
// the order and the cut, and one without records, to show the cards that the cut had hidden.
TEST_F(Highlights, AWholeNightGivesEveryCardInOrderCutToEight) {
  ScriptedRoom s;
  auto& ann = s.add("Ann", 6200);
  auto& bob = s.add("Bob", 3100);
  auto& cy = s.add("Cy", 900);
  auto& di = s.add("Di", 0);
  // Ann spent part of the night in last place; Bob held second throughout.
  ann._worst_rank = 4;
  // Ranks count from 1. Bob's worst rank equals his final place, so he has climbed nothing, while
  // Ann went from 4th to 1st and gets the upset card.
  bob._worst_rank = 2;
  cy._worst_rank = 3;
  di._worst_rank = 4;
  // The streaks matter only for the second reel; in the first one the streak card falls behind the
  // cut.
  ann._max_streak = 2;
  bob._max_streak = 4;
  cy._max_streak = 4;  // a tie goes to the earlier player in the room
  s.room->game->highlights = Json::array();
  // Three lies with counts 1, 3 and 3. Di's is the first to reach 3, so it beats both Cy's smaller
  // count and Bob's later equal one, and only one lie card is made.
  s.room->game->highlights.push_back(Json{{"type", "lie"}, {"name", "Cy"}, {"text", "Owls can't blink"}, {"prompt", "P"},
                                    {"truth", "T"}, {"count", 1}});
  s.room->game->highlights.push_back(Json{{"type", "lie"}, {"name", "Di"}, {"text", "Snails sing"}, {"prompt", "P"},
                                    {"truth", "T"}, {"count", 3}});
  s.room->game->highlights.push_back(Json{{"type", "lie"}, {"name", "Bob"}, {"text", "Later, also 3"}, {"prompt", "P"},
                                    {"truth", "T"}, {"count", 3}});
  s.room->game->highlights.push_back(Json{{"type", "draw"}, {"name", "Bob"}, {"prompt", "a cat"}, {"img", "data:image/png;base64,AA"},
                                    {"count", 2}});
  s.room->game->highlights.push_back(Json{{"type", "number"}, {"name", "Di"}, {"question", "How many?"}, {"guess", "9,000"},
                                    {"answer", "12"}, {"off", "8,988"}});
  s.room->game->highlights.push_back(Json{{"type", "confident"}, {"question", "Capital?"}, {"wrong_text", "Sydney"},
                                    {"correct_text", "Canberra"}, {"count", 4}});
  // This record gets no card in the full reel: the eight places are taken by the time "confident"
  // is in.
  s.room->game->highlights.push_back(Json{{"type", "reveal"}, {"name", "Ann"}, {"pct", 40}, {"answer", "Tower"}});

  const Json full = build_highlights(*s.room, s.board());
  // An assertion that stops the test, since the checks below look up single cards and mean little
  // for a reel of the wrong length.
  ASSERT_EQ(full.size(), MAX_HIGHLIGHTS);
  EXPECT_EQ(types(full), (std::vector<std::string>{"champion", "runnerup", "margin", "upset", "lie", "draw", "number",
                                                   "confident"}));
  // 6,200 - 3,100 = 3,100, the winner's lead over second place.
  EXPECT_EQ(card_of(full, "margin")["headline"], "By 3,100");
  EXPECT_EQ(card_of(full, "margin")["sub"], "Ann ran away with it");
  EXPECT_EQ(card_of(full, "upset")["headline"], "Ann");
  EXPECT_EQ(card_of(full, "upset")["sub"], "4th → 1st");
  EXPECT_EQ(card_of(full, "lie")["headline"], "“Snails sing”");  // most fooled, first on a tie
  EXPECT_EQ(card_of(full, "lie")["sub"], "by Di · fooled 3");
  EXPECT_EQ(card_of(full, "draw")["headline"], "Bob");
  EXPECT_EQ(card_of(full, "draw")["sub"], "“a cat”");
  EXPECT_EQ(card_of(full, "draw")["img"], "data:image/png;base64,AA");
  EXPECT_EQ(card_of(full, "number")["headline"], "9,000");
  EXPECT_EQ(card_of(full, "number")["sub"], "Di · answer was 12");
  EXPECT_EQ(card_of(full, "confident")["headline"], "“Sydney”?!");
  EXPECT_EQ(card_of(full, "confident")["sub"], "It was “Canberra”");

  // Without the records, the later cards come into view.
  s.room->game->highlights = Json::array();
  // Seven cards, one below the limit, so nothing is cut and the list shows the full tail of the
  // order: streak, spoon, total.
  const Json plain = build_highlights(*s.room, s.board());
  EXPECT_EQ(types(plain), (std::vector<std::string>{"champion", "runnerup", "margin", "upset", "streak", "spoon", "total"}));
  // Bob and Cy both reached 4; Bob was added to the room first.
  EXPECT_EQ(card_of(plain, "streak")["headline"], "Bob");
  EXPECT_EQ(card_of(plain, "streak")["sub"], "4 correct in a row");
  EXPECT_EQ(card_of(plain, "spoon")["headline"], "Di");
  EXPECT_EQ(card_of(plain, "spoon")["sub"], "0 points");
  // 6,200 + 3,100 + 900 + 0 = 10,200. Di's 0 adds nothing but she still counts among the 4
  // players.
  EXPECT_EQ(card_of(plain, "total")["headline"], "10,200 points");
  EXPECT_EQ(card_of(plain, "total")["sub"], "banked by 4 players");
}

TEST_F(Highlights, SmallAndEmptyGames) {
  ScriptedRoom s;
  auto& solo = s.add("Solo", 0);
  solo._max_streak = 1;
  // One player on nothing: only the champion (no total for 0, no streak below 2).
  EXPECT_EQ(types(build_highlights(*s.room, s.board())), (std::vector<std::string>{"champion"}));
  // Set directly on the player, so the board has to be made again for the next reel to see it.
  solo.score = 750;
  const Json one = build_highlights(*s.room, s.board());
  EXPECT_EQ(types(one), (std::vector<std::string>{"champion", "total"}));
  // A single player takes the singular "player", unlike the plural in the tests above.
  EXPECT_EQ(one[1]["sub"], "banked by 1 player");
  // An empty board gives an empty reel, even though the room still holds a player with points.
  EXPECT_TRUE(build_highlights(*s.room, Json::array()).empty());
}

}  // namespace
}  // namespace ploverly::testkit
