/*
 * Drives message delivery over fake sockets: single sends, broadcasts, place tracking from
 * leaderboards, the log line for large host messages, and the background trickle of photos and
 * pack logos. Light copies carry markers in place of pictures, and the trickle then sends each
 * picture in a message of its own. The players' seen_photos and seen_logos, and the room's
 * host_seen_logos, record what went out, so a reconnect has to clear them. Time is simulated: work
 * that a test spawns or starts with ensure_trickle runs when the test calls settle().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/rooms.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "tests/support/fake_connection.h"

using namespace ploverly;
using ploverly::testkit::FakeConnection;

namespace {

/// Keeps the very buffers it was handed, so a test can see a broadcast was
/// serialised once.
class BufferConnection : public FakeConnection {
 public:
  bool send(std::shared_ptr<const std::string> text) override {
    // Copies the shared pointer, not the text, before the original is moved on, so two connections
    // can later be compared by buffer address.
    buffers.push_back(text);
    return FakeConnection::send(std::move(text));
  }
  std::vector<std::shared_ptr<const std::string>> buffers;
};

/// A socket whose send throws: delivery must swallow it.
class ThrowingConnection : public FakeConnection {
 public:
  bool send(std::shared_ptr<const std::string>) override { throw std::runtime_error("boom"); }
};

std::shared_ptr<FakeConnection> fake() { return std::make_shared<FakeConnection>(); }

// Returns the player so that a test can change its connected flag, socket or delivery memory
// afterwards. The age is fixed at 30.
PlayerPtr add_player(Room& room, const std::string& pid, const std::string& name, Socket ws,
                     Json avatar = Json::object()) {
  auto p = std::make_shared<Player>(pid, name, 30, std::move(ws), std::move(avatar));
  room.add_player(p);
  return p;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(Inbox, APeerSendingFasterThanItIsReadIsClosedNotBuffered) {
  runtime::SimLoop sim;
  auto ws = fake();
  // Nothing reads while these are pushed, so all of them count against the inbox limit. The last
  // 100 are over it, and close_calls shows that they lead to a single close.
  for (std::size_t i = 0; i < INBOX_MAX_MESSAGES + 100; ++i) ws->push(Json{{"type", "beat"}, {"n", i}});
  EXPECT_EQ(ws->close_calls, 1) << "the unread messages pile up without end";
  // What was taken in before the limit is still handled, then the end.
  std::size_t got = 0;
  bool ended = false;
  // The captures live in the lambda object, not in the coroutine, so reader must outlive the task
  // spawned from it. Keeping it in a named variable until settle() has run ensures that.
  auto reader = [&]() -> runtime::awaitable<void> {
    while (auto text = co_await ws->receive()) ++got;
    ended = true;
  };
  auto task = runtime::spawn(reader());
  sim.settle();
  EXPECT_EQ(got, INBOX_MAX_MESSAGES);
  EXPECT_TRUE(ended);
}

TEST(SafeSend, NeverRaisesAndReportsWhetherItWent) {
  auto closed = fake();
  closed->close();
  auto failing = fake();
  failing->fail_sends = true;
  const Json msg{{"type", "x"}};
  struct {
    const char* what;
    Socket ws;
    bool want;
  } cases[] = {
      {"no socket", nullptr, false},
      {"closed socket", closed, false},
      {"refusing socket", failing, false},
      {"throwing socket", std::make_shared<ThrowingConnection>(), false},
      {"live socket", fake(), true},
  };
  for (auto& c : cases) {
    // Starts as true, so the rows that want false pass only if _safe_send really returned false.
    bool got = true;
    EXPECT_NO_THROW(got = _safe_send(c.ws, msg)) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(ToPlayer, SendsOnlyWhileConnected) {
  Room room("ABCD");
  auto ws = fake();
  auto p = add_player(room, "p1", "Ann", ws);
  EXPECT_TRUE(to_player(*p, {{"type", "a"}}));
  // A socket still recorded does not count once the player is marked dropped.
  p->connected = false;
  EXPECT_FALSE(to_player(*p, {{"type", "b"}}));
  ASSERT_EQ(ws->sent.size(), 1u);
  EXPECT_EQ(ws->sent[0]["type"], "a");
}

TEST(ToAllPlayers, SerialisesOnceForEveryConnectedPhone) {
  Room room("ABCD");
  auto a = std::make_shared<BufferConnection>();
  auto b = std::make_shared<BufferConnection>();
  auto gone = std::make_shared<BufferConnection>();
  // The throwing socket joins between Ann and Bob, so Bob's message shows that one bad phone does
  // not cut the broadcast short.
  auto dead = std::make_shared<ThrowingConnection>();
  add_player(room, "p1", "Ann", a);
  add_player(room, "p2", "Dead", dead);
  add_player(room, "p3", "Bob", b);
  add_player(room, "p4", "Cy", gone)->connected = false;
  to_all_players(room, {{"type", "question"}, {"text", "Why?"}});
  ASSERT_EQ(a->buffers.size(), 1u);
  ASSERT_EQ(b->buffers.size(), 1u);
  // One buffer for all: the phones share the very same serialised text.
  EXPECT_EQ(a->buffers[0].get(), b->buffers[0].get());
  EXPECT_EQ(a->sent[0]["text"], "Why?");
  EXPECT_TRUE(gone->buffers.empty());
}

TEST(ToHost, TracksBestAndWorstPlaceFromLeaderboards) {
  Room room("ABCD");
  room.host = fake();
  auto p = add_player(room, "p1", "Ann", fake());
  auto q = add_player(room, "p2", "Bob", fake());
  // Builds a leaderboard message in the given order. The place is the position in this list
  // counted from 1, whatever the score, so all scores can be 0.
  auto board = [](std::vector<std::string> pids) {
    Json rows = Json::array();
    for (auto& pid : pids) rows.push_back({{"pid", pid}, {"score", 0}});
    return Json{{"type", "leaderboard"}, {"leaderboard", rows}};
  };
  // The unknown pid "ghost" still takes up second place, which makes Ann third. Bob is first here
  // and second on the next board, hence his best of 1 and worst of 2.
  to_host(room, board({"p2", "ghost", "p1"}));  // Ann third
  to_host(room, board({"p1", "p2"}));           // Ann first
  EXPECT_EQ(p->_best_rank, 1);
  EXPECT_EQ(p->_worst_rank, 3);
  EXPECT_EQ(q->_best_rank, 1);
  EXPECT_EQ(q->_worst_rank, 2);
  // Without a host the tracking still happens; the message is just lost.
  room.host = nullptr;
  // Three ghost rows push Bob down to place 4, worse than his earlier 2. The false result is about
  // the send alone.
  EXPECT_FALSE(to_host(room, board({"ghost", "ghost", "ghost", "p2"})));
  EXPECT_EQ(q->_worst_rank, 4);
  // A leaderboard that is not a list is left alone.
  EXPECT_NO_THROW(to_host(room, {{"type", "x"}, {"leaderboard", "nope"}}));
}

// Gives each test a real log file in a folder named after the process id, so parallel test
// processes do not share one.
class ToHostLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("pl-delivery-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    reset_game_log_for_tests();
    ASSERT_TRUE(setup_game_log(dir_));
  }
  void TearDown() override {
    reset_game_log_for_tests();
    std::filesystem::remove_all(dir_);
  }
  std::string log_text() {
    // Lines may still sit in the log's buffer, so they are flushed before the file is read.
    flush_game_log();
    return read_file(dir_ / "ploverly.log");
  }
  std::filesystem::path dir_;
};

TEST_F(ToHostLog, BigHostMessageIsLoggedWithItsSizeAndStillSent) {
  Room room("WXYZ");
  auto host = fake();
  room.host = host;
  Json players = Json::array();
  // Four photos of 20000 characters give 80000 characters before the surrounding JSON, enough to
  // reach BIG_PAYLOAD, which the assertion below confirms.
  for (int i = 0; i < 4; ++i)
    players.push_back({{"pid", "p" + std::to_string(i)}, {"avatar", {{"photo", std::string(20000, 'a')}}}});
  const Json lobby{{"type", "lobby"}, {"players", players}};
  const auto size = frame(lobby)->size();  // ASCII: characters == bytes
  ASSERT_GE(size, BIG_PAYLOAD);
  EXPECT_TRUE(to_host(room, lobby));
  ASSERT_EQ(host->count("lobby"), 1u);
  EXPECT_EQ(host->sent_text[0].size(), size);

  to_host(room, {{"type", "small"}});
  const auto text = log_text();
  // The newline at the end of the searched text makes the size the last field of the line and
  // rules out a longer number that merely starts with the same digits.
  EXPECT_NE(text.find("payload.big host room=WXYZ type=lobby bytes=" + std::to_string(size) + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("type=small"), std::string::npos);
}

TEST_F(ToHostLog, SizeCountsCharactersNotBytes) {
  Room room("WXYZ");
  room.host = fake();
  // 65535 two-byte characters plus the JSON around them: over the limit in
  // bytes, but the limit is in characters.
  const std::string e_acute = "\xC3\xA9";
  std::string text;
  // 40000 characters of two bytes each make 80000 bytes. A count in bytes would log this message,
  // a count in characters does not.
  for (int i = 0; i < 40000; ++i) text += e_acute;
  to_host(room, {{"type", "wide"}, {"t", text}});
  EXPECT_EQ(log_text().find("type=wide"), std::string::npos);
}

// Covers the three helpers that make light copies. A photo is replaced by haspic, a logo by
// haslogo, and an entry without a picture gets no marker at all, not a false one.
TEST(PictureMarkers, LightCopiesCarryMarkersInsteadOfPictures) {
  const Json photo_av{{"photo", "data:image/jpeg;base64,xyz"}};
  const Json drawn{{"bg", 1}, {"body", 2}, {"face", 3}, {"hat", 0}};
  struct {
    const char* what;
    Json in;
    Json want;
  } avatars[] = {
      {"photo", photo_av, {{"haspic", true}}},
      {"drawn", drawn, drawn},
      {"empty", Json::object(), Json::object()},
      {"not a map", "text", Json::object()},
      {"null", Json(), Json::object()},
  };
  // Input that is not a map, null included, becomes an empty object, so callers can rely on
  // getting an object back.
  for (auto& c : avatars) EXPECT_EQ(_light_avatar(c.in), c.want) << c.what;

  const Json with{{"pid", "p1"}, {"name", "Ann"}, {"avatar", photo_av}};
  const Json without{{"pid", "p2"}, {"name", "Bob"}, {"avatar", drawn}};
  EXPECT_EQ(_trim_player(with), (Json{{"pid", "p1"}, {"name", "Ann"}, {"avatar", {{"haspic", true}}}}));
  EXPECT_EQ(_trim_player(without), without);

  const Json packs = Json::array({
      {{"id", "a"}, {"name", "A"}, {"logo", "data:image/png;base64,AAA"}},
      {{"id", "b"}, {"name", "B"}},
  });
  const Json want = Json::array({
      {{"id", "a"}, {"name", "A"}, {"haslogo", true}},
      {{"id", "b"}, {"name", "B"}},
  });
  EXPECT_EQ(_logoless(packs), want);
  // Input that is not a list gives an empty list.
  EXPECT_EQ(_logoless(Json("x")), Json::array());
}

// A registered room with a host, three players with photos (ph0 to ph2) and one with a drawn
// avatar. Of the three packs, "plain" has no logo, so two logos are the full set for each
// receiver.
class Trickle : public ::testing::Test {
 protected:
  void SetUp() override {
    ROOMS().clear();
    runtime::seed_rng(7);
    content::install_pack_db(Json{
        {"alpha", {{"id", "alpha"}, {"name", "Alpha"}, {"logo", "data:image/png;base64,AAAA"}}},
        {"plain", {{"id", "plain"}, {"name", "Plain"}}},
        {"beta", {{"id", "beta"}, {"name", "Beta"}, {"logo", "data:image/png;base64,BBBB"}}},
    });
    room_ = make_room("TRKL");
    // The ensure_trickle overload that takes a plain Room starts a task only for the registered
    // room, so the fixture has to add it.
    ROOMS().add(room_);
    host_ = fake();
    room_->host = host_;
    for (int i = 0; i < 3; ++i)
      add_player(*room_, "ph" + std::to_string(i), "Photo" + std::to_string(i), fake(),
                 {{"photo", "data:image/jpeg;base64,P" + std::to_string(i)}});
    add_player(*room_, "drawn", "Drawn", fake(), {{"bg", 1}, {"body", 1}, {"face", 1}, {"hat", 1}});
  }
  void TearDown() override {
    ROOMS().clear();
    // The pack database is global, so it is emptied again to keep these packs out of later tests.
    content::install_pack_db(Json::object());
  }
  static std::multiset<std::string> avatars_of(const FakeConnection& ws) {
    // A multiset keeps repeats, so a photo sent twice to one socket makes the comparison fail. A
    // plain set would hide it.
    std::multiset<std::string> out;
    for (auto& m : ws.of_type("avatar")) {
      EXPECT_EQ(m["avatar"].size(), 1u) << "the trickle sends the photo only";
      out.insert(m["pid"].get<std::string>());
    }
    return out;
  }
  static std::multiset<std::string> logos_of(const FakeConnection& ws) {
    std::multiset<std::string> out;
    for (auto& m : ws.of_type("pack_logo")) out.insert(m["id"].get<std::string>());
    return out;
  }
  runtime::SimLoop sim_;
  RoomPtr room_;
  std::shared_ptr<FakeConnection> host_;
};

// Follows one late phone through first delivery, repeated lobbies and a reconnect. Repeats send
// nothing because seen_photos and seen_logos already hold the pictures, and clearing both brings
// the whole set again.
TEST_F(Trickle, LatePhoneGetsEveryPhotoAndLogoOnceAndAgainAfterReconnect) {
  ensure_trickle(room_);
  sim_.settle();
  EXPECT_EQ(logos_of(*host_), (std::multiset<std::string>{"alpha", "beta"}));
  EXPECT_EQ(host_->count("avatar"), 0u) << "the host's lobby carries the photos";

  auto late_ws = fake();
  auto late = add_player(*room_, "late", "Late", late_ws);
  ensure_trickle(*room_);  // after its first lobby
  sim_.settle();
  const std::multiset<std::string> three{"ph0", "ph1", "ph2"};
  EXPECT_EQ(avatars_of(*late_ws), three);
  EXPECT_EQ(logos_of(*late_ws), (std::multiset<std::string>{"alpha", "beta"}));
  // The last photo to arrive is that of ph2, the last of the three to join, so photos go out in
  // joining order.
  EXPECT_EQ(late_ws->last("avatar")["avatar"]["photo"], "data:image/jpeg;base64,P2");

  // More lobbies: nothing new to send, nothing sent twice.
  ensure_trickle(room_);
  sim_.settle();
  ensure_trickle(room_);
  sim_.settle();
  EXPECT_EQ(avatars_of(*late_ws), three);
  EXPECT_EQ(logos_of(*host_).size(), 2u);

  // Reconnect: a new socket with the delivery memory cleared gets it all again.
  auto again = fake();
  // The socket is replaced by hand, so the test also has to clear the memory by hand. With the old
  // marks left in place the new socket would get nothing.
  late->ws = again;
  late->seen_logos = false;
  late->seen_photos.clear();
  ensure_trickle(room_);
  sim_.settle();
  EXPECT_EQ(avatars_of(*again), three);
  EXPECT_EQ(logos_of(*again).size(), 2u);
  // The replaced socket still shows its first three photos, so nothing of the second delivery went
  // to it.
  EXPECT_EQ(avatars_of(*late_ws), three);
}

// A socket that runs `after_first_logo` once, right after taking its first logo.
class SwapAfterFirstLogo : public FakeConnection {
 public:
  std::function<void()> after_first_logo;
  bool send(std::shared_ptr<const std::string> text) override {
    const bool ok = FakeConnection::send(std::move(text));
    // The hook runs inside send(), before the trickle goes on, which places the swap exactly
    // between two logos. std::exchange empties the hook before it is called, so a later logo
    // cannot run it again.
    if (ok && after_first_logo && sent.back().value("type", "") == "pack_logo") std::exchange(after_first_logo, {})();
    return ok;
  }
};

// Each old socket gets one of the two logos, then its hook installs a new socket and clears the
// marks. The new socket must get both logos, so a delivery that began on the old socket must not
// leave the receiver marked as served.
TEST_F(Trickle, LogosStopGoingToASocketReplacedMidway) {
  // The host page resumes on a new socket between two logos.
  auto old_host = std::make_shared<SwapAfterFirstLogo>();
  auto new_host = fake();
  room_->host = old_host;
  old_host->after_first_logo = [&] {
    room_->host = new_host;
    room_->host_seen_logos = false;
  };
  // A phone reconnects the same way.
  auto phone = room_->find_player("ph0");
  auto old_phone = std::make_shared<SwapAfterFirstLogo>();
  auto new_phone = fake();
  phone->ws = old_phone;
  old_phone->after_first_logo = [&] {
    phone->ws = new_phone;
    phone->seen_logos = false;
    phone->seen_photos.clear();
  };
  ensure_trickle(room_);
  sim_.settle();
  EXPECT_EQ(logos_of(*old_host).size(), 1u) << "logos went on to the host socket that was replaced";
  EXPECT_EQ(logos_of(*new_host), (std::multiset<std::string>{"alpha", "beta"}));
  EXPECT_EQ(logos_of(*old_phone).size(), 1u) << "logos went on to the phone socket that was replaced";
  // The phone's swap comes during the logos, before any photo, so its photos belong to the new
  // socket alone.
  EXPECT_EQ(old_phone->count("avatar"), 0u);
  EXPECT_EQ(logos_of(*new_phone), (std::multiset<std::string>{"alpha", "beta"}));
  EXPECT_EQ(avatars_of(*new_phone), (std::multiset<std::string>{"ph0", "ph1", "ph2"}));
}

// The player marked as dropped keeps a working socket, so the flag alone is what holds messages
// back. Its seen_logos stays false, unlike that of the flaky phone, whose sends were tried and
// failed.
TEST_F(Trickle, DisconnectedPhonesAreSkippedAndAFailedPhotoIsNotRetried) {
  auto dropped = room_->find_player("drawn");
  dropped->connected = false;
  auto flaky_ws = fake();
  flaky_ws->fail_sends = true;
  auto flaky = add_player(*room_, "flaky", "Flaky", flaky_ws);
  ensure_trickle(room_);
  sim_.settle();
  // The player stores its socket as the general Socket type. The cast holds because the fixture
  // created this one with fake().
  auto& dropped_ws = static_cast<FakeConnection&>(*dropped->ws);
  EXPECT_TRUE(dropped_ws.sent.empty());
  EXPECT_FALSE(dropped->seen_logos);
  // The first failed photo ends this phone's photos for the pass: it is
  // marked (the page asks for it itself), the rest wait. The first pass sent
  // pictures to others, so a second pass runs: it fails on ph1, sends nothing
  // at all, and the trickle ends with ph2 still waiting.
  EXPECT_TRUE(flaky->seen_logos);
  EXPECT_EQ(flaky->seen_photos, (std::set<std::string>{"ph0", "ph1"}));
  EXPECT_TRUE(room_->trickle_task.done()) << "a pass that sent nothing ends the task";
}

TEST_F(Trickle, OneTaskPerRoomAndNoneWithoutALoop) {
  ensure_trickle(room_);
  // Copies the task handle, so the finished task can still be checked later, whatever the room's
  // own field holds by then.
  auto first = room_->trickle_task;
  ensure_trickle(room_);
  EXPECT_TRUE(room_->trickle_task == first) << "a pending trickle is not started twice";
  sim_.settle();
  EXPECT_TRUE(first.done());
  // A room that is not the registered one is left without a task.
  Room stray("STRY");
  ensure_trickle(stray);
  EXPECT_FALSE(static_cast<bool>(stray.trickle_task));
}

// Stands outside the Trickle fixture because that one has a SimLoop as a member, so a loop would
// exist there.
TEST(TrickleNoLoop, LeavesNoTaskWhenNoLoopRuns) {
  auto room = std::make_shared<Room>("NOLP");
  ensure_trickle(room);
  EXPECT_FALSE(static_cast<bool>(room->trickle_task));
}
