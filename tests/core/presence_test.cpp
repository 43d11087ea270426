/*
 * Tests what the server does on its own as time passes: the heartbeat to host and phones, the
 * watch that announces players as away or back, the round-trip estimate, and the hold that halts a
 * game once nobody is connected. A SimLoop comes first in each test and supplies the clock; Scene
 * then builds a registered room on fake sockets, and sim.advance lets the timers fire. The
 * presence watch runs on the heartbeat, so a change is noticed at the next multiple of four
 * seconds, not when it happens. The registry, HOME and the game log are shared by the process, so
 * the helpers put them back when they go out of scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/contentdirs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/play_conn.h"
#include "server/core/presence.h"
#include "server/game/halt.h"
#include "server/core/rooms.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"
#include "tests/support/fake_connection.h"

using namespace ploverly;
using ploverly::testkit::FakeConnection;

namespace {

std::shared_ptr<FakeConnection> fake() { return std::make_shared<FakeConnection>(); }

/// A registered room with a host page and `n` phones, optionally mid-game,
/// in a temporary HOME (the lobby reads the saved setups).
struct Scene {
  explicit Scene(int n, const std::string& state = "question") {
    // The process id keeps test processes that run side by side out of each other's directory.
    home = std::filesystem::temp_directory_path() / ("pl-presence-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    const char* old = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    old_home = old ? old : "";
    ::setenv("HOME", home.c_str(), 1);
    // Has to come after the change of HOME, so that the content directory is worked out anew; the
    // destructor keeps the same order.
    content::reset_content_dir_for_tests();
    ROOMS().clear();
    runtime::seed_rng(11);
    room = make_room("PRES");
    ROOMS().add(room);
    host = fake();
    room->host = host;
    room->state = state;
    for (int i = 0; i < n; ++i) {
      auto ws = fake();
      auto p = std::make_shared<Player>("pid" + std::to_string(i), "P" + std::to_string(i), 30, ws,
                                        Json::object());
      room->add_player(p);
      phones.push_back(ws);
      players.push_back(p);
    }
  }
  ~Scene() {
    ROOMS().clear();
    ::setenv("HOME", old_home.c_str(), 1);
    content::reset_content_dir_for_tests();
    std::filesystem::remove_all(home);
  }
  /// The phone drops (its socket closes and the connection code marks it).
  void drop(int i) {
    // Changes the socket and the player only. It does not start the empty-room hold; tests that
    // want it call schedule_empty_halt themselves.
    phones[i]->drop();
    players[i]->connected = false;
    players[i]->dropped_at = runtime::wall();
  }
  /// The phone comes back on a new socket.
  void rejoin(int i) {
    phones[i] = fake();
    players[i]->ws = phones[i];
    players[i]->connected = true;
    players[i]->last_beat = runtime::wall();
    // A fresh page has not beaten yet, so it counts as "here" however long it is quiet. No rejoin
    // message is handled here either, so a pending empty-room hold keeps running.
    players[i]->beats = false;
  }
  std::filesystem::path home;
  std::string old_home;
  RoomPtr room;
  std::shared_ptr<FakeConnection> host;
  std::vector<std::shared_ptr<FakeConnection>> phones;
  std::vector<PlayerPtr> players;
};

// Sends the game log to an empty directory for the length of one test. The tests declare it before
// the Scene, so it is destroyed after it and still takes what is logged while the room goes away.
class GameLogFile {
 public:
  GameLogFile() {
    dir_ = std::filesystem::temp_directory_path() / ("pl-presence-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    reset_game_log_for_tests();
    setup_game_log(dir_);
  }
  ~GameLogFile() {
    reset_game_log_for_tests();
    std::filesystem::remove_all(dir_);
  }
  std::string text() {
    // Lines may still be waiting to be written, so they are flushed before the file is read.
    flush_game_log();
    std::ifstream in(dir_ / "ploverly.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace

TEST(Heartbeat, EveryFourSecondsToTheHostAndConnectedPhones) {
  runtime::SimLoop sim;
  Scene s(2);
  s.drop(1);
  ensure_heartbeat();
  sim.advance(3.9);
  EXPECT_EQ(s.host->count("hb"), 0u);
  sim.advance(0.2);
  ASSERT_EQ(s.host->count("hb"), 1u);
  // The clock now stands at 12.1 s, with heartbeats at 4, 8 and 12 s behind it.
  sim.advance(8);
  EXPECT_EQ(s.host->count("hb"), 3u);
  EXPECT_EQ(s.phones[0]->count("hb"), 3u);
  EXPECT_EQ(s.phones[1]->count("hb"), 0u);
  const Json hb = s.phones[0]->last("hb");
  ASSERT_TRUE(hb["t"].is_number_integer());
  ASSERT_TRUE(hb["ms"].is_number_integer());
  // Sent on the 12 s beat, 0.1 s ago: `t` is that moment's wall clock, whole seconds.
  const double sent_at = runtime::wall() - 0.1;
  EXPECT_LE(hb["t"].get<double>(), sent_at);
  EXPECT_GT(hb["t"].get<double>(), sent_at - 1.0);
  EXPECT_NEAR(hb["ms"].get<double>(), runtime::mono() * 1000.0 - 100.0, 1.0);
  // One loop only: asking again changes nothing.
  auto task = heartbeat_task();
  ensure_heartbeat();
  EXPECT_TRUE(heartbeat_task() == task);
  sim.advance(4);
  EXPECT_EQ(s.host->count("hb"), 4u);
}

// A socket whose every send throws, the way a broken transport might.
class ThrowingConnection : public FakeConnection {
 public:
  bool send(std::shared_ptr<const std::string>) override { throw std::runtime_error("transport broke"); }
};

TEST(Heartbeat, FailingSocketsStopNeitherTheirRoomNorTheOthers) {
  runtime::SimLoop sim;
  Scene s(2);
  // This room's host refuses everything and one phone throws on every send.
  s.host->fail_sends = true;
  s.players[0]->ws = std::make_shared<ThrowingConnection>();
  // A second room, registered after it, is served all the same.
  auto other = make_room("OTHR");
  ROOMS().add(other);
  auto other_host = fake();
  other->host = other_host;
  ensure_heartbeat();
  // Covers the rounds at 4 s and 8 s. The failing host and phone belong to the first room and come
  // before its healthy phone, so an error that escaped would cost the later ones their heartbeat.
  sim.advance(8.1);
  EXPECT_EQ(s.phones[1]->count("hb"), 2u) << "a throwing phone ended its room's heartbeat";
  EXPECT_EQ(other_host->count("hb"), 2u) << "a failing room ended the heartbeat for the others";
  EXPECT_FALSE(heartbeat_task().done());
}

TEST(Heartbeat, ManyScreensAreServedInBatchesEachOncePerRound) {
  runtime::SimLoop sim;
  // Two full batches and a remainder of five, so a last batch that is not full must be sent too.
  Scene s(static_cast<int>(2 * SEND_CHUNK + 5));
  auto other = make_room("OTHR");
  ROOMS().add(other);
  auto other_host = fake();
  other->host = other_host;
  ensure_heartbeat();
  sim.advance(4.1);
  std::size_t once = 0;
  for (const auto& ph : s.phones) once += ph->count("hb") == 1 ? 1 : 0;
  EXPECT_EQ(once, s.phones.size());
  EXPECT_EQ(s.host->count("hb"), 1u);
  EXPECT_EQ(other_host->count("hb"), 1u) << "the room after a big one";
  sim.advance(4);
  EXPECT_EQ(s.phones.back()->count("hb"), 2u);
}

TEST(Heartbeat, StartsAgainOnASecondLoopAfterTheFirstStopped) {
  {
    runtime::SimLoop first;
    ensure_heartbeat();
    ASSERT_TRUE(runtime::_pending_here(heartbeat_task()));
  }
  // The old task never finishes, but it belongs to a loop that is gone.
  runtime::SimLoop second;
  Scene s(1);
  // Pending is judged from the current loop. Were the old task still taken for a running one,
  // ensure_heartbeat would start nothing and the phone would never hear from it.
  EXPECT_FALSE(runtime::_pending_here(heartbeat_task()));
  ensure_heartbeat();
  EXPECT_TRUE(runtime::_pending_here(heartbeat_task()));
  second.advance(4.1);
  EXPECT_EQ(s.phones[0]->count("hb"), 1u);
}

TEST(PresenceWatch, APhoneThatNeverBeatsIsNeverAnnouncedAway) {
  runtime::SimLoop sim;
  Scene s(1);
  ensure_heartbeat();
  sim.advance(120);
  EXPECT_EQ(s.host->count("presence"), 0u);
  EXPECT_EQ(s.players[0]->drops, 0);
}

TEST(PresenceWatch, SilenceThenResumeAnnouncesAwayOnceAndBackOnce) {
  runtime::SimLoop sim;
  GameLogFile log;
  Scene s(1);
  auto& p = *s.players[0];
  p.beats = true;
  p.last_beat = runtime::wall();
  ensure_heartbeat();
  // The heartbeats at 4 s and 8 s have looked by now; at 8 s the quiet is past the 5 s limit but
  // short of 12 s.
  sim.advance(11.5);
  EXPECT_EQ(s.host->count("presence"), 0u) << "unsteady is not announced";
  EXPECT_EQ(p.presence_said, "unsteady");
  // Brings the clock to 30.7 s. The heartbeat at 12 s announces the absence, and those at 16 to 28
  // s find it already announced and stay silent.
  sim.advance(19.2);
  ASSERT_EQ(s.host->count("presence"), 1u);
  EXPECT_EQ(s.host->last("presence"),
            (Json{{"type", "presence"}, {"pid", "pid0"}, {"name", "P0"}, {"state", "away"}}));
  EXPECT_EQ(p.drops, 1);
  ASSERT_TRUE(p.away_since.has_value());
  EXPECT_TRUE(s.room->game->round_went_away.count("pid0"));
  // Away since the last beat, not since the heartbeat that noticed it 12 s later.
  EXPECT_DOUBLE_EQ(*p.away_since, p.last_beat);
  // Two rounds went by while away, one credited at par.
  p.away_questions = {{"4", "excused"}, {"3", "par"}};

  // Beats resume at 30.7 s; the heartbeat at 32 s notices.
  p.last_beat = runtime::wall();
  sim.advance(4);
  ASSERT_EQ(s.host->count("presence"), 2u);
  const Json back = s.host->last("presence");
  // Silent from 0 s to 30.7 s: 31 s away, though the away was announced at 12 s and the
  // return at 32 s.
  const long long secs = 31;
  EXPECT_EQ(back["state"], "back");
  EXPECT_EQ(back["seconds"], secs);
  EXPECT_EQ(back["missed"], 2);
  EXPECT_EQ(back["par_questions"], 1);
  // The question numbers are kept as text and sent as numbers in ascending order. "missed" counts
  // both entries, "par_questions" only the one marked "par".
  EXPECT_EQ(back["indexes"], Json::array({3, 4}));
  sim.advance(1);
  // Beats again at 35.7 s, so the heartbeats at 36 s and 40 s see 0.3 s and 4.3 s of quiet and
  // have nothing to announce.
  p.last_beat = runtime::wall();
  sim.advance(8);
  EXPECT_EQ(s.host->count("presence"), 2u);
  EXPECT_EQ(p.drops, 1);

  ASSERT_EQ(s.room->live_log.size(), 2u);
  EXPECT_EQ(s.room->live_log[0]["kind"], "away");
  EXPECT_EQ(s.room->live_log[0]["text"], "P0's device dropped out");
  EXPECT_EQ(s.room->live_log[1]["kind"], "back");
  EXPECT_EQ(s.room->live_log[1]["text"],
            "P0 came back after " + std::to_string(secs) + "s, 2 question(s) missed");
  const auto text = log.text();
  EXPECT_NE(text.find("room PRES: P0 went AWAY (quiet 12s)"), std::string::npos) << text;
  EXPECT_NE(text.find("room PRES: P0 is BACK after " + std::to_string(secs) + "s"), std::string::npos)
      << text;
}

TEST(PresenceWatch, BackWithNothingMissedHasNoMissedClause) {
  runtime::SimLoop sim;
  Scene s(1, "lobby");
  auto& p = *s.players[0];
  // Sets up the end of an absence by hand. The player is connected and has never beaten, so
  // presence is "here", and the difference from "away" is what makes the watch announce a return.
  p.presence_said = "away";
  p.away_since = runtime::wall() - 30;
  _watch_presence(*s.room);
  EXPECT_EQ(s.room->live_log.back()["text"], "P0 came back after 30s");
  EXPECT_EQ(s.host->last("presence")["missed"], 0);
  EXPECT_EQ(s.host->last("presence")["indexes"], Json::array());
  // A player back with no known start of the absence counts 0 seconds.
  p.presence_said = "away";
  p.away_since.reset();
  _watch_presence(*s.room);
  EXPECT_EQ(s.host->last("presence")["seconds"], 0);
}

TEST(PresenceWatch, ADroppedPhoneIsAwayAtTheNextHeartbeat) {
  runtime::SimLoop sim;
  Scene s(2, "lobby");
  ensure_heartbeat();
  sim.advance(5);
  s.drop(1);
  // The drop at 5 s is noticed by the heartbeat at 8 s. This phone never beat, but a lost
  // connection makes it away without the 12 s of quiet.
  sim.advance(4);
  ASSERT_EQ(s.host->count("presence"), 1u);
  EXPECT_EQ(s.host->last("presence")["pid"], "pid1");
  // Between games an away player is not put on the round's away list.
  EXPECT_TRUE(s.room->game->round_went_away.empty());
}

TEST(RoundTrip, KeepsTheSmallestSampleInsideTheWindow) {
  runtime::SimLoop sim;
  sim.advance(100);
  Player p("pid", "Ann", 0, nullptr, Json::object());
  const double now_ms = runtime::mono() * 1000.0;
  // The steps share one player, so their order matters: each "want" is the estimate left after
  // that message. 300 gives way to 40, a later 200 does not raise it, and unusable samples leave
  // it as it was.
  struct {
    const char* what;
    Json msg;
    std::optional<double> want;
  } steps[] = {
      {"no hb_ms", {{"type", "beat"}}, std::nullopt},
      {"unreadable", {{"type", "beat"}, {"hb_ms", "soon"}}, std::nullopt},
      {"future", {{"type", "beat"}, {"hb_ms", now_ms + 500}}, std::nullopt},
      {"too old", {{"type", "beat"}, {"hb_ms", now_ms - 10000}}, std::nullopt},
      {"300 ms", {{"type", "beat"}, {"hb_ms", now_ms - 300}}, 300.0},
      {"40 ms", {{"type", "beat"}, {"hb_ms", now_ms - 40}}, 40.0},
      {"slower again", {{"type", "beat"}, {"hb_ms", now_ms - 200}}, 40.0},
      {"as text", {{"type", "beat"}, {"hb_ms", std::to_string(static_cast<long long>(now_ms) - 10)}}, 10.0},
      {"future again", {{"type", "beat"}, {"hb_ms", now_ms + 1}}, 10.0},
  };
  for (auto& st : steps) {
    _note_rtt(p, st.msg);
    ASSERT_EQ(p.rtt_ms.has_value(), st.want.has_value()) << st.what;
    if (st.want) EXPECT_NEAR(*p.rtt_ms, *st.want, 1.0) << st.what;
  }
}

TEST(EmptyRoom, SomeoneBackWithinTheGraceMeansNoHalt) {
  runtime::SimLoop sim;
  GameLogFile log;
  Scene s(2);
  s.drop(0);
  s.drop(1);
  schedule_empty_halt(s.room);
  sim.advance(60);
  // Back through the phone's own rejoin, which calls the hold off.
  auto back = fake();
  PlayBinding b;
  const Json again{{"type", "rejoin"}, {"code", s.room->code}, {"token", s.players[1]->token}};
  auto rejoin = [&]() -> runtime::awaitable<void> { co_await handle_play_message(b, back, again); };
  runtime::spawn(rejoin());
  sim.settle();
  ASSERT_EQ(s.players[1]->ws, back);
  EXPECT_FALSE(runtime::_pending_here(s.room->empty_task));
  // Takes the clock to 180 s, well past the 90 s at which the hold would have run out.
  sim.advance(120);
  EXPECT_EQ(s.host->count("aborted"), 0u);
  EXPECT_EQ(s.room->state, "question");
  const auto text = log.text();
  EXPECT_NE(text.find("room PRES: everyone disconnected mid-game, holding for 90s"), std::string::npos);
  EXPECT_NE(text.find("room PRES: player returned, halt cancelled"), std::string::npos);

  // The timer itself also looks before it acts: someone connected, no halt,
  // even when nobody called it off.
  s.drop(1);
  schedule_empty_halt(s.room);
  sim.advance(60);
  // Reconnects the model without a rejoin message, so the timer is not cancelled and runs out with
  // player 0 connected. It then has to see that for itself.
  s.rejoin(0);
  sim.advance(60);
  EXPECT_EQ(s.host->count("aborted"), 0u);
  EXPECT_EQ(s.room->state, "question");
}

TEST(EmptyRoom, NobodyBackHaltsToTheLobbyAndKeepsScores) {
  runtime::SimLoop sim;
  GameLogFile log;
  Scene s(2);
  // Fills in the progress that a halt must wipe, together with the score and ledger that it must
  // keep. Five planned steps and step 2 give the "step 2/5" in the log.
  s.room->game->plan.resize(5);
  s.room->game->step = 2;
  s.room->game->index = 1;
  s.room->game->current = {{"q", "x"}};
  s.room->game->paused = true;
  s.room->game->fillin.plan = Json::array({1});
  s.players[0]->score = 700;
  s.players[0]->ledger = {{"trivia", 700}};
  const int gen = s.room->gen;
  s.drop(0);
  s.drop(1);
  schedule_empty_halt(s.room);
  schedule_empty_halt(s.room);  // a second drop: still one timer
  // One second short of the 90 s hold; the next advance crosses it.
  sim.advance(89);
  EXPECT_EQ(s.host->count("aborted"), 0u);
  sim.advance(2);
  ASSERT_EQ(s.host->count("aborted"), 1u);
  EXPECT_EQ(s.host->last("aborted")["reason"], "empty");
  sim.advance(1);  // the lobby goes out through its coalescing
  EXPECT_GE(s.host->count("lobby"), 1u);
  EXPECT_EQ(s.room->state, "lobby");
  // The halt moves the generation on by exactly one, which lets timers left from the halted game
  // see that they are out of date.
  EXPECT_EQ(s.room->gen, gen + 1);
  EXPECT_EQ(s.room->game->index, -1);
  EXPECT_EQ(s.room->game->step, -1);
  EXPECT_TRUE(s.room->game->current.is_null());
  EXPECT_FALSE(s.room->game->paused);
  EXPECT_TRUE(s.room->game->fillin.plan.empty());
  EXPECT_EQ(s.players[0]->score, 700);
  EXPECT_EQ(s.players[0]->ledger.size(), 1u);
  EXPECT_TRUE(ROOMS().is_registered(*s.room)) << "a halt never removes the room";
  const auto text = log.text();
  EXPECT_NE(text.find("room PRES: halting, still empty after 90s"), std::string::npos) << text;
  EXPECT_NE(text.find("room PRES: GAME HALTED (empty) at step 2/5"), std::string::npos) << text;
  // Looks for the phrase again just after its first occurrence; finding none proves that the
  // second call started no other hold.
  EXPECT_EQ(text.find("holding for 90s", text.find("holding for 90s") + 1), std::string::npos)
      << "scheduled once";
}

TEST(EmptyRoom, ATimerFromAnEarlierGameIsHarmless) {
  runtime::SimLoop sim;
  Scene s(1);
  s.drop(0);
  schedule_empty_halt(s.room);
  sim.advance(30);
  // A new game starts (the generation moves on), still with nobody connected.
  s.room->gen += 1;
  // The old timer runs out at 90 s, finds a generation other than the one it was started with, and
  // leaves the new game alone even though the room is still empty.
  sim.advance(90);
  EXPECT_EQ(s.host->count("aborted"), 0u);
  EXPECT_EQ(s.room->state, "question");
}

TEST(EmptyRoom, NothingHappensBetweenGamesOrForARemovedRoom) {
  runtime::SimLoop sim;
  Scene s(1, "over");
  s.drop(0);
  schedule_empty_halt(s.room);
  EXPECT_FALSE(static_cast<bool>(s.room->empty_task));

  s.room->state = "question";
  schedule_empty_halt(s.room);
  ASSERT_TRUE(runtime::_pending_here(s.room->empty_task));
  // The timer is already running when the room leaves the registry, so it must check for that when
  // it wakes.
  ROOMS().remove(s.room->code);
  sim.advance(100);
  EXPECT_EQ(s.host->count("aborted"), 0u);
  EXPECT_EQ(s.room->state, "question");
}

TEST(Halt, BetweenGamesOnlyCancelsTheGameTasks) {
  runtime::SimLoop sim;
  Scene s(1, "over");
  // A long sleep plays the part of a game timer that is still running when the halt comes.
  s.room->game->timer_task = runtime::spawn(runtime::sleep(1000), "timer");
  const int gen = s.room->gen;
  halt_game(s.room, "empty");
  // The second call finds nothing left to cancel and must change nothing.
  halt_game(s.room, "empty");
  sim.settle();
  EXPECT_FALSE(static_cast<bool>(s.room->game->timer_task));
  EXPECT_EQ(s.room->state, "over");
  // No game was running, so the generation stays and the host is not told of an abort.
  EXPECT_EQ(s.room->gen, gen);
  EXPECT_EQ(s.host->count("aborted"), 0u);
}
