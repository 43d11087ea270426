// Each phone's end-of-game review, and the rivalry card.
#include <gtest/gtest.h>

#include "server/game/review.h"
#include "tests/game/scripted_room.h"

namespace ploverly::testkit {
namespace {

// Turns a pattern into one player's history, one entry per letter: "RMX" gives a right answer, a
// missed question and a wrong wager answer. An empty pattern gives an empty array, not null.
Json history(const std::string& pattern) {
  // R right, W wrong, M missed; G and X the wager question answered rightly
  // and wrongly
  Json h = Json::array();
  for (char c : pattern) {
    h.push_back(entry(c != 'M', c == 'R' || c == 'G'));
    if (c == 'G' || c == 'X') h.back()["wager"] = true;
  }
  return h;
}

// The rows fix the order of the checks as well as the wording. No answers at all comes first:
// "MMMMMM" is told as watching, not as half the battle. Many missed questions come next, ahead of
// accuracy: "RRMM" has 2 of 2 answers right and would otherwise read "Not one wrong". Accuracy
// counts answered questions alone, so nine right and one missed is still flawless.
TEST(Review, Verdicts) {
  struct {
    const char* pattern;
    const char* verdict;
  } cases[] = {
      {"", "You watched. That's a choice."},
      {"MMMMMM", "You watched. That's a choice."},
      {"RRRR", "Not one wrong. Insufferable."},
      {"RRRRW", "Very nearly flawless. Very nearly."},         // 80
      {"RRRWW", "Solidly above average. Nobody writes songs about that."},  // 60
      {"RRWWW", "A game of two halves, mostly the second one."},  // 40
      {"RWWWW", "You were there. Physically."},                  // 20
      {"RWWWWWWWWW", "Bold strategy. Did not pay off."},         // 10
      {"RRRRWWMMM", "Half the battle is turning up. You did the other half."},  // 6 of 9, 3 missed
      {"RRRRRRRRRM", "Not one wrong. Insufferable."},            // 1 missed: below max(2, 3)
      {"RRRRRRRRMM", "Not one wrong. Insufferable."},            // 2 missed of 10: below 3
      {"RRMM", "Half the battle is turning up. You did the other half."},  // 2 ≥ max(2, 1)
  };
  for (const auto& c : cases) {
    // A new room for each case, so the player is alone on the board and no earlier history affects
    // the result.
    ScriptedRoom s;
    auto& p = s.add("Ann", 100);
    p.history = history(c.pattern);
    const Json r = _build_review(p, *s.room, s.board());
    EXPECT_EQ(r["verdict"], c.verdict) << c.pattern;
  }
}

// In "RRXRR" the wrong wager answer does not break the run, and in "RRGRR" the right one does not
// lengthen it; both give 2 + 2 = 4.
TEST(Review, BestStreak) {
  struct {
    const char* pattern;
    int streak;
  } cases[] = {{"", 0},         {"MMM", 0},     {"RWRRWR", 2}, {"RRRRR", 5}, {"WRRRRM", 4},
               // As counted live: a missed question keeps the run going, the
               // wager question is not part of it either way.
               {"RRMRRR", 5}, {"RRGRR", 4}, {"RRXRR", 4}, {"GGG", 0}};
  for (const auto& c : cases) EXPECT_EQ(best_streak(history(c.pattern)), c.streak) << c.pattern;
}

TEST(Review, CountsTimesCategoriesAndMistakes) {
  ScriptedRoom s;
  auto& ann = s.add("Ann", 3000);
  auto& bob = s.add("Bob", 2400);
  // The two empty questions are there to make the order non-empty, which is what brings
  // trivia_right into the review. Their content is not looked at here.
  s.room->game->order = Json::array({Json::object(), Json::object()});
  ann.history = Json::array({
      entry(true, true, 2.5, 0, "geo", "Capital of Peru?"),
      entry(true, true, 4.25, 1, "geo", "Longest river?"),
      entry(true, false, 6.0, 1, "geo", "Tallest peak?"),
      entry(true, false, 3.0, 1, "music", "Who sang it?"),
      entry(true, false, 3.0, 1, "music", "Which year?"),
      entry(false, false, -1, 1, "film", "Who directed it?"),
      entry(true, true, 1.25, 0, "film", "Which studio?"),
  });
  ann.history[3]["yours"] = "Queen";
  bob.history = history("RRWMMWR");
  // One second beats Ann's best of 1.25, so the room's fastest answer has to come from another
  // player's history.
  bob.history[0]["secs"] = 1.0;

  const Json r = _build_review(ann, *s.room, s.board());
  // The seven entries split into 3 right, 3 wrong and 1 missed. Accuracy is 3 of the 6 answered,
  // so the missed question does not pull it below 50.
  EXPECT_EQ(r["asked"], 7);
  EXPECT_EQ(r["answered"], 6);
  EXPECT_EQ(r["right"], 3);
  EXPECT_EQ(r["wrong"], 3);
  EXPECT_EQ(r["missed"], 1);
  EXPECT_EQ(r["accuracy"], 50);
  // Times are taken from right answers alone; the wrong ones at 6.0, 3.0 and 3.0 seconds would
  // raise the average. The fastest keeps its two decimals while the average is rounded to one.
  EXPECT_EQ(r["fastest"], 1.25);
  EXPECT_EQ(r["avg_secs"], 2.7);  // (2.5 + 4.25 + 1.25) / 3 = 2.666…
  // Ann opens with two right answers, and her last one stands alone after three wrong ones.
  EXPECT_EQ(r["best_streak"], 2);
  // geo 2 of 3, music 0 of 2; film has a single answered entry and is left out.
  EXPECT_EQ(r["best_category"], Json::parse(R"({"name": "geo", "right": 2, "of": 3})"));
  EXPECT_EQ(r["worst_category"], Json::parse(R"({"name": "music", "right": 0, "of": 2})"));
  // A solo answer is one she got right with an `others` count of 0. The titles follow the order of
  // the history.
  EXPECT_EQ(r["solo"], Json::parse(R"(["Capital of Peru?", "Which studio?"])"));
  EXPECT_EQ(r["solo_count"], 2);
  EXPECT_EQ(r["place"], 1);
  EXPECT_EQ(r["players"], 2);
  EXPECT_EQ(r["score"], 3000);
  EXPECT_EQ(r["winner_score"], 3000);
  EXPECT_EQ(r["behind_leader"], 0);
  // The gap to the next player on the board: 3000 - 2400.
  EXPECT_EQ(r["ahead_of_next"], 600);
  EXPECT_TRUE(r["party_points"].is_null());
  EXPECT_EQ(r["trivia_right"], 3);
  // Ann 50 %, Bob 3 of 5 = 60 %: the room's mean is 55.
  EXPECT_EQ(r["room_accuracy"], 55);
  EXPECT_EQ(r["room_fastest"], Json::parse(R"({"secs": 1.0, "who": "Bob"})"));
  EXPECT_EQ(r["timeline"].size(), 7u);
  // The missed entry was built with -1 seconds, which must reach the phone as null and not as a
  // negative time.
  EXPECT_EQ(r["timeline"][5], Json::parse(R"({"right": false, "secs": null, "others": 1})"));
  // Wrong answers count as mistakes, the missed question does not: three, not four. Index 1 is the
  // entry whose "yours" was set to "Queen" above.
  ASSERT_EQ(r["mistakes"].size(), 3u);
  EXPECT_EQ(r["mistakes"][1], Json::parse(R"({"q": "Who sang it?", "correct": "Right", "yours": "Queen"})"));
  EXPECT_EQ(r["signoff"], "Top of the pile. Try to be gracious about it for at least a minute.");

  // The keys come in the order the phone lays them out.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "signoff");
  EXPECT_EQ(keys.back(), "mistakes");
}

// With no answers there is nothing to divide by. Accuracy falls back to 0, but times, categories
// and room figures are null, so a reader of the review must handle null there.
TEST(Review, NobodyAnswering) {
  ScriptedRoom s;
  auto& p = s.add("Ann", 0);
  p.history = history("MMM");
  const Json r = _build_review(p, *s.room, s.board());
  EXPECT_EQ(r["accuracy"], 0);
  EXPECT_TRUE(r["fastest"].is_null());
  EXPECT_TRUE(r["avg_secs"].is_null());
  EXPECT_TRUE(r["best_category"].is_null());
  EXPECT_TRUE(r["room_accuracy"].is_null());
  EXPECT_TRUE(r["room_fastest"].is_null());
  EXPECT_FALSE(r.contains("trivia_right"));  // the order had no questions
  EXPECT_EQ(r["verdict"], "You watched. That's a choice.");
}

// Board place is considered before playing style, and ties at the top have their own lines. The
// last three rows put the player third of four, where neither a winner's, a second's nor a last
// place line applies, so silence, speed or a solo answer decides the text.
TEST(Review, SignOffs) {
  struct {
    const char* what;
    std::vector<int> scores;  // board order, the player under review at `who`
    std::size_t who;
    const char* pattern;
    // Given to each entry of the pattern, so 3.5 makes the whole game quick and 6 keeps the quick
    // line out of the other rows. In the same way `others` set to 0 turns each right answer into a
    // solo one.
    double secs;
    int others;
    const char* signoff;
  } cases[] = {
      {"tied winner after the roll-off", {800, 800, 100}, 0, "RWRW", 6, 1,
       "Won it by a whisker. Say nothing and let them wonder."},
      {"tied loser of the roll-off", {800, 800, 100}, 1, "RWRW", 6, 1, "Second by 0. That'll keep you up tonight."},
      {"clear winner", {2000, 900}, 0, "RW", 6, 1,
       "Top of the pile. Try to be gracious about it for at least a minute."},
      {"second of two is not 'second'", {2000, 900}, 1, "RWRW", 6, 1,
       "A respectable night's work. Nobody's writing home, but respectable."},
      {"last of three", {900, 500, 100}, 2, "RW", 6, 1,
       "Last. Somebody has to hold the wooden spoon, and you volunteered."},
      {"alone in the room", {3000}, 0, "RRRRRW", 6, 1, "A run of 5 without a wrong answer. Peaked beautifully."},
      {"quiet corner", {900, 800, 700, 600}, 2, "RMMMRW", 6, 1, "Quite a lot of silence from your corner there."},
      {"quick", {900, 800, 700, 600}, 2, "RWRW", 3.5, 1, "Quick on the buzzer. Not always right, but quick."},
      {"a solo answer", {900, 800, 700, 600}, 2, "RWRW", 6, 0, "You got one nobody else did. Hold onto that."},
  };
  for (const auto& c : cases) {
    ScriptedRoom s;
    for (std::size_t i = 0; i < c.scores.size(); ++i) s.add("P" + std::to_string(i), c.scores[i]);
    Player& p = *s.room->players[c.who];
    p.history = Json::array();
    for (char ch : std::string(c.pattern)) p.history.push_back(entry(ch != 'M', ch == 'R', c.secs, c.others));
    const Json r = _build_review(p, *s.room, s.board());
    EXPECT_EQ(r["signoff"], c.signoff) << c.what;
    // Place follows the position on the board, not the score: the two players on 800 are first and
    // second.
    EXPECT_EQ(r["place"], c.who + 1) << c.what;
    // With nobody behind, the lead is 0 and not the player's full 3000.
    if (c.scores.size() == 1) EXPECT_EQ(r["ahead_of_next"], 0) << c.what;
  }
}

// A rivalry without a headline yields no card, while a missing sub becomes an empty string.
TEST(Review, TheRivalryCardGoesSecond) {
  EXPECT_FALSE(rivalry_card(Json()));
  EXPECT_FALSE(rivalry_card(Json{{"caption", "no headline"}}));
  const auto card = rivalry_card(Json{{"headline", "B 1–2 A"}, {"caption", "Grab popcorn."}});
  ASSERT_TRUE(card);
  EXPECT_EQ(*card, Json::parse(R"({"type": "rivalry", "title": "⚔️ Rivalry Watch", "headline": "B 1–2 A",
                                   "sub": "", "caption": "Grab popcorn."})"));
  Json reel = Json::array({Json{{"type", "champion"}}, Json{{"type", "runnerup"}}});
  insert_rivalry_card(reel, *card);
  EXPECT_EQ(reel[1]["type"], "rivalry");
  EXPECT_EQ(reel.size(), 3u);
  Json empty = Json::array();
  // An empty reel has no second place, so the card becomes the first entry instead of being
  // inserted past the end.
  insert_rivalry_card(empty, *card);
  EXPECT_EQ(empty[0]["type"], "rivalry");
}

// Builds one head-to-head record. Wins, names and the streak holder use the lower-case player key,
// while last_winner and last_loser carry the names as displayed.
Json meeting(const char* holder, int streak, Json wins, Json names, const char* last_w, const char* last_l) {
  return Json{{"a", nullptr},        {"wins", std::move(wins)}, {"streak_holder", holder}, {"streak", streak},
              {"names", std::move(names)}, {"last_winner", last_w}, {"last_loser", last_l}};
}

// Board rows for tonight's players, best first. Scores are all 0 because the rivalry numbers come
// from the season's wins, not from this game.
Json rows(std::initializer_list<const char*> names) {
  Json b = Json::array();
  for (const char* n : names) b.push_back(Json{{"pid", n}, {"name", n}, {"score", 0}});
  return b;
}

TEST(Review, RivalryWording) {
  Json season{{"players", Json::object()}, {"h2h", Json::object()}};
  // A beat B twice, then B won: B holds a streak of 1.
  season["h2h"]["a|b"] = meeting("b", 1, {{"a", 2}, {"b", 1}}, {{"a", "A"}, {"b", "B"}}, "B", "A");
  auto line = rivalry_from_season(season, rows({"A", "B"}));
  ASSERT_TRUE(line);
  // The streak holder is named first even when behind on wins: B has 1 and A has 2.
  EXPECT_EQ((*line)["headline"], "B 1–2 A");
  const std::string caption = (*line)["caption"];
  // A brace left in the caption would mean a placeholder was not filled in.
  EXPECT_EQ(caption.find('{'), std::string::npos) << caption;

  // Only one of them is here tonight, or they met once: no rivalry.
  EXPECT_FALSE(rivalry_from_season(season, rows({"A", "C"})));
  EXPECT_FALSE(rivalry_from_season(season, rows({"A"})));
  // A copy, so the two-sided record in `season` is still there for the checks further down.
  Json once = season;
  once["h2h"]["a|b"] = meeting("a", 1, {{"a", 1}}, {{"a", "A"}, {"b", "B"}}, "A", "B");
  EXPECT_FALSE(rivalry_from_season(once, rows({"A", "B"})));

  // The heaviest record wins; a long run is told as "X vs Y". Names are
  // matched ignoring case and the spaces around them.
  season["h2h"]["cat|dee"] = meeting("cat", 4, {{"cat", 4}}, {{"cat", "Cat"}, {"dee", "Dee"}}, "Cat", "Dee");
  season["h2h"]["dee|e|f"] =
      meeting("e|f", 3, {{"e|f", 3}, {"dee", 2}}, {{"dee", "Dee"}, {"e|f", "E|F"}}, "E|F", "Dee");
  // The Dee and E|F record has more wins in all, 5 against 4, but E|F is not on this board, so the
  // record is out. Cat's 4 outweighs the 3 between A and B.
  line = rivalry_from_season(season, rows({"A", "B", " cat", "DEE "}));
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["headline"], "Cat vs Dee");
  // A name holding "|" still finds its record (read from `names`, not the key).
  line = rivalry_from_season(season, rows({"Dee", "e|f"}));
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["headline"], "E|F 3–2 Dee");
}

}  // namespace
}  // namespace ploverly::testkit
