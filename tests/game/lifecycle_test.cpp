/*
 * Checks how a room ends and what it leaves behind. close_room tells the connected phones, cancels
 * the room's waiting tasks and takes the room out of the global registry; cancel_game_tasks stops
 * just the tasks of the running game. The tests fill the task fields with long sleeps, make the
 * call and let the simulated loop settle, since a cancelled task finishes only when the loop runs.
 * Two short tests cover the limit on live notes and the order of the away summary.
 */
#include <gtest/gtest.h>

#include "server/core/rooms.h"
#include "server/game/away.h"
#include "server/game/room_lifecycle.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/sleep.h"
#include "tests/support/fake_connection.h"

using namespace ploverly;
using ploverly::testkit::FakeConnection;

namespace {

// Sleeps far longer than any test here advances the clock, so a task that is done must have been
// cancelled.
runtime::Task long_task(const char* name) { return runtime::spawn(runtime::sleep(10000), name); }

}  // namespace

TEST(RoomLifecycle, CloseRoomTellsConnectedPhonesCancelsTimersAndUnregisters) {
  // Declared first and so destroyed last: the room and its tasks go while their loop still exists.
  runtime::SimLoop sim;
  // The registry is shared by the whole process and may hold rooms from an earlier test.
  ROOMS().clear();
  runtime::seed_rng(3);
  auto room = make_room("CLSE");
  ROOMS().add(room);
  auto here = std::make_shared<FakeConnection>();
  auto gone = std::make_shared<FakeConnection>();
  room->add_player(std::make_shared<Player>("p1", "Ann", 0, here, Json::object()));
  auto dropped = std::make_shared<Player>("p2", "Bob", 0, gone, Json::object());
  // Bob keeps his connection object but counts as gone, so close_room must skip him.
  dropped->connected = false;
  room->add_player(dropped);
  room->game->timer_task = long_task("timer");
  room->game->reveal_task = long_task("reveal");
  room->host_gone_task = long_task("grace");
  room->game->hold_task = long_task("drop hold");
  room->game->potato.fuse_task = long_task("fuse");
  // Copies of the handles, to follow the tasks even if closing the room empties its own fields.
  auto timer = room->game->timer_task, reveal = room->game->reveal_task, grace = room->host_gone_task;
  auto hold = room->game->hold_task, fuse = room->game->potato.fuse_task;

  // A newer room under the same code must survive an old room's closing.
  close_room(room);
  sim.settle();
  EXPECT_EQ(here->count("host_left"), 1u);
  EXPECT_EQ(gone->count("host_left"), 0u);
  EXPECT_TRUE(timer.done() && reveal.done() && grace.done());
  EXPECT_TRUE(hold.done() && fuse.done()) << "no round is left running in a closed room";
  EXPECT_FALSE(ROOMS().contains("CLSE"));

  auto newer = make_room("CLSE");
  ROOMS().add(newer);
  // Closes the old room once more while the newer one holds its code. Removal must go by the room
  // itself, since going by the code would take out the wrong one.
  close_room(room);
  EXPECT_TRUE(ROOMS().is_registered(*newer));
  ROOMS().clear();
}

// The awkward case is a task cancelling itself: close_room cancels the grace task while that task
// is the one running. after shows that the code behind the call still ran to its end.
TEST(RoomLifecycle, TheHostGraceTimerCanCloseItsOwnRoom) {
  runtime::SimLoop sim;
  ROOMS().clear();
  auto room = make_room("SELF");
  ROOMS().add(room);
  auto ws = std::make_shared<FakeConnection>();
  room->add_player(std::make_shared<Player>("p1", "Ann", 0, ws, Json::object()));
  bool after = false;
  // Room and flag come in as parameters, which are copied into the coroutine's own frame; captures
  // would be lost with the lambda object.
  auto grace = [](RoomPtr r, bool* after) -> runtime::awaitable<void> {
    co_await runtime::sleep(180);
    close_room(r);  // cancels host_gone_task: this very task
    *after = true;
  };
  room->host_gone_task = runtime::spawn(grace(room, &after), "grace");
  auto task = room->host_gone_task;
  sim.advance(181);
  EXPECT_TRUE(after);
  EXPECT_TRUE(task.done());
  EXPECT_FALSE(ROOMS().contains("SELF"));
  EXPECT_EQ(ws->count("host_left"), 1u);
}

TEST(RoomLifecycle, CancelGameTasksStopsTimersPotatoTasksAndTheHoldOnly) {
  runtime::SimLoop sim;
  Room room("TASK");
  room.game->timer_task = long_task("timer");
  room.game->reveal_task = long_task("reveal");
  room.game->potato.fuse_task = long_task("fuse");
  room.game->potato.hold_task = long_task("hold");
  room.game->potato.watch_task = long_task("watch");
  room.game->hold_task = long_task("drop hold");
  room.host_gone_task = long_task("grace");
  // Copied before the call, because cancel_game_tasks empties the fields and done() could no
  // longer be asked through them.
  std::vector<runtime::Task> game = {room.game->timer_task, room.game->reveal_task, room.game->potato.fuse_task,
                                     room.game->potato.hold_task, room.game->potato.watch_task, room.game->hold_task};
  cancel_game_tasks(room);
  // The second call finds empty handles and has to cope with them.
  cancel_game_tasks(room);  // again: harmless
  sim.settle();
  for (auto& t : game) EXPECT_TRUE(t.done());
  EXPECT_FALSE(room.game->timer_task || room.game->reveal_task || room.game->potato.fuse_task ||
               room.game->potato.hold_task || room.game->potato.watch_task || room.game->hold_task);
  EXPECT_TRUE(runtime::_pending_here(room.host_gone_task)) << "the host grace is not a game task";
  // Still waiting by design, so the test stops it by hand and leaves nothing pending on the loop.
  room.host_gone_task.cancel();
  sim.settle();
}

// Notes 0 to 304 are 305 in all; the five oldest go and 5 to 304 remain.
TEST(LiveNotes, KeepTheLatest300) {
  runtime::SimLoop sim;
  Room room("LIVE");
  for (int i = 0; i < 305; ++i) live_note(room, "away", "note " + std::to_string(i));
  ASSERT_EQ(room.live_log.size(), 300u);
  EXPECT_EQ(room.live_log.front()["text"], "note 5");
  EXPECT_EQ(room.live_log.back()["text"], "note 304");
  EXPECT_EQ(room.live_log.back()["kind"], "away");
  EXPECT_NEAR(room.live_log.back()["at"].get<double>(), runtime::wall(), 1.0);
}

TEST(AwaySummary, CountsMissedAndParRoundsInRoundOrder) {
  Player p("p1", "Ann", 0, nullptr, Json::object());
  EXPECT_EQ(away_summary(p), (Json{{"missed", 0}, {"par_questions", 0}, {"indexes", Json::array()}}));
  // The keys are strings, and as strings "10" sorts before "2". The summary must order them as
  // numbers, and counts all four as missed but only the two "par" ones as par.
  p.away_questions = {{"10", "par"}, {"2", "strict"}, {"7", "par"}, {"9", "excused"}};
  EXPECT_EQ(away_summary(p),
            (Json{{"missed", 4}, {"par_questions", 2}, {"indexes", Json::array({2, 7, 9, 10})}}));
}
