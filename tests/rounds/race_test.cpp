// Horse Race: the race generated in advance, the bets and their limits, the
// run's fixed length and the pay-out by finishing place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "server/game/ledger.h"
#include "server/rounds/race.h"
#include "server/runtime/random.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

// Generates 2000 races from one fixed seed, checks the rules a race must keep, then counts who
// wins. A single race says nothing about chance, so the claim about favourites is judged on the
// totals, and the seed keeps those totals repeatable.
TEST(RaceGeneration, EveryRaceHasOneWinnerOnTheLineAndSaneOdds) {
  runtime::seed_rng(11);
  int favourite_wins = 0, outsider_wins = 0;
  for (int i = 0; i < 2000; ++i) {
    const Race race = generate_race(RACE_RUNNERS);
    ASSERT_EQ(race.horses.size(), 6u);
    ASSERT_EQ(race.ticks.size(), 6u);
    ASSERT_EQ(race.odds.size(), 6u);
    std::set<std::string> names;
    // A repeated name collapses in the set, so a size of 6 shows that no two runners share one.
    for (const auto& h : race.horses) names.insert(h["name"].get<std::string>());
    EXPECT_EQ(names.size(), 6u) << "runners are distinct";
    int on_line = 0;
    for (int h = 0; h < 6; ++h) {
      const auto& line = race.ticks[static_cast<std::size_t>(h)];
      ASSERT_EQ(line.size(), static_cast<std::size_t>(RACE_TICKS + 1));
      EXPECT_EQ(line[0].get<double>(), 0.0);
      for (const auto& v : line) EXPECT_LE(v.get<double>(), 1.0);
      const double last = line.back().get<double>();
      // The exact comparison works because the winner ends on exactly 1.0, while a loser must stop
      // at 0.965 or lower, so the two cannot be confused by rounding.
      if (last == 1.0) ++on_line;
      if (h != race.winner) EXPECT_LE(last, 0.965);
      EXPECT_GE(race.odds[static_cast<std::size_t>(h)], 2);
      EXPECT_LE(race.odds[static_cast<std::size_t>(h)], 9);
    }
    EXPECT_EQ(on_line, 1);
    EXPECT_EQ(race.ticks[static_cast<std::size_t>(race.winner)].back(), 1.0);
    ASSERT_EQ(race.order.size(), 6u);
    EXPECT_EQ(race.order.front(), race.winner);
    // Neighbours in the finishing order may tie on their last position, so equality passes; a
    // runner placed ahead of one that got further fails.
    for (std::size_t k = 1; k < race.order.size(); ++k)
      EXPECT_GE(race.ticks[static_cast<std::size_t>(race.order[k - 1])].back().get<double>(),
                race.ticks[static_cast<std::size_t>(race.order[k])].back().get<double>());
    EXPECT_EQ(race.tick_ms, 1100);
    const auto [lo, hi] = std::minmax_element(race.odds.begin(), race.odds.end());
    // A race with equal odds throughout has neither favourite nor outsider and is left out. With
    // odds 2, 4, 4, 6, 9, 9 a win at 2 counts for the favourite, and a win by either runner at 9
    // counts for the outsider.
    if (*lo != *hi) {
      if (race.odds[static_cast<std::size_t>(race.winner)] == *lo) ++favourite_wins;
      if (race.odds[static_cast<std::size_t>(race.winner)] == *hi) ++outsider_wins;
    }
  }
  EXPECT_GT(favourite_wins, outsider_wins) << "favourites win more often";
}

TEST(RacePayout, ByFinishingPlace) {
  struct Case {
    long long stake;
    int odds, place;
    long long gain;
  };
  // First place gains stake × odds, second 45 % of that, third 20 %, and a lower place loses the
  // stake. 300 at 4 gives 1200, 540, 240 and −300; 50 at 3 in second place gives 67.5, which
  // rounds to 68.
  for (const Case c : {Case{300, 4, 0, 1200}, Case{300, 4, 1, 540}, Case{300, 4, 2, 240}, Case{300, 4, 3, -300},
                       Case{300, 4, 5, -300}, Case{50, 3, 1, 68}, Case{500, 9, 0, 4500}, Case{100, 2, 2, 40}})
    EXPECT_EQ(race_payout(c.stake, c.odds, c.place), c.gain) << c.stake << " at " << c.odds << ", place " << c.place;
}

class HorseRace : public TriviaGame {
 protected:
  // The away policy is written over whatever the caller passed for that key, so a test cannot
  // choose another one through `settings`.
  void play_race(const std::vector<std::string>& names, Json settings = Json::object()) {
    settings["away_policy"] = "excused";
    open(names, settings);
  }
  // Swaps the plan for one race and one question, and sets the step to −1 so that the walker's
  // first move lands on index 0. It returns just after the rules card, with betting open. The
  // question gives the game a step to reach once the result is over.
  void go() {
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "race"}, PlanStep{"trivia", 0}};
    room->game->race.left = 1;
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
    sim.advance(INTRO_SECS + 0.01);
  }
  /// The runner that finishes in `place` (0 = first).
  int finisher(int place) { return room->game->race.order[static_cast<std::size_t>(place)].get<int>(); }
  // `horse` is the runner's index, 0 to 5, and −1 plays safe. Nothing is checked here, so tests
  // can send values the server has to adjust or drop.
  void bet(std::size_t who, long long horse, long long stake) {
    say(phones[who], Json{{"type", "race_bet"}, {"horse", horse}, {"stake", stake}});
  }
};

TEST_F(HorseRace, StakesAreLimitedAndPaidByPlace) {
  play_race({"Ann", "Bo", "Cy", "Dee"}, Json{{"reveal_time", 2}});
  // Ann's 50 points are below the stake she will ask for, and Dee's 1000 are well above hers, so a
  // changed stake has a different cause for each.
  award(*players[0], 50, "trivia");
  award(*players[3], 1000, "trivia");
  go();
  ASSERT_EQ(room->state, "race_bet");
  const auto offer = host->last("race_bet");
  EXPECT_EQ(offer["horses"].size(), 6u);
  EXPECT_EQ(offer["players"], 4);
  EXPECT_EQ(offer["time"], 25.0);
  EXPECT_EQ(phones[0]->last("race_bet")["you"], 50);
  EXPECT_FALSE(offer.contains("winner")) << "the winner is not given away before the run";

  // The finishing order exists before anyone bets, which lets the test pick runners by place:
  // second is paid a part, fifth loses the stake.
  const int second = finisher(1), loser = finisher(4), winner = finisher(0);
  const int odds2 = room->game->race.odds[static_cast<std::size_t>(second)].get<int>();
  const int odds1 = room->game->race.odds[static_cast<std::size_t>(winner)].get<int>();
  bet(0, second, 300);  // 50 points: staked 50
  EXPECT_EQ(phones[0]->last("race_placed"), (Json{{"type", "race_placed"}, {"horse", second}, {"stake", 50}}));
  bet(1, loser, 500);  // on 0 points: the full stake, lost without going below 0
  bet(3, winner, 250);  // not one of the stakes: 100
  EXPECT_EQ(phones[3]->last("race_placed")["stake"], 100);
  EXPECT_EQ(host->last("race_betprogress")["bet"], 3);
  EXPECT_EQ(room->state, "race_bet");
  bet(2, -1, 7);  // plays safe; the last to decide, so the race starts at once
  EXPECT_EQ(phones[2]->last("race_placed"), (Json{{"type", "race_placed"}, {"horse", nullptr}, {"stake", 0}, {"safe", true}}));
  ASSERT_EQ(room->state, "race_run");

  // The race is sent as it runs: the start, then each tick's positions; no
  // page is told the winner or a position before the race reaches it.
  const auto run = host->last("race_run");
  EXPECT_FALSE(run.contains("winner"));
  ASSERT_EQ(run["ticks"].size(), 6u);
  for (const auto& line : run["ticks"]) EXPECT_EQ(line.size(), 1u) << "only the starting positions";
  EXPECT_EQ(run["tick_ms"], 1100);
  EXPECT_EQ(phones[0]->last("race_run")["your_horse_index"], second);
  EXPECT_TRUE(phones[2]->last("race_run")["your_horse_index"].is_null());
  const std::size_t steps = room->game->race.ticks[0].size();
  // 1.15 s is past the first tick at 1.1 s and short of the second at 2.2 s, so exactly one tick
  // must have gone out.
  sim.advance(1.15);
  auto tick = phones[1]->last("race_tick");
  EXPECT_EQ(tick["step"], 1);
  ASSERT_EQ(tick["positions"].size(), 6u);
  EXPECT_EQ(tick["positions"][static_cast<std::size_t>(winner)], room->game->race.ticks[static_cast<std::size_t>(winner)][1]);
  EXPECT_EQ(phones[1]->count("race_tick"), 1u);
  EXPECT_EQ(host->count("race_tick"), 1u);
  // A phone back mid-race gets the race so far, not its end.
  const std::string token = phones[2]->last("joined")["token"];
  phones[2]->drop();
  sim.settle();
  auto back = open_phone();
  say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
  phones[2] = back;
  const auto caught = back->last("race_run");
  ASSERT_FALSE(caught.is_null());
  for (const auto& line : caught["ticks"]) EXPECT_EQ(line.size(), 2u);
  EXPECT_FALSE(caught.contains("winner"));

  // The run lasts 17 × 1.1 + 2 seconds.
  sim.advance(20.6 - 1.15);
  // The run stands at 20.6 s of 20.7: the last tick went out at 18.7 s, and the two seconds after
  // it are not quite over.
  EXPECT_EQ(room->state, "race_run");
  EXPECT_EQ(phones[1]->count("race_tick"), steps - 1) << "every position after the start, once";
  for (const auto& m : phones[1]->sent) {
    // The defaults cover messages that have no type or step. Step 0 is the start, so the finishing
    // tick is `steps` − 1. No result has been sent yet, so the winner may appear in that one tick
    // and nowhere else.
    const bool finish = m.value("type", "") == "race_tick" && m.value("step", 0) + 1 == static_cast<int>(steps);
    if (finish) EXPECT_EQ(m["winner"], winner) << "told as the winner crosses the line";
    else EXPECT_FALSE(m.contains("winner")) << m.dump();
  }
  sim.advance(0.2);
  ASSERT_EQ(room->state, "race_result");

  // At odds of 4 this is 50 × 4 × 0.45 = 90, leaving Ann on 140. Second place gains points and
  // still reports `won` as false.
  const long long ann_gain = round_half_even(50.0 * odds2 * 0.45);
  const auto ann = phones[0]->last("race_result");
  EXPECT_EQ(ann["placed"], "2nd");
  EXPECT_EQ(ann["won"], false);
  EXPECT_EQ(ann["gained"], ann_gain);
  EXPECT_EQ(players[0]->score, 50 + ann_gain);
  const auto bo = phones[1]->last("race_result");
  // The message reports the whole lost stake while the score stops at 0, so the two figures differ
  // for a player with too few points.
  EXPECT_EQ(bo["gained"], -500);
  EXPECT_TRUE(bo["placed"].is_null());
  EXPECT_EQ(players[1]->score, 0);
  const auto cy = phones[2]->last("race_result");
  EXPECT_EQ(cy["safe"], true);
  EXPECT_EQ(cy["gained"], 0);
  EXPECT_TRUE(cy["your_horse"].is_null());
  const auto dee = phones[3]->last("race_result");
  EXPECT_EQ(dee["won"], true);
  EXPECT_EQ(dee["placed"], "1st");
  EXPECT_EQ(dee["gained"], 100 * odds1);
  EXPECT_EQ(dee["rank"], 1);
  EXPECT_TRUE(dee["racers"].is_array());

  const auto res = host->last("race_result");
  EXPECT_EQ(res["winner"], winner);
  EXPECT_EQ(res["winner_odds"], odds1);
  EXPECT_EQ(res["order"], room->game->race.order);
  EXPECT_EQ(res["podium"].size(), 3u);
  EXPECT_EQ(res["podium"][0], res["winner_name"]);
  EXPECT_EQ(res["horses"][0].count("odds"), 1u);
  expect_ledgers_add_up();
  EXPECT_THAT(log(), HasSubstr("ROUND END    race (4 submission(s), state=race_bet)"));

  // The result holds for at least 6 seconds, then the plan goes on.
  sim.advance(5.7);  // 5.8 s since the result
  EXPECT_EQ(room->state, "race_result");
  sim.advance(0.3);
  EXPECT_EQ(room->state, "question");
}

TEST_F(HorseRace, BadBetsAreDroppedAndTheClockClosesBetting) {
  play_race({"Ann", "Bo"});
  bet(0, 0, 100);  // before betting opens
  go();
  EXPECT_EQ(phones[0]->count("race_placed"), 0u);
  bet(0, 6, 100);  // no such runner
  EXPECT_EQ(phones[0]->count("race_placed"), 0u);
  say(phones[0], Json{{"type", "race_bet"}, {"horse", 1}});  // no stake: dropped on arrival
  EXPECT_EQ(phones[0]->count("race_placed"), 0u);
  bet(0, 2, 300);
  bet(0, 3, 500);  // the first bet is final
  EXPECT_EQ(phones[0]->count("race_placed"), 1u);
  EXPECT_EQ(room->game->race.bets[players[0]->pid]["horse"], 2);
  // Bo never bets: the betting clock starts the race.
  sim.advance(25.0 - 0.1);
  // The two advances straddle the 25 s limit: after 24.9 s betting is open, after 25.1 s the race
  // is running.
  EXPECT_EQ(room->state, "race_bet");
  sim.advance(0.2);
  EXPECT_EQ(room->state, "race_run");
  sim.advance(20.8);
  EXPECT_EQ(room->state, "race_result");
  EXPECT_EQ(phones[1]->last("race_result")["gained"], 0);
  EXPECT_EQ(players[1]->score, 0);
  expect_ledgers_add_up();
}

TEST_F(HorseRace, ABettorWhoLeftIsSkippedAtThePayout) {
  play_race({"Ann", "Bo"});
  go();
  // Ann backs the winner, so a pay-out to her after she left would lift her score above 0.
  bet(0, finisher(0), 100);
  const std::string ann = players[0]->pid;
  room->remove_player(ann);
  // With Ann gone, Bo is the last player waited for, and his bet starts the race without the
  // betting clock.
  bet(1, finisher(0), 100);
  ASSERT_EQ(room->state, "race_run");
  sim.advance(21.0);
  ASSERT_EQ(room->state, "race_result");
  EXPECT_GT(players[1]->score, 0);
  EXPECT_EQ(players[0]->score, 0) << "the one who left is paid nothing";
}

}  // namespace
}  // namespace ploverly::testkit
