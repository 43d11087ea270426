// Planning a game: which questions and bonus items a room gets, in what
// order, and what it remembers between games.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/game/plan.h"
#include "server/runtime/random.h"

namespace ploverly {
namespace {

// Builds one four-option question whose right answer is option 0, "A". The keys of `extra` are
// written last, so they add to the defaults or replace them; tests use this to attach min_age,
// adult or sameas without spelling out the whole question.
Json question(const std::string& id, const std::string& category, Json extra = Json::object()) {
  Json q{{"id", id}, {"category", category}, {"text", "Q " + id}, {"options", {"A", "B", "C", "D"}}, {"answer", 0}};
  for (auto& [k, v] : extra.items()) q[k] = v;
  return q;
}

// A pack run through the real loader, so the tables hold what a real pack gives.
Json pack(const std::string& id, const std::vector<std::string>& categories, Json questions,
          Json extra = Json::object()) {
  Json cats = Json::array();
  for (const auto& c : categories) cats.push_back({{"id", c}, {"name", c}});
  Json p{{"id", id}, {"name", id}, {"categories", cats}, {"questions", std::move(questions)}};
  // Top-level extras are how a test adds bonus tables such as "guesswho" or "oddone" to the pack.
  // They go in before the dump, so the loader processes them along with the questions.
  for (auto& [k, v] : extra.items()) p[k] = v;
  auto r = content::load_pack_text(id + ".json", p.dump());
  EXPECT_TRUE(r.pack) << id;
  return *r.pack;
}

// Replaces the whole pack table with these packs, keyed by their own id. Two packs with one id
// would leave just the later one.
void install(std::vector<Json> packs) {
  Json db = Json::object();
  for (auto& p : packs) {
    // The id is copied out first because the next line moves the pack away, and a reference into
    // it would no longer hold the id.
    const std::string id = p["id"].get<std::string>();
    db[id] = std::move(p);
  }
  content::install_pack_db(std::move(db));
}

// Items made here share their text and three of their options, so the odd word alone tells them
// apart. item_key sorts the options into the key: "cat" gives "opt:cat|x|y|z" and "dog" gives
// "opt:dog|x|y|z", which the recency memory sees as two items.
Json oddone_item(const std::string& odd) {
  return {{"text", "Which is odd?"}, {"options", {odd, "x", "y", "z"}}, {"answer", 0}};
}

// Shared ground for the planning tests: a known random seed, an empty pack table and a new room
// with the bonus rounds off. A test installs packs, adds players and edits room->settings, then
// calls build_order for the questions alone or build_plan_only for questions and bonus steps
// together. Results are read from the return value, from room->game, and from the room's
// recent_qids and recent_extras, which carry over from one planned game to the next.
class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Planning shuffles, so a fixed seed makes a run repeatable. Tests about randomness reseed in
    // a loop to see several shuffles.
    runtime::seed_rng(7);
    content::install_pack_db(Json::object());
    room = make_room("PLAN");
    // Every bonus round off: each test switches on what it looks at.
    for (auto& [k, v] : room->settings.items())
      if (k.rfind("bonus_", 0) == 0) v = false;
    // The loop above can change just the keys already present in the settings. Setting this one by
    // name makes it false even if the room starts without it.
    room->settings["bonus_guesswho"] = false;
  }
  // The pack table outlives the fixture, so it is emptied here to keep one test's packs out of
  // whatever runs next in the process.
  void TearDown() override { content::install_pack_db(Json::object()); }

  // The pid comes from the current player count: pid0, pid1 and so on. Removing a player and then
  // adding another could repeat a pid, so add everyone before erasing anyone.
  PlayerPtr add(const std::string& name, int age = 30) {
    auto p = std::make_shared<Player>("pid" + std::to_string(room->players.size()), name, age, nullptr,
                                      Json::object());
    room->add_player(p);
    return p;
  }
  // Writes each question as "pack:id", for example "A:1". This is also what dedupe_key gives for a
  // question without a sameas tag, and the wager test depends on the two matching.
  std::vector<std::string> ids(const Json& order) {
    std::vector<std::string> out;
    for (const auto& q : order) out.push_back(q["pack"].get<std::string>() + ":" + q["id"].get<std::string>());
    return out;
  }
  // The plan as text: "T" for a question, the round name for a bonus step.
  std::vector<std::string> shape(const std::vector<PlanStep>& plan) {
    std::vector<std::string> out;
    for (const auto& s : plan) out.push_back(s.kind == "trivia" ? "T" : s.payload.get<std::string>());
    return out;
  }

  RoomPtr room;
};

// The expected positions fit k × questions / (bonus + 1) for the k-th bonus entry, rounded and
// then kept between 1 and the number of questions. With 8 questions and 3 entries that is 8/4 = 2,
// then 4, then 6. With 6 and 3 it is 1.5, 3 and 4.5, where rounding to even gives 2, 3 and 4.
TEST(BonusPlacement, SpreadsEntriesEvenlyRoundingHalvesToEven) {
  struct {
    int questions, bonus;
    std::vector<int> after;
  } cases[] = {
      {8, 3, {2, 4, 6}},
      {6, 3, {2, 3, 4}},  // 1.5 → 2, 4.5 → 4
      {1, 2, {1, 1}},
      {0, 2, {0, 0}},  // no questions: the trailing group
      {2, 5, {1, 1, 1, 1, 2}},  // 0.33 clamps up to 1; 1.0; 1.67 → 2
      {5, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bonus_placement(c.questions, c.bonus), c.after) << c.questions << " + " << c.bonus;
}

// Three races among eight questions belong after questions 2, 4 and 6, so the plan has 11 steps
// and ends with two questions and no race.
TEST_F(PlanTest, PlanInterleavesBonusStepsAfterTheirQuestions) {
  std::vector<Json> qs;
  for (int i = 0; i < 8; ++i) qs.push_back(question("q" + std::to_string(i), "gen"));
  install({pack("p", {"gen"}, qs)});
  room->settings["num_questions"] = 8;
  room->settings["bonus_race"] = true;
  room->settings["count_race"] = 3;
  const auto plan = build_plan_only(*room);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"T", "T", "race", "T", "T", "race", "T", "T", "race", "T", "T"}));
  // `i` walks all the steps while `q` advances on questions alone, so the trivia payloads must
  // read 0 to 7 without a gap, whatever bonus steps lie between them.
  for (std::size_t i = 0, q = 0; i < plan.size(); ++i)
    if (plan[i].kind == "trivia") {
      EXPECT_EQ(plan[i].payload, q++) << "questions keep their running order";
    }
  // Planning must not start play: step and index both stay at -1, ahead of the first entry. The
  // race has no queue to check here, just a count of rounds left.
  EXPECT_EQ(room->game->step, -1);
  EXPECT_EQ(room->game->index, -1);
  EXPECT_EQ(room->game->race.left, 3);
  EXPECT_TRUE(room->game->plan_shortfalls.empty());
}

// With zero questions each bonus entry is placed after question 0, so position cannot order them
// and the shuffle decides. No pack is installed, which also shows that these two rounds can be
// planned without pack content.
TEST_F(PlanTest, NoQuestionsGivesJustTheBonusStepsInRandomOrder) {
  room->settings["num_questions"] = 0;
  room->settings["bonus_potato"] = true;
  room->settings["bonus_music"] = true;
  std::set<std::vector<std::string>> seen;
  for (int seed = 0; seed < 20; ++seed) {
    runtime::seed_rng(seed);
    auto s = shape(build_plan_only(*room));
    // A sorted copy checks which rounds are present apart from their order; the unsorted shape
    // goes into `seen` to prove that the order varies.
    std::vector<std::string> sorted = s;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"music", "potato"}));
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 2u) << "both orders occur";
}

// One takes packs A and B whole, Two takes C narrowed to c1. Narrowing must stay with the player
// who chose it: applied to the whole room, c1 would wipe out A and B, and ignored, it would let
// C:3 in.
TEST_F(PlanTest, TwoPlayersEachKeepTheirOwnPacksAndNarrowing) {
  install({pack("A", {"a1", "a2"}, {question("1", "a1"), question("2", "a2")}),
           pack("B", {"b1"}, {question("1", "b1"), question("2", "b1")}),
           pack("C", {"c1", "c2"}, {question("1", "c1"), question("2", "c1"), question("3", "c2")}),
           pack("D", {"d1"}, {question("1", "d1")})});
  auto one = add("One");
  one->picked_packs = {"A", "B"};
  auto two = add("Two");
  two->picked_packs = {"C"};
  two->picked_categories = {"c1"};
  auto gone = add("Gone");  // a disconnected player's picks count for nothing
  gone->picked_packs = {"D"};
  gone->connected = false;

  EXPECT_EQ(effective_packs(*room), (std::set<std::string>{"A", "B", "C"}));
  // This set lists just the categories somebody named. One named none and so adds nothing here,
  // although all of A and B remains in play through player_selections.
  EXPECT_EQ(effective_categories(*room), (std::set<std::string>{"c1"}));
  const auto sel = player_selections(*room);
  ASSERT_EQ(sel.size(), 2u);
  // An empty category set means "no narrowing", not "no questions".
  EXPECT_TRUE(sel[0].categories.empty());
  EXPECT_EQ(sel[1].categories, (std::set<std::string>{"c1"}));

  // Asking for far more than exists makes build_order return the whole eligible pool: two
  // questions each from A, B and C, six in all.
  room->settings["num_questions"] = 50;
  for (int seed = 0; seed < 5; ++seed) {
    runtime::seed_rng(seed);
    // Without this, the questions remembered from the previous seed would affect the order of the
    // next one.
    room->recent_qids.clear();
    auto got = ids(build_order(*room));
    // The rotation holds only c1: its two questions come first, then the pool.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.begin() + 2), (std::set<std::string>{"C:1", "C:2"}));
    EXPECT_EQ(std::set<std::string>(got.begin() + 2, got.end()),
              (std::set<std::string>{"A:1", "A:2", "B:1", "B:2"}));
  }
}

// With the override on, One's pick of B has no effect. Unknown pack "nope" is dropped, and so is
// category b1, because its pack B is not among the override packs. That leaves A narrowed to a2,
// so one question comes back although ten were asked for.
TEST_F(PlanTest, HostOverrideReplacesThePlayersPicks) {
  install({pack("A", {"a1", "a2"}, {question("1", "a1"), question("2", "a2")}),
           pack("B", {"b1"}, {question("1", "b1")})});
  add("One")->picked_packs = {"B"};
  room->settings["override_enabled"] = true;
  room->settings["override_packs"] = {"A", "nope"};
  room->settings["override_categories"] = {"a2", "b1"};
  EXPECT_EQ(effective_packs(*room), (std::set<std::string>{"A"}));
  EXPECT_EQ(effective_categories(*room), (std::set<std::string>{"a2"}));
  room->settings["num_questions"] = 10;
  EXPECT_EQ(ids(build_order(*room)), (std::vector<std::string>{"A:2"}));
}

// Two separate gates: min_age is compared with the youngest player in the room, while adult
// questions and 18-rated guess-who items depend on allow_adult. The test removes the child first
// and then switches allow_adult on, so each gate is seen opening by itself.
TEST_F(PlanTest, AgeAndAdultGates) {
  install({pack("p", {"gen"},
                {question("kid", "gen"), question("teen", "gen", {{"min_age", 12}}),
                 question("rude", "gen", {{"adult", true}})},
                {{"guesswho",
                  {{{"clues", {"a", "b"}}, {"options", {"w", "x", "y", "z"}}, {"answer", 0}, {"min_age", 18}},
                   {{"clues", {"c", "d"}}, {"options", {"k", "l", "m", "n"}}, {"answer", 0}}}}})});
  room->settings["num_questions"] = 10;
  room->settings["bonus_guesswho"] = true;
  room->settings["count_guesswho"] = 5;
  room->settings["allow_adult"] = false;

  EXPECT_EQ(youngest_age(*room), 99) << "no players: all grown-ups";
  add("Adult", 40);
  auto kid = add("Kid", 9);
  kid->connected = false;  // still in the room, so still holds the gate
  EXPECT_EQ(youngest_age(*room), 9);
  EXPECT_EQ(ids(build_order(*room)), (std::vector<std::string>{"p:kid"}));

  // Index 1 is the kid, added second. With just the 40-year-old left, the question rated 12
  // becomes available.
  room->players.erase(room->players.begin() + 1);
  // p:kid was already served by the previous call, yet it is expected again: being remembered
  // moves a question back in the queue but does not exclude it when the request is larger than the
  // pool.
  auto got = ids(build_order(*room));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"p:kid", "p:teen"})) << "adult questions need allow_adult";
  build_plan_only(*room);
  ASSERT_EQ(room->game->guesswho.queue.size(), 1u) << "an 18-rated guess-who item needs allow_adult, whatever the ages";
  // Option "k" belongs to the unrated item, so this proves which of the two got through, not just
  // how many.
  EXPECT_EQ(room->game->guesswho.queue[0]["options"][0], "k");

  room->settings["allow_adult"] = true;
  EXPECT_EQ(build_order(*room).size(), 3u);
  EXPECT_TRUE(room->game->allow_adult_effective);
  build_plan_only(*room);
  EXPECT_EQ(room->game->guesswho.queue.size(), 2u);
}

// Identity is the pack and id together, unless a sameas tag replaces both. Five questions
// therefore give four: A:q1, B:q1, B:q3 and one of the pair A:t1 and B:t2.
TEST_F(PlanTest, SameIdInTwoPacksIsTwoQuestionsButASameasTagIsOne) {
  install({pack("A", {"gen"}, {question("q1", "gen"), question("t1", "gen", {{"sameas", "capital-of-peru"}})}),
           pack("B", {"gen"},
                {question("q1", "gen"), question("t2", "gen", {{"sameas", "capital-of-peru"}}),
                 question("q3", "gen")})});
  room->settings["num_questions"] = 10;
  for (int seed = 0; seed < 10; ++seed) {
    runtime::seed_rng(seed);
    room->recent_qids.clear();
    auto got = ids(build_order(*room));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "A:q1") + std::count(got.begin(), got.end(), "B:q1"), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), "A:t1") + std::count(got.begin(), got.end(), "B:t2"), 1);
  }
  // Once the tag is remembered, both tagged questions wait behind every fresh one.
  for (int seed = 0; seed < 10; ++seed) {
    runtime::seed_rng(seed);
    // The memory holds the tag itself, not "A:t1" or "B:t2", so having asked either one marks both
    // as used. The three untagged questions then fill places 0 to 2.
    room->recent_qids = {"capital-of-peru"};
    auto got = ids(build_order(*room));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[3] == "A:t1" || got[3] == "B:t2") << got[3];
  }
  // A question that carries no pack gets "?" in the pack's place.
  EXPECT_EQ(dedupe_key(Json{{"id", "x"}}), "?:x");
}

// Nine questions over three games of three come out exactly even, so a single early repeat would
// fail the insert and leave another question unasked. The memory is deliberately not cleared
// between games.
TEST_F(PlanTest, RecencyMemoryServesUnaskedQuestionsFirstAcrossGames) {
  std::vector<Json> qs;
  for (int i = 0; i < 9; ++i) qs.push_back(question(std::to_string(i), "x"));
  install({pack("p", {"x"}, qs)});
  room->settings["num_questions"] = 3;
  std::set<std::string> asked;
  for (int game = 0; game < 3; ++game) {
    for (const auto& id : ids(build_order(*room))) EXPECT_TRUE(asked.insert(id).second) << id << " asked twice";
  }
  EXPECT_EQ(asked.size(), 9u);
  EXPECT_LE(room->recent_qids.size(), 9u) << "the memory is trimmed";
}

TEST_F(PlanTest, OddOneOutShortfallRestartsItsBucket) {
  install({pack("p", {"gen"}, {question("1", "gen")},
                {{"oddone", {oddone_item("cat"), oddone_item("dog")}}})});
  room->settings["num_questions"] = 1;
  room->settings["bonus_oddone"] = true;
  room->settings["count_oddone"] = 2;
  build_plan_only(*room);
  ASSERT_EQ(room->game->oddone.queue.size(), 2u);
  EXPECT_TRUE(room->game->plan_shortfalls.empty());
  // Taken by value, because the next plan rewrites the room's own set and the comparison below
  // needs the earlier content.
  const std::set<std::string> both = room->recent_extras["oddone"];
  EXPECT_EQ(both.size(), 2u);

  // Both items are now remembered and three are wanted. The bucket starts again, serves the two
  // that exist and reports the gap; the plan gets two steps, matching the queue, not three.
  room->settings["count_oddone"] = 3;
  build_plan_only(*room);
  EXPECT_EQ(room->game->oddone.queue.size(), 2u);
  EXPECT_EQ(room->recent_extras["oddone"], both) << "a new cycle holding exactly this game's picks";
  EXPECT_EQ(room->game->plan_shortfalls, (std::vector<std::string>{"Odd One Out: asked for 3, only 2 available"}));
  EXPECT_EQ(std::count_if(room->game->plan.begin(), room->game->plan.end(),
                          [](const PlanStep& s) { return s.payload == "oddone"; }),
            2);
}

// Five settings in one plan: wipeout is off and loses its stale queue, number gives two steps, lie
// gives one, and wager finds no question to use. That makes 2 + 1 = 3 steps, and the wager appears
// as a shortfall instead of as a step with nothing behind it.
TEST_F(PlanTest, SwitchedOffRoundsLeaveNoQueueStepOrShortfall) {
  room->game->wipeout.queue = Json::array({Json{{"title", "left from a stopped game"}}});
  room->settings["num_questions"] = 0;
  room->settings["bonus_wipeout"] = false;
  room->settings["bonus_number"] = true;
  room->settings["count_number"] = 2;
  room->settings.erase("count_lie");  // a missing count asks for one
  room->settings["bonus_lie"] = true;
  room->settings["bonus_wager"] = true;  // no questions at all: a shortfall
  build_plan_only(*room);
  EXPECT_TRUE(room->game->wipeout.queue.empty());
  const auto steps = shape(room->game->plan);
  EXPECT_EQ(steps.size(), 3u);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "wipeout"), 0);
  EXPECT_EQ(room->game->lie.queue.size(), 1u);
  EXPECT_EQ(room->game->plan_shortfalls, (std::vector<std::string>{"Wager: asked for 1, only 0 available"}));
}

// Six questions cover four for the order and two for the wager, so the wager can be filled without
// reusing a question from the order.
TEST_F(PlanTest, WagerQuestionsAreNotInTheOrderAndAreRemembered) {
  std::vector<Json> qs;
  for (int i = 0; i < 6; ++i) qs.push_back(question(std::to_string(i), "gen"));
  install({pack("p", {"gen"}, qs)});
  room->settings["num_questions"] = 4;
  room->settings["bonus_wager"] = true;
  room->settings["count_wager"] = 2;
  build_plan_only(*room);
  ASSERT_EQ(room->game->wager.queue.size(), 2u);
  auto order = ids(room->game->order);
  for (const auto& q : room->game->wager.queue) {
    const std::string key = dedupe_key(q);
    EXPECT_EQ(std::count(order.begin(), order.end(), key), 0) << key;
    // The two wager keys must be the last two in the memory, in either order. Reading end()[-2]
    // needs at least two remembered entries.
    EXPECT_EQ(room->recent_qids.back() == key || room->recent_qids.end()[-2] == key, true) << key;
  }
}

TEST_F(PlanTest, AQuestionWithoutACategoryStopsThePlan) {
  // Written straight into the table, since the pack() helper would send it through the loader
  // first.
  Json db = Json::object();
  db["p"] = {{"id", "p"}, {"name", "p"}, {"categories", Json::array()},
             {"questions", {{{"id", "1"}, {"text", "?"}, {"options", {"a", "b"}}, {"answer", 0}}}}};
  content::install_pack_db(db);
  if (content::QUESTIONS().empty()) GTEST_SKIP() << "the table drops such questions already";
  room->settings["num_questions"] = 1;
  EXPECT_ANY_THROW(build_plan_only(*room));
}

// Three items, two per game. If the first game takes a and b, the second starts with c, runs out,
// and fills up with a or b. The memory then holds just those two, so a third game would again find
// one unused item.
TEST_F(PlanTest, PickFreshPrefersUnusedItemsAndStartsANewCycleWhenShort) {
  const Json pool = {"a", "b", "c"};
  auto set_of = [](const Json& v) {
    std::set<std::string> s;
    for (const auto& e : v) s.insert(e.get<std::string>());
    return s;
  };
  auto first = set_of(pick_fresh(*room, "lie", pool, 2));
  ASSERT_EQ(first.size(), 2u);
  // Kept as an array because the position of the unused item matters; set_of would lose it.
  auto second = pick_fresh(*room, "lie", pool, 2);
  ASSERT_EQ(second.size(), 2u);
  std::string fresh;
  for (const auto& e : pool)
    if (!first.count(e)) fresh = e;
  EXPECT_EQ(second[0], fresh) << "the one unused item is chosen first";
  EXPECT_EQ(room->recent_extras["lie"], set_of(second)) << "the new cycle holds this game's picks";

  EXPECT_TRUE(pick_fresh(*room, "lie", pool, 0).empty());
  EXPECT_TRUE(pick_fresh(*room, "lie", Json::array(), 3).empty());
  EXPECT_EQ(pick_fresh(*room, "lie", Json{"a", "a", "b"}, 5).size(), 2u) << "equal keys count once";
}

// The cases show which field wins. A plain string is its own key, then a non-empty id, then the
// title; an empty id falls through. Guess-who items use the right option, or the first if no
// answer is given. Options are sorted, so shuffling them does not make an item look new.
TEST(ItemKey, NamesEachKindOfItem) {
  struct {
    const char* what;
    Json item;
    std::string key;
  } cases[] = {
      {"text", "Draw a cat", "Draw a cat"},
      {"id", {{"id", "r7"}, {"title", "t"}}, "r7"},
      {"title", {{"id", ""}, {"title", "Ladder"}}, "Ladder"},
      {"guess who", {{"clues", {"x"}}, {"options", {"Ada", "Bo"}}, {"answer", 1}}, "gw:Bo"},
      {"guess who without answer", {{"clues", {"x"}}, {"options", {"Ada", "Bo"}}}, "gw:Ada"},
      {"binary", {{"kind", "hilo"}, {"text", "Taller?"}, {"a", "A"}, {"b", "B"}}, "bin:hilo:Taller?|A|B"},
      {"options", {{"text", "odd"}, {"options", {"z", "a", "m"}}}, "opt:a|m|z"},
      {"text record", {{"text", "How many?"}, {"answer", 3}}, "txt:How many?"},
  };
  for (const auto& c : cases) EXPECT_EQ(item_key(c.item), c.key) << c.what;

  Json a = {{"rungs", {1, 2}}, {"min_age", 0}};
  Json b = {{"min_age", 0}, {"rungs", {1, 2}}};
  EXPECT_EQ(item_key(a), item_key(b)) << "an untitled item's key does not depend on key order";
  // One changed rung must change the key, or two untitled items would count as the same one.
  EXPECT_NE(item_key(a), item_key(Json{{"rungs", {1, 3}}, {"min_age", 0}}));
}

}  // namespace
}  // namespace ploverly
