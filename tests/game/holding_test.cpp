/*
 * Checks how a round closes when the only answers still missing come from phones that have just
 * gone quiet. close_early either runs the closer at once or shows a "holding" notice and waits
 * some seconds first; hold_candidate picks the phone worth waiting for. The hold ends when its
 * time is up or when close_early is called again with the awaited answer in. The room's hold_spent
 * and hold_last carry over between rounds and limit later holds. Tests set phone silence by hand,
 * run the close on the simulated clock and count how often the closer ran.
 */
#include "server/game/holding.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "tests/game/game_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;

class Holding : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    make_room_with(3);  // P0 answers; P1 and P2 may go quiet
    room->state = "question";
  }
  // Dating the last beat back makes a phone silent for that long without moving the clock, so
  // nothing else in the room times out.
  void quiet(Player& p, double secs) {
    p.beats = true;
    p.last_beat = runtime::wall() - secs;
  }
  void steady(Player& p) {
    p.beats = true;
    p.last_beat = runtime::wall();
  }
  // Counts its runs and moves the room on as a real close would. The lambda holds the fixture's
  // pointer, so it must not outlive the test.
  Closer counting_closer() {
    return [this](const RoomPtr& r) -> runtime::awaitable<void> {
      ++closed;
      r->state = "reveal";
      co_return;
    };
  }
  // Settling runs what is ready without moving the clock. Afterwards either the closer has run or
  // a hold is showing, and the tests read closed to tell which.
  void close(const Json& submitted) {
    runtime::spawn(close_early(room, submitted, counting_closer()));
    sim.settle();
  }
  // Keyed by pid. Who is in it is what counts here; the choice itself is filler, and
  // hold_candidate also takes a bare set of pids.
  Json answered(std::initializer_list<int> who) {
    Json a = Json::object();
    for (int i : who) a[player(i)->pid] = Json{{"choice", 0}};
    return a;
  }
  int closed = 0;
};

// The budget is 20 s per game. At 6 s a hold, three use 18 and the fourth gets the 2 s left; at 10
// s two use it up, at 5 s four do. Letter case is ignored and an unknown setting acts as "normal".
TEST_F(Holding, TheBudgetRunsOutAndThenTheRoomNeverWaits) {
  struct {
    const char* setting;
    std::vector<double> holds;
  } cases[] = {
      {"normal", {6, 6, 6, 2}}, {"long", {10, 10}}, {"short", {5, 5, 5, 5}}, {"off", {}}, {"NORMAL", {6, 6, 6, 2}},
      {"bogus", {6, 6, 6, 2}},
  };
  for (const auto& c : cases) {
    // All cases share one room, so what the previous case spent and whom it held must be cleared
    // first.
    room->hold_spent = 0;
    room->hold_last.reset();
    room->settings["hold_for_drops"] = c.setting;
    host->forget();
    std::vector<double> seen;
    for (int round = 0; round < 6; ++round) {
      room->state = "question";
      closed = 0;
      // Two phones take turns going quiet, so the one-hold-per-phone rule
      // never hides the budget.
      quiet(*player(1 + round % 2), 8);
      steady(*player(2 - round % 2));
      // Round 0 has P1 quiet with P0 and P2 answered; round 1 has P2 quiet with P0 and P1
      // answered, and so on in turn.
      close(answered({0, 2 - round % 2}));
      const Json h = host->last("holding");
      if (closed == 0) {
        ASSERT_TRUE(h.is_object()) << c.setting;
        seen.push_back(h["secs"].get<double>());
        // Just past the hold's end, so that the waiting close runs before the check below.
        sim.advance(h["secs"].get<double>() + 0.01);
      }
      // Held or not, each round closes exactly once.
      EXPECT_EQ(closed, 1) << c.setting << " round " << round;
      host->forget();
    }
    EXPECT_EQ(seen, c.holds) << c.setting;
  }
}

// The second close_early call finds the awaited answer in, cancels the running hold and closes 2 s
// in, not at 6 s.
TEST_F(Holding, TheAwaitedPhoneAnswersAndTheRoundClosesAtOnce) {
  quiet(*player(1), 8);
  steady(*player(2));
  close(answered({0, 2}));
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(host->last("holding"), (Json{{"type", "holding"}, {"name", "P1"}, {"secs", 6.0}}));
  // The notice goes to every phone, but "mine" is true just on the one being waited for.
  EXPECT_EQ(phone_of(1).last("holding")["mine"], true);
  EXPECT_EQ(phone_of(0).last("holding")["mine"], false);
  EXPECT_THAT(log(), HasSubstr("room ABCD: holding 6s for P1 (budget 6s of 20s used)"));
  EXPECT_EQ(room->live_log.back()["text"], "Held 6s for P1");

  sim.advance(2);
  close(answered({0, 1, 2}));
  EXPECT_EQ(closed, 1);
  // A null name with 0 seconds is the message that takes the notice down.
  EXPECT_EQ(host->last("holding"), (Json{{"type", "holding"}, {"name", nullptr}, {"secs", 0}}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(phone_of(i).last("holding"),
              (Json{{"type", "holding"}, {"name", nullptr}, {"secs", 0}, {"mine", false}}));
  sim.advance(10);
  EXPECT_EQ(closed, 1) << "the cancelled hold never closes the round a second time";
  EXPECT_FALSE(room->game->hold_showing);
}

TEST_F(Holding, WhoIsNeverWaitedFor) {
  struct {
    const char* what;
    std::function<void()> arrange;
    bool held;
  } cases[] = {
      {"quiet for 8 s", [this] { quiet(*player(1), 8); }, true},
      {"quiet for 15 s (away, still connected)", [this] { quiet(*player(1), 15); }, true},
      {"quiet for 30 s: went before this round", [this] { quiet(*player(1), 30); }, false},
      {"socket closed", [this] { phone_of(1).drop(); player(1)->connected = false; }, false},
      {"joined during this question",
       [this] {
         quiet(*player(1), 8);
         room->game->step = 3;
         player(1)->joined_step = 3;
       },
       false},
      {"held last time", [this] { quiet(*player(1), 8); room->hold_last = player(1)->pid; }, false},
      {"budget spent", [this] { quiet(*player(1), 8); room->hold_spent = HOLD_BUDGET; }, false},
  };
  for (const auto& c : cases) {
    // A new room for each case. The lambdas look players up when they run, so they act on this
    // room and not an earlier one.
    make_room_with(2);
    room->state = "question";
    c.arrange();
    // P0 has answered, so P1 is the one player who could be waited for.
    const PlayerPtr who = hold_candidate(*room, answered({0}));
    EXPECT_EQ(who != nullptr, c.held) << c.what;
  }
  // Somebody present who simply has not answered: nobody is waited for, even
  // with a quiet phone behind them.
  make_room_with(3);
  quiet(*player(2), 8);
  EXPECT_EQ(hold_candidate(*room, answered({0})), nullptr);
  // Once P1 has answered too, quiet P2 is the last one missing and becomes the candidate.
  EXPECT_EQ(hold_candidate(*room, std::set<std::string>{player(0)->pid, player(1)->pid}), player(2));
}

TEST_F(Holding, TheSamePhoneIsHeldOnlyOnceInARow) {
  quiet(*player(1), 8);
  steady(*player(2));
  close(answered({0, 2}));
  // Lets the 6 s hold run out by itself, which leaves P1 as the phone held last.
  sim.advance(6.1);
  ASSERT_EQ(closed, 1);
  room->state = "question";
  quiet(*player(1), 8);
  close(answered({0, 2}));
  EXPECT_EQ(closed, 2) << "P1 was held for last time: no second hold";
  room->state = "question";
  quiet(*player(2), 8);
  steady(*player(1));
  close(answered({0, 1}));
  EXPECT_EQ(closed, 2) << "a different quiet phone can be held";
  EXPECT_EQ(host->last("holding")["name"], "P2");
}

TEST_F(Holding, AHoldWhoseRoundMovedOnOnlyTakesItsNoticeDown) {
  struct {
    const char* what;
    std::function<void()> move_on;
  } cases[] = {
      {"the clock ran out meanwhile", [this] { room->state = "reveal"; }},
      {"a halt and a new game's question", [this] { ++room->gen; }},
  };
  for (const auto& c : cases) {
    room->state = "question";
    // Without this the second case would get no hold, as P1 was held in the first. The budget
    // needs no reset: 6 + 6 = 12 of 20 s.
    room->hold_last.reset();
    closed = 0;
    quiet(*player(1), 8);
    steady(*player(2));
    close(answered({0, 2}));
    ASSERT_TRUE(room->game->hold_showing) << c.what;
    c.move_on();
    sim.advance(6.1);
    EXPECT_EQ(closed, 0) << c.what;
    EXPECT_FALSE(room->game->hold_showing) << c.what;
    EXPECT_EQ(host->last("holding")["name"], nullptr) << c.what;
  }
}

TEST_F(Holding, TheHoldRunsASlowCloserToItsEnd) {
  // A closer that waits on the way (a result card, say) must not be stopped
  // by the hold's own clearing of its notice.
  quiet(*player(1), 8);
  steady(*player(2));
  // After the sleep the closer reads its captured pointer from the lambda object, so that object
  // has to stay alive until the closer has finished.
  runtime::spawn(close_early(room, answered({0, 2}), [this](const RoomPtr&) -> runtime::awaitable<void> {
    co_await runtime::sleep(1.0);
    ++closed;
  }));
  sim.settle();
  // The hold, then the closer's own 1 s, then a little over.
  sim.advance(HOLD_DEFAULT + 1.1);
  EXPECT_EQ(closed, 1);
}

TEST_F(Holding, ACloserThatFailsIsLoggedAndTheNoticeStillGoes) {
  quiet(*player(1), 8);
  steady(*player(2));
  runtime::spawn(close_early(room, answered({0, 2}), [](const RoomPtr&) -> runtime::awaitable<void> {
    throw std::runtime_error("boom");
    // Never reached, but it makes the lambda a coroutine: the error then comes up when the closer
    // is awaited, not while it is being called.
    co_return;
  }));
  sim.settle();
  sim.advance(6.1);
  EXPECT_THAT(log(), HasSubstr("room ABCD: hold close failed: boom"));
  EXPECT_FALSE(room->game->hold_showing);
  EXPECT_FALSE(runtime::_pending_here(room->game->hold_task));
}

}  // namespace
}  // namespace ploverly::testkit
