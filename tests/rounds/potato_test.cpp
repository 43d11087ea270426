// Hot Potato over fake sockets on simulated time: who may hold it, how it
// moves, the bang, the fizzle and the host's say over who was caught.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "server/core/player.h"
#include "server/game/ledger.h"
#include "server/rounds/potato.h"
#include "server/runtime/clock.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

// Fixture for the round. start opens the room and play_potato runs the plan up to the rules card.
// away and unsteady fake an old heartbeat, and watch steps through time and records who gets the
// potato.
class Potato : public TriviaGame {
 protected:
  /// Three (or more) phones; the round is the plan's first step, a question the second.
  void start(const std::vector<std::string>& names = {"Ann", "Bo", "Cy"}, Json settings = Json::object()) {
    // Written over whatever the caller passed, so all tests here run under the same away policy.
    // settings is taken by value, which leaves the caller's object alone.
    settings["away_policy"] = "excused";
    open(names, settings);
  }
  void play_potato() {
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", "potato"}, PlanStep{"trivia", 0}};
    room->game->potato.left = 1;
    // One before the first entry, so that next_question starts at the potato step.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  static void away(Player& p) {
    p.beats = true;
    // One second past the limit, measured from the clock at the time of the call. Unless a new
    // beat arrives the age only grows, so the player stays away as the test advances time.
    p.last_beat = runtime::wall() - AWAY_AFTER - 1.0;
  }
  static void unsteady(Player& p) {
    p.beats = true;
    p.last_beat = runtime::wall() - UNSTEADY_AFTER - 1.0;
  }
  // The game stores the holder as an optional player id. Tests compare names, and an empty string
  // stands for nobody holding it.
  std::string holder() { return room->game->potato.holder ? room->find_player(*room->game->potato.holder)->name : ""; }
  std::size_t index_of(const std::string& name) {
    for (std::size_t i = 0; i < players.size(); ++i)
      if (players[i]->name == name) return i;
    // A name that is not in the room ends up at slot 0, so pass only names that were given to
    // start.
    return 0;
  }
  void pass_from(const std::string& name) { say(phones[index_of(name)], Json{{"type", "potato_pass"}}); }
  /// Step time in small slices, noting each change of holder and when it came.
  std::vector<std::pair<double, std::string>> watch(double secs, double slice = 0.1) {
    std::vector<std::pair<double, std::string>> changes;
    std::string last = holder();
    // Stops early if the round leaves the "potato" state, so a bang ends the watch without an
    // error.
    for (double t = 0; t < secs && room->state == "potato"; t += slice) {
      sim.advance(slice);
      // The state is checked again because the fuse may run out inside the slice just played, and
      // a holder read after that is not a pass.
      if (room->state == "potato" && holder() != last) {
        last = holder();
        // Stamped with the end of the slice, so a recorded time can be up to one slice later than
        // the real change.
        changes.emplace_back(t + slice, last);
      }
    }
    return changes;
  }
};

// With Cy away only Ann and Bo can hold it, so each move has one possible target. The test covers
// a refused tap, a good tap and then moves made by the round itself.
TEST_F(Potato, WithTwoAbleToPlayItAlternatesAndNeverReachesTheAwayPhone) {
  start();
  away(*players[2]);
  play_potato();
  sim.advance(INTRO_SECS + 0.01);
  ASSERT_EQ(room->state, "potato");
  EXPECT_EQ(host->last("potato")["phase"], "start");
  EXPECT_NE(holder(), "Cy");
  EXPECT_EQ(phones[2]->last("potato")["eligible"], false);
  EXPECT_EQ(phones[2]->last("potato")["mine"], false);

  // A tap from the one not holding it is dropped; the holder's tap passes it.
  const std::string first = holder();
  // Picks the other of the two able players: if Ann holds it, Bo taps, and the reverse.
  pass_from(first == "Ann" ? "Bo" : "Ann");
  EXPECT_EQ(holder(), first);
  pass_from(first);
  EXPECT_NE(holder(), first);
  EXPECT_EQ(host->last("potato")["phase"], "pass");
  EXPECT_EQ(phones[index_of(holder())]->last("potato")["mine"], true);

  // Left alone, every holder loses it within 5 seconds, always to the other one.
  std::string prev = holder();
  double since = 0;
  // Ends a second short of the shortest fuse, so no bang can interrupt the timing checks.
  for (const auto& [at, who] : watch(POTATO_MIN_FUSE - 1.0)) {
    EXPECT_NE(who, prev) << at;
    EXPECT_NE(who, "Cy") << at;
    // Times are read in slices of 0.1, so a gap may look that much longer or shorter than it was.
    // The remaining 0.01 absorbs floating-point rounding.
    EXPECT_LE(at - since, POTATO_MAX_HOLD + 0.11) << at;
    EXPECT_GE(at - since, POTATO_MIN_HOLD - 0.11) << at;
    prev = who;
    since = at;
  }
  EXPECT_EQ(host->last("potato")["phase"], "forced");
  // The start and the tapped pass account for two messages, which leaves at least two for moves
  // the round made itself.
  EXPECT_GE(host->count("potato"), 4u);
}

TEST_F(Potato, TheHolderAtTheBangLosesUpToFiveHundred) {
  struct Case {
    int score;
    int penalty;
    int after;
  };
  // The penalty is 500 or the whole score, whichever is smaller: 300 loses 300, 0 loses nothing,
  // and 800 loses 500 and keeps 300. No score drops below zero.
  for (const Case c : {Case{300, 300, 0}, Case{0, 0, 0}, Case{800, 500, 300}}) {
    SCOPED_TRACE(c.score);
    // A reveal time of 2 seconds is shorter than the minimum hold, so the checks after the result
    // show that the minimum wins.
    start({"Ann", "Bo", "Cy"}, Json{{"reveal_time", 2}});
    // Points are given through award, not by setting score, so that the ledgers still add up to
    // the scores at the end.
    for (auto& p : players) award(*p, c.score, "trivia");
    play_potato();
    sim.advance(INTRO_SECS + 0.01);
    ASSERT_EQ(room->state, "potato");
    // Nobody taps: it moves by itself until the bang.
    std::string caught;
    // At most 400 slices of 0.1, or 40 simulated seconds, so the loop ends even if no bang comes.
    // The holder is read before each slice because the last reading must come from before the
    // bang.
    for (int i = 0; i < 400 && room->state == "potato"; ++i) {
      caught = holder();
      sim.advance(0.1);
    }
    ASSERT_EQ(room->state, "potato_result");
    const auto result = host->last("potato_result");
    EXPECT_EQ(result["loser"], caught);
    EXPECT_TRUE(result["fizzled"].is_null());
    EXPECT_EQ(result["penalty"], c.penalty);
    // Without the confirm setting the round settles on the holder by itself, and auto tells the
    // screens that no decision is awaited.
    EXPECT_EQ(host->last("potato_boom")["auto"], true);
    EXPECT_EQ(host->last("potato_boom")["suspect_name"], caught);
    for (std::size_t i = 0; i < players.size(); ++i) {
      const bool lost = players[i]->name == caught;
      EXPECT_EQ(phones[i]->last("potato_boom")["caught"], lost);
      EXPECT_EQ(phones[i]->last("potato_result")["you_lost"], lost);
      EXPECT_EQ(phones[i]->last("potato_result")["penalty"], lost ? c.penalty : 0);
      EXPECT_EQ(players[i]->score, lost ? c.after : c.score);
      EXPECT_TRUE(phones[i]->last("potato_result")["racers"].is_array());
    }
    expect_ledgers_add_up();
    // The result holds for at least 5 seconds, then the plan goes on.
    sim.advance(POTATO_RESULT_MIN_SECS - 0.5);
    EXPECT_EQ(room->state, "potato_result");
    sim.advance(1.0);
    EXPECT_EQ(room->state, "question");
    // Rebuilds the fixture by hand so that the next score starts in a new room. SetUp has to
    // follow TearDown even after the last case, because the test framework calls TearDown once
    // more when the body returns.
    TearDown();
    SetUp();
    phones.clear();
    players.clear();
  }
}

TEST_F(Potato, AHolderAwayWhenTheFuseRunsOutFizzles) {
  start();
  play_potato();
  // One second before the shortest possible fuse, so the potato is still in play whatever length
  // was drawn.
  sim.advance(INTRO_SECS + POTATO_MIN_FUSE - 1.0);
  ASSERT_EQ(room->state, "potato");
  // Every phone falls silent: nobody is left to take it.
  for (auto& p : players) away(*p);
  // Nobody is able to take it any more, so whoever holds it now still does when the fuse ends.
  const std::string holding = holder();
  // Brings the total to the card plus the longest fuse plus half a second, so the fuse has run out
  // whatever its length.
  sim.advance(POTATO_MAX_FUSE - POTATO_MIN_FUSE + 1.5);
  ASSERT_EQ(room->state, "potato_result");
  // A fizzle goes straight to the result, with no bang on the big screen or the phones.
  EXPECT_EQ(host->count("potato_boom"), 0u);
  for (auto& ph : phones) EXPECT_EQ(ph->count("potato_boom"), 0u);
  const auto result = host->last("potato_result");
  EXPECT_EQ(result["fizzled"], holding);
  EXPECT_EQ(result["penalty"], 0);
  for (auto& p : players) EXPECT_EQ(p->score, 0);
  EXPECT_THAT(log(), HasSubstr("potato FIZZLED — " + holding + "'s device was away when the fuse ran out"));
}

TEST_F(Potato, AHolderWhosePhoneGoesAwayLosesItWithinHalfASecond) {
  start();
  play_potato();
  sim.advance(INTRO_SECS + 0.01);
  ASSERT_EQ(room->state, "potato");
  const std::string first = holder();
  // Closes the socket itself, where the other tests age the heartbeat. The round must notice this
  // as well and move the potato on.
  phones[index_of(first)]->drop();
  sim.settle();
  sim.advance(POTATO_WATCH_SECS + 0.01);
  EXPECT_NE(holder(), first);
  EXPECT_THAT(log(), HasSubstr("potato taken off " + first + ", whose device went quiet"));
  // It never comes back to the dropped phone, and its owner is never caught.
  for (const auto& [at, who] : watch(POTATO_MAX_FUSE)) EXPECT_NE(who, first) << at;
  // The watch lasted as long as the longest fuse, so the round is over by now.
  ASSERT_EQ(room->state, "potato_result");
  EXPECT_NE(host->last("potato_result")["loser"], first);
  EXPECT_EQ(room->find_player(players[index_of(first)]->pid)->score, 0);
}

// An unsteady phone has missed beats for less time than an away one, yet that is enough to lose
// the potato while steadier players are present.
TEST_F(Potato, AnUnsteadyHolderIsReplacedBySomebodyHere) {
  start();
  play_potato();
  sim.advance(INTRO_SECS + 0.01);
  const std::string first = holder();
  unsteady(*players[index_of(first)]);
  sim.advance(POTATO_WATCH_SECS + 0.01);
  EXPECT_NE(holder(), first);
  EXPECT_EQ(host->last("potato")["phase"], "forced");
}

TEST_F(Potato, WithConfirmOnTheHostNamesWhoWasCaught) {
  start({"Ann", "Bo", "Cy"}, Json{{"potato_confirm", true}});
  for (auto& p : players) award(*p, 600, "trivia");
  play_potato();
  // Adds the longest fuse to the card, so the bang has come whatever length was drawn.
  sim.advance(INTRO_SECS + POTATO_MAX_FUSE + 0.1);
  ASSERT_EQ(room->state, "potato_boom");
  const auto boom = host->last("potato_boom");
  EXPECT_EQ(boom["roster"].size(), 3u);
  // The key is missing altogether here, in contrast to the true it holds when the round decides by
  // itself.
  EXPECT_FALSE(boom.contains("auto"));
  const std::string suspect = boom["suspect_name"];
  sim.advance(120.0);
  EXPECT_EQ(room->state, "potato_boom") << "nothing happens until the host decides";
  // The host blames somebody else.
  const std::string other = suspect == "Ann" ? "Bo" : "Ann";
  host_says(Json{{"type", "potato_blame"}, {"pid", players[index_of(other)]->pid}});
  ASSERT_EQ(room->state, "potato_result");
  EXPECT_EQ(host->last("potato_result")["loser"], other);
  // Of 600 points the named player loses the full 500. The suspect, who held it at the bang, pays
  // nothing because the host's choice replaces the automatic one.
  EXPECT_EQ(players[index_of(other)]->score, 100);
  EXPECT_EQ(players[index_of(suspect)]->score, 600);
  host_says(Json{{"type", "potato_blame"}, {"pid", players[index_of(suspect)]->pid}});  // too late
  EXPECT_EQ(players[index_of(suspect)]->score, 600);
}

TEST_F(Potato, ABigScreenComingBackWhileTheHostIsToDecideIsAskedAgain) {
  start({"Ann", "Bo", "Cy"}, Json{{"potato_confirm", true}});
  play_potato();
  sim.advance(INTRO_SECS + POTATO_MAX_FUSE + 0.1);
  ASSERT_EQ(room->state, "potato_boom");
  const std::string suspect = host->last("potato_boom")["suspect_name"];
  host->drop();
  sim.settle();
  // Kept apart from the old socket, so the boom found on it must have been sent on resuming.
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  const auto boom = again->last("potato_boom");
  EXPECT_EQ(boom["suspect_name"], suspect);
  EXPECT_EQ(boom["roster"].size(), 3u);
  // The answer comes from the new socket, which shows that it has taken over the host's say and
  // can end the wait.
  say(again, Json{{"type", "potato_blame"}, {"pid", ""}});
  EXPECT_EQ(room->state, "potato_result");
}

TEST_F(Potato, NamingNobodyPenalisesNobody) {
  start({"Ann", "Bo", "Cy"}, Json{{"potato_confirm", true}});
  for (auto& p : players) award(*p, 600, "trivia");
  play_potato();
  sim.advance(INTRO_SECS + POTATO_MAX_FUSE + 0.1);
  ASSERT_EQ(room->state, "potato_boom");
  // An id that matches no player still settles the round: it goes on to the result with a dash for
  // the loser and no penalty.
  host_says(Json{{"type", "potato_blame"}, {"pid", "no-such-player"}});
  ASSERT_EQ(room->state, "potato_result");
  EXPECT_EQ(host->last("potato_result")["loser"], "—");
  EXPECT_EQ(host->last("potato_result")["penalty"], 0);
  for (auto& p : players) EXPECT_EQ(p->score, 600);
}

TEST_F(Potato, FewerThanTwoAbleToPlayDeclinesAfterTheCard) {
  start();
  // Two of three away leaves a single player, one short of the two the round needs to pass
  // anything.
  away(*players[1]);
  away(*players[2]);
  play_potato();
  EXPECT_EQ(host->last("round_rules")["round"], "potato");
  // The round declines once the card is over, so the card has already been shown and the plan
  // moves on to the question with no potato sent.
  sim.advance(INTRO_SECS + 0.01);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(host->count("potato"), 0u);
  EXPECT_EQ(host->count("potato_result"), 0u);
}

}  // namespace
}  // namespace ploverly::testkit
