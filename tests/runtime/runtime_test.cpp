/*
 * Checks the coroutine runtime: sleeps, tasks, events, random values and the clamping of delays.
 * Tests that need time build a SimLoop, spawn coroutines that write to local variables, and then
 * either advance the clock or settle what is already due before looking at them. spawn needs a
 * running loop to give a task, and a task may outlive its loop, which several tests do on purpose.
 * The coroutines work through lambdas that capture by reference, so a lambda and its captures must
 * last as long as its coroutine can still run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "server/runtime/event.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

using namespace ploverly::runtime;

TEST(SimulatedTime, SleepsFireInDeadlineOrderWithoutRealWaiting) {
  SimLoop sim;
  std::vector<int> order;
  auto nap = [&](double s, int tag) -> awaitable<void> {
    co_await sleep(s);
    order.push_back(tag);
  };
  // Spawned out of deadline order, so that firing in spawn order would fail the test.
  spawn(nap(180.0, 3));
  spawn(nap(4.0, 1));
  spawn(nap(90.0, 2));
  double t0 = sim.now();
  // One second short of the 90-second sleep; the next advance reaches 289 and passes both
  // remaining deadlines.
  sim.advance(89.0);
  EXPECT_EQ(order, (std::vector<int>{1}));
  sim.advance(200.0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_NEAR(sim.now() - t0, 289.0, 1e-6);
}

// Kernel timers this process holds (Linux names them in /proc/self/fd).
int kernel_timers() {
  int n = 0;
  std::error_code ec;
  // Errors count as nothing found: if the directory cannot be opened the loop is empty, and a link
  // that cannot be read gives an empty path that does not match.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
    if (std::filesystem::read_symlink(fd.path(), ec).string() == "anon_inode:[timerfd]") ++n;
  return n;
}

TEST(SimulatedTime, TimersFireWithoutAKernelTimerWhileRealLoopsKeepTheirs) {
  // Taken first, so that timer descriptors already open in the process do not affect the
  // comparisons.
  const int before = kernel_timers();
  {
    SimLoop sim;
    std::vector<std::string> fired;
    auto nap = [&](double s, std::string what) -> awaitable<void> {
      co_await sleep(s);
      fired.push_back(what);
    };
    spawn(nap(0.0, "due now"));
    spawn(nap(30.0, "later"));
    sim.settle();
    EXPECT_EQ(fired, (std::vector<std::string>{"due now"})) << "a timer already due fires without time moving";
    sim.advance(31.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"due now", "later"}));
    EXPECT_EQ(kernel_timers(), before) << "a simulated loop arms no kernel timer";
  }
  Loop real;
  // Creating the timer is enough for the descriptor to appear; nothing waits on it.
  GameTimer timer(real.context());
  EXPECT_EQ(kernel_timers(), before + 1) << "a real loop's reactor still gets its timer descriptor";
}

TEST(SimulatedTime, WallClockMovesWithVirtualTime) {
  SimLoop sim;
  double w = wall();
  sim.advance(12.5);
  EXPECT_NEAR(wall() - w, 12.5, 1e-3);
}

TEST(TaskTest, CancelInterruptsASleep) {
  SimLoop sim;
  bool woke = false, unwound = false;
  // The closure must outlive its coroutine: captures live in the closure.
  auto body = [&]() -> awaitable<void> {
    struct Guard {
      bool& f;
      // Runs when the coroutine's frame unwinds, however it ends. Set while woke stays false, it
      // shows that the cancel ended the sleep and released the locals.
      ~Guard() { f = true; }
    } g{unwound};
    co_await sleep(60.0);
    woke = true;
  };
  auto t = spawn(body());
  sim.advance(1.0);
  EXPECT_FALSE(t.done());
  t.cancel();
  sim.settle();
  EXPECT_TRUE(t.done());
  EXPECT_TRUE(unwound);
  // Goes past the original 60 seconds to show that the cancelled sleep does not resume later.
  sim.advance(120.0);
  EXPECT_FALSE(woke);
}

TEST(TaskTest, SpawnWithoutRunningLoopGivesNoTask) {
  auto t = spawn([]() -> awaitable<void> { co_return; }());
  EXPECT_FALSE(t);
  // An empty task reports itself done, so code waiting for it to finish is not stuck.
  EXPECT_TRUE(t.done());
  EXPECT_FALSE(_pending_here(t));
}

TEST(TaskTest, TaskOfAStoppedLoopIsNotPendingHere) {
  // Declared outside the block so that the handle outlives the loop it was spawned on.
  Task stranded;
  {
    SimLoop first;
    stranded = spawn([]() -> awaitable<void> { co_await sleep(1000.0); }());
    first.settle();
    EXPECT_TRUE(_pending_here(stranded));
  }
  // The first loop is gone without the task ever finishing.
  SimLoop second;
  EXPECT_FALSE(_pending_here(stranded));
}

TEST(EventTest, WaitTimesOutOrWakes) {
  SimLoop sim;
  Event ev;
  std::vector<bool> results;
  // Records what the wait returned: true when the event was set, false when the limit ran out.
  auto waiter = [&](double limit) -> awaitable<void> { results.push_back(co_await ev.wait(limit)); };
  spawn(waiter(5.0));
  sim.advance(6.0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]);

  spawn(waiter(30.0));
  // A limit of -1 means waiting without one.
  spawn(waiter(-1.0));
  sim.advance(2.0);
  EXPECT_EQ(results.size(), 1u);
  ev.set();
  sim.settle();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[1]);
  EXPECT_TRUE(results[2]);
  EXPECT_TRUE(ev.is_set());

  // Already set: returns at once; cleared: waits again.
  spawn(waiter(1.0));
  // No time passes here, so a result can only come from the event being set already.
  sim.settle();
  EXPECT_TRUE(results.back());
  ev.clear();
  spawn(waiter(1.0));
  sim.advance(1.5);
  EXPECT_FALSE(results.back());
}

TEST(EventTest, CancellingAWaiterEndsIt) {
  SimLoop sim;
  Event ev;
  bool returned = false;
  auto body = [&]() -> awaitable<void> {
    co_await ev.wait(-1.0);
    returned = true;
  };
  auto t = spawn(body());
  sim.settle();
  t.cancel();
  sim.settle();
  EXPECT_TRUE(t.done());
  // A cancelled wait does not return a value to its caller; the coroutine ends at that point.
  EXPECT_FALSE(returned);
}

TEST(RandomTest, TokensHaveTheirLengthsAndAlphabet) {
  struct {
    std::size_t bytes, chars;
  } cases[] = {{6, 8}, {12, 16}, {16, 22}, {24, 32}};
  for (auto c : cases) {
    auto t = token_urlsafe(c.bytes);
    EXPECT_EQ(t.size(), c.chars) << c.bytes;
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }
  // Twelve bytes are 96 random bits, so two equal tokens are not a realistic chance.
  EXPECT_NE(token_urlsafe(12), token_urlsafe(12));
  auto pin = secure_digits(6);
  EXPECT_EQ(pin.size(), 6u);
  EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(secrets_equal("abc", "abc"));
  EXPECT_FALSE(secrets_equal("abc", "abd"));
  EXPECT_FALSE(secrets_equal("abc", "abcd"));
}

TEST(RandomTest, SeededGeneratorRepeats) {
  seed_rng(42);
  auto a = rand_int(0, 1000000);
  seed_rng(42);
  EXPECT_EQ(rand_int(0, 1000000), a);
}

TEST(TaskTest, CancellingATaskOfAGoneLoopTouchesNothingOfIt) {
  // A server stopped and started again cancels timers its old loop left
  // behind (a host's grace timer, say); the old loop's timer service is gone.
  Task stranded;
  {
    SimLoop first;
    stranded = spawn([]() -> awaitable<void> { co_await sleep(180.0); }());
    first.advance(1.0);
    ASSERT_FALSE(stranded.done());
  }
  SimLoop second;
  stranded.cancel();  // under AddressSanitizer, a signal into the gone loop is a use after free
  // Cancels a second time through the helper, which must be just as harmless, and empties the
  // handle for the last check.
  cancel_and_clear(stranded);
  second.advance(200.0);
  EXPECT_FALSE(stranded);
}

// A wait has to take itself off the event's list when it times out or is cancelled, or an event
// that is seldom set would gather dead entries.
TEST(EventTest, WaitsThatEndWithoutASetLeaveNoWaiterBehind) {
  SimLoop sim;
  Event ev;
  auto waiter = [&](double limit) -> awaitable<void> { co_await ev.wait(limit); };
  for (int i = 0; i < 50; ++i) spawn(waiter(1.0));
  sim.settle();
  EXPECT_EQ(ev.waiting(), 50u);
  sim.advance(2.0);
  EXPECT_EQ(ev.waiting(), 0u) << "timed-out waits stay on the list until the next set()";

  std::vector<Task> tasks;
  for (int i = 0; i < 20; ++i) tasks.push_back(spawn(waiter(-1.0)));
  sim.settle();
  for (auto& t : tasks) t.cancel();
  sim.settle();
  EXPECT_EQ(ev.waiting(), 0u) << "cancelled waits stay on the list until the next set()";

  // A set() still wakes a wait that is under way.
  bool woke = false;
  auto wake_watch = [&]() -> awaitable<void> { woke = co_await ev.wait(30.0); };
  spawn(wake_watch());
  // Lets the wait get onto the list first; otherwise it would find the event already set and
  // nothing would be woken.
  sim.settle();
  ev.set();
  sim.settle();
  EXPECT_TRUE(woke);
}

TEST(SimulatedTime, HugeAndUnreadableLengthsAreClampedNotOverflowed) {
  SimLoop sim;
  struct Case {
    const char* what;
    double secs;
    bool fires_within_a_day;
  } kCases[] = {
      {"a huge setting waits the longest delay", 1e12, false},
      {"infinity waits the longest delay", std::numeric_limits<double>::infinity(), false},
      {"NaN is no wait", std::numeric_limits<double>::quiet_NaN(), true},
      {"negative is no wait", -5.0, true},
      {"an ordinary length", 30.0, true},
  };
  for (const auto& c : kCases) {
    bool fired = false;
    auto nap = [&]() -> awaitable<void> {
      co_await sleep(c.secs);
      fired = true;
    };
    auto t = spawn(nap());
    // One second short of the longest delay, so a clamped sleep is still pending while the short
    // ones have fired.
    sim.advance(MAX_DELAY_SECS - 1);
    EXPECT_EQ(fired, c.fires_within_a_day) << c.what;
    // A sleep still pending refers to this pass's lambda and flag, so it must be ended before they
    // go out of scope.
    t.cancel();
    sim.settle();
  }
  // In nanoseconds 1e12 seconds would be 1e21, far past the 9.2e18 or so that a signed 64-bit
  // count can hold. It has to come out as the limit, and the next line rules out a wrap to a
  // negative length.
  EXPECT_EQ(seconds(1e12), seconds(MAX_DELAY_SECS));
  EXPECT_GT(seconds(1e12).count(), 0);
}
