// The host page's connection: handshake (new room, resume, adoption with and
// without PIN), the host's commands, relays and their limits, the host-drop
// steps and the grace timer, all over fake sockets in simulated time.
#include <gmock/gmock.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "server/core/host_actions.h"
#include "server/runtime/log.h"
#include "server/runtime/sleep.h"
#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {
namespace {

using HostConn = ConnTest;
using ::testing::HasSubstr;

// A room whose host has gone, with `n` connected phones.
RoomPtr orphan(const std::string& code, int n, int disconnected = 0) {
  auto room = make_room(code);
  ROOMS().add(room);
  for (int i = 0; i < n + disconnected; ++i) {
    // Ids are the room code plus an index, so the players of AAAA are AAAA0, AAAA1 and so on, and
    // players of two different rooms in one test cannot share an id.
    auto p = std::make_shared<Player>(code + std::to_string(i), "P" + std::to_string(i), 30,
                                      std::make_shared<FakeConnection>(), Json::object());
    // The first n players are connected and the rest stay in the room as disconnected:
    // orphan("AAAA", 1, 3) connects index 0 and leaves 1 to 3 offline.
    p->connected = i < n;
    room->add_player(p);
  }
  return room;
}

// Nothing is pushed on the socket, so the handshake has to stop waiting by itself. The two steps
// bracket the limit: no welcome at 5.9 s, exactly one at 6.1 s.
TEST_F(HostConn, SilentFirstMessageOpensANewRoomAfterSixSeconds) {
  auto ws = std::make_shared<FakeConnection>();
  auto task = runtime::spawn(host_endpoint(ws), "host");
  sim.advance(5.9);
  EXPECT_EQ(ws->count("welcome"), 0u);
  sim.advance(0.2);
  ASSERT_EQ(ws->count("welcome"), 1u);
  Json w = ws->last("welcome");
  auto room = ROOMS().find(w["code"]);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->host, ws);
  EXPECT_FALSE(w["resumed"]);
  // For a brand-new room the key is absent rather than false, which is why other tests read it
  // with value("adopted", false).
  EXPECT_FALSE(w.contains("adopted"));
  EXPECT_EQ(w["host_token"], room->host_token);
  EXPECT_EQ(w["host_pin"], room->host_pin);
  EXPECT_TRUE(w["lan_ips"].is_array());
  EXPECT_NE(log().find("room.created"), std::string::npos);
  EXPECT_NE(log().find("after_failed_resume=false"), std::string::npos);
  // The endpoint is still serving the open socket, so the test ends it itself.
  task.cancel();
}

TEST_F(HostConn, ResumeByTokenGetsTheSameRoomBack) {
  auto [first, room] = new_room();
  // Copied before the drop so the checks below can tell that a resume keeps the token, unlike an
  // adoption, which issues a new one.
  const std::string token = room->host_token;
  first->drop();
  sim.settle();
  EXPECT_FALSE(room->host);
  EXPECT_TRUE(runtime::_pending_here(room->host_gone_task));
  int resyncs = 0;
  // Counts the calls that bring the returning page up to date; a resume must make exactly one. The
  // co_return is what turns the lambda into a coroutine.
  game_hooks().resync_host = [&](const RoomPtr&) -> runtime::awaitable<void> {
    ++resyncs;
    co_return;
  };
  // The page sends its code as typed: lower case with spaces is fine.
  auto again = open_host(Json{{"type", "host_resume"}, {"code", " " + msg::lower(room->code) + " "}, {"token", token}});
  Json w = again->last("welcome");
  EXPECT_EQ(w["code"], room->code);
  EXPECT_TRUE(w["resumed"]);
  EXPECT_EQ(w["host_token"], token);
  EXPECT_EQ(room->host, again);
  EXPECT_EQ(resyncs, 1);
  EXPECT_NE(log().find("host.resumed"), std::string::npos);
  // The grace timer was called off: the empty room survives well past 180 s.
  sim.advance(400);
  EXPECT_TRUE(ROOMS().is_registered(*room));
  // Searches the whole log, so a token written at creation, drop or resume would be caught alike.
  EXPECT_EQ(log().find(token), std::string::npos) << "a token reached the log";
}

TEST_F(HostConn, TheHandshakeMessageCountsAsTheHostBeingSeen) {
  auto [first, room] = new_room();
  first->drop();
  sim.settle();
  // Makes the last sign of the host old. If the handshake did not count as being seen, the drop
  // below would report at least 102 s of silence instead of 2 s.
  sim.advance(100);
  // Resumed, and adopted by a page that lost its token: either way the page
  // has just spoken, so a drop two seconds later is two seconds of silence.
  room->add_player(std::make_shared<Player>("p1", "Ann", 30, std::make_shared<FakeConnection>(), Json::object()));
  // Both messages are built before the loop starts, from the room's token and PIN at that time.
  // The resume leaves both valid, so the second round can still use the PIN.
  for (const Json& hello : {Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}},
                            Json{{"type", "hello"}, {"pin", room->host_pin}}}) {
    SCOPED_TRACE(hello.dump());
    auto again = open_host(hello);
    ASSERT_EQ(room->host, again);
    EXPECT_NEAR(room->host_last_seen, runtime::wall(), 0.01);
    sim.advance(2);
    // The log is searched from this point on, otherwise the second round would be satisfied by the
    // first round's "silent=2s".
    const std::size_t before = log().size();
    again->drop();
    sim.settle();
    EXPECT_NE(log().substr(before).find("silent=2s"), std::string::npos);
    // Shorter than the grace period, so the second page takes the room by its PIN while the room
    // is still waiting for its host.
    sim.advance(100);
  }
}

// A resume that fails does not turn the page away: it gets a welcome for another room, and the
// cause goes to the log. A missing and an empty token share one reason, while a token of the wrong
// JSON type counts as a mismatch.
TEST_F(HostConn, FailedResumesAreLoggedAndOpenANewRoom) {
  struct Case {
    const char* what;
    Json code;
    Json token;
    const char* reason;
  } cases[] = {
      {"unknown room", "ZZZZ", "x", "room no longer exists"},
      {"no token", "AAAA", nullptr, "client sent no token"},
      {"empty token", "AAAA", "", "client sent no token"},
      {"wrong token", "AAAA", "not-the-token", "token mismatch"},
      {"token as number", "AAAA", 12345, "token mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left its own rooms registered; each case starts with AAAA alone.
    ROOMS().clear();
    auto room = make_room("AAAA");
    room->host = std::make_shared<FakeConnection>();  // has a host: not adoptable
    ROOMS().add(room);
    Json first = {{"type", "host_resume"}, {"code", c.code}};
    // A null in the table means the field is left out of the message, not sent as null.
    if (!c.token.is_null()) first["token"] = c.token;
    auto ws = open_host(first);
    Json w = ws->last("welcome");
    EXPECT_FALSE(w["resumed"]);
    EXPECT_NE(w["code"], "AAAA");
    EXPECT_NE(log().find(std::string("reason=\"") + c.reason + "\""), std::string::npos);
    EXPECT_NE(log().find("after_failed_resume=true"), std::string::npos);
    ws->drop();
    sim.settle();
  }
}

// Ranking goes by connected players, not by all players: AAAA has four but counts as one, while
// BBBB and CCCC count as three each. The tie goes to BBBB, which was registered first.
TEST_F(HostConn, AdoptionTakesTheOrphanWithTheMostConnectedPlayers) {
  orphan("AAAA", 1, 3);  // four players, one connected
  auto busy = orphan("BBBB", 3);
  orphan("CCCC", 3);  // same count, registered later
  const std::string old_token = busy->host_token;
  auto ws = open_host(std::nullopt, {.this_machine = true});  // no first message at all
  Json w = ws->last("welcome");
  EXPECT_EQ(w["code"], "BBBB");
  EXPECT_TRUE(w["resumed"]);
  EXPECT_TRUE(w["adopted"]);
  EXPECT_EQ(busy->host, ws);
  // Adoption replaces the token, so the page that held the room before can no longer resume with
  // the one it stored.
  EXPECT_EQ(busy->host_token.size(), 32u);
  EXPECT_NE(busy->host_token, old_token);
  EXPECT_NE(log().find("host ADOPTED orphaned room BBBB (state=lobby, 3 player(s))"), std::string::npos);
  EXPECT_THAT(event_line("host.adopted"), HasSubstr("room=BBBB state=lobby players=3"));

  // The token from before the adoption no longer resumes.
  ws->drop();
  sim.settle();
  // Past the grace, a page on this machine may adopt without a PIN again. The room is still there
  // to be adopted because its three phones are connected, and the grace timer renews for such a
  // room.
  sim.advance(HOST_GRACE_SECONDS + 1);  // its new host had its grace period too
  // One handshake goes through both stages here: the resume fails on the old token, then the same
  // message is still considered for adoption because the page is on this machine.
  auto stale = open_host(Json{{"type", "host_resume"}, {"code", "BBBB"}, {"token", old_token}}, {.this_machine = true});
  EXPECT_NE(log().find("token mismatch"), std::string::npos);
  EXPECT_EQ(stale->last("welcome")["code"], "BBBB") << "still adoptable, but only as an adoption";
  EXPECT_TRUE(stale->last("welcome")["adopted"]);
}

// Being on the server's machine is not enough for a room in online mode. A wrong PIN, a missing
// one and one sent as a number are all refused, and the page then gets a room of its own.
TEST_F(HostConn, OnlineRoomIsAdoptedOnlyWithItsPin) {
  struct Case {
    const char* what;
    Json pin;
    bool adopted;
  } cases[] = {{"no pin", nullptr, false}, {"wrong pin", "000000", false}, {"pin as number", 123, false},
               {"right pin", "PIN", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ROOMS().clear();
    auto room = orphan("ONLN", 2);
    room->settings["online_mode"] = true;
    room->host_pin = "123457";
    Json first = {{"type", "hello"}};
    // The text "PIN" in the table is a marker for the room's real PIN; null leaves the field out,
    // and other values are sent as they are.
    if (c.pin == "PIN")
      first["pin"] = room->host_pin;
    else if (!c.pin.is_null())
      first["pin"] = c.pin;
    // Marks where this case's log begins, so that a refusal or adoption logged by an earlier case
    // cannot count for this one.
    const std::size_t before = log().size();
    auto ws = open_host(first, {.this_machine = true});
    Json w = ws->last("welcome");
    // Comparing with c.adopted checks both directions: the right PIN must yield ONLN, and the
    // other cases must yield some other code.
    EXPECT_EQ(w["code"] == "ONLN", c.adopted);
    EXPECT_EQ(w.value("adopted", false), c.adopted);
    EXPECT_EQ(log().substr(before).find("refused to adopt online room ONLN: wrong or missing PIN") != std::string::npos,
              !c.adopted);
    EXPECT_EQ(event_line("host.adopt.refused", before).find("room=ONLN reason=pin") != std::string::npos, !c.adopted);
    // With the two checks above, this makes the log say one thing or the other: a refusal without
    // an adoption, or an adoption without a refusal.
    EXPECT_EQ(!event_line("host.adopted", before).empty(), c.adopted);
    ws->drop();
    sim.settle();
  }
  EXPECT_EQ(log().find("123457"), std::string::npos) << "the PIN reached the log";
}

// Taking over a room without its token needs proof: the room's PIN in any
// mode, or a page on the server's own machine once the room's own host has had
// its whole grace period to come back.
TEST_F(HostConn, AdoptionNeedsThePinOrThisMachineAfterTheGrace) {
  // A PIN that is sent decides the matter by itself. The right one works from another device after
  // 5 s, well inside the grace, while a wrong one is refused even on this machine after 1000 s,
  // where sending none would have been accepted.
  struct Case {
    const char* what;
    bool online;
    const char* pin;  // "right", "wrong" or none
    bool this_machine;
    double gone_secs;
    bool adopted;
    const char* reason;
  } cases[] = {
      {"no pin, another device, host long gone", false, nullptr, false, 1000, false, "pin"},
      {"no pin, this machine, host gone 30 s", false, nullptr, true, 30, false, "grace"},
      {"no pin, this machine, host gone past its grace", false, nullptr, true, HOST_GRACE_SECONDS + 1, true, ""},
      {"right pin, another device, host gone 5 s", false, "right", false, 5, true, ""},
      {"wrong pin, this machine, host long gone", false, "wrong", true, 1000, false, "pin"},
      {"online, no pin, this machine, host long gone", true, nullptr, true, 1000, false, "pin"},
      {"online, right pin, another device", true, "right", false, 5, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ROOMS().clear();
    auto room = orphan("ORPH", 2);
    room->settings["online_mode"] = c.online;
    room->host_pin = "246810";
    // Moves the host's departure into the past instead of advancing the clock. With 30 the host
    // left 30 s ago, which is inside the grace, so this machine is refused with reason "grace".
    room->host_gone_at = runtime::mono() - c.gone_secs;
    Json first = {{"type", "hello"}};
    if (c.pin) first["pin"] = std::string(c.pin) == "right" ? "246810" : "135791";
    const std::size_t before = log().size();
    auto ws = open_host(first, {.this_machine = c.this_machine});
    Json w = ws->last("welcome");
    EXPECT_EQ(w["code"] == "ORPH", c.adopted);
    // Checks the room itself as well as the welcome: after a refusal the orphan must not have this
    // socket as its host.
    EXPECT_EQ(room->host == ws, c.adopted);
    if (!c.adopted) EXPECT_THAT(event_line("host.adopt.refused", before), HasSubstr(std::string("reason=") + c.reason));
    ws->drop();
    sim.settle();
  }
  EXPECT_EQ(log().find("246810"), std::string::npos) << "the PIN reached the game log";
}

// The PIN picks the room, ahead of the ranking by connected phones: QUIE with one phone is taken
// although BUSY has three. The page is not marked as being on this machine, so the PIN is its only
// claim.
TEST_F(HostConn, APinTakesTheRoomItBelongsTo) {
  auto busy = orphan("BUSY", 3);
  auto quiet = orphan("QUIE", 1);
  auto ws = open_host(Json{{"type", "hello"}, {"pin", quiet->host_pin}});
  EXPECT_EQ(ws->last("welcome")["code"], "QUIE");
  EXPECT_EQ(quiet->host, ws);
  EXPECT_FALSE(busy->host) << "the room with more phones is not the one the PIN belongs to";
}

TEST_F(HostConn, AHostThatDropsIsNotReplacedByAFreshPageDuringItsGrace) {
  auto [tv, room] = new_room();
  join(room, "Ann");
  tv->drop();
  sim.settle();
  // Twenty seconds is well inside the grace, so it is the running grace that refuses the fresh
  // page, not its location.
  sim.advance(20);
  // A fresh page on the same machine (a second tab, a reload that lost its
  // storage) opens a room of its own; the old one waits for its host.
  auto fresh = open_host(Json{{"type", "hello"}}, {.this_machine = true});
  EXPECT_NE(fresh->last("welcome")["code"], room->code);
  EXPECT_FALSE(room->host);
  auto back = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  EXPECT_EQ(room->host, back) << "the room's own host still resumes with its token";
}

// Wrong PINs slow down the address that sends them, never the room: a
// stranger guessing from a phone cannot lock the real host out.
TEST_F(HostConn, WrongPinsFromOneAddressDoNotLockOutTheRightPinFromAnother) {
  auto room = orphan("ONLN", 2);
  room->settings["online_mode"] = true;
  // Makes sure the guess really is wrong: 000000 is used unless that happens to be the room's own
  // PIN, in which case 111111 is.
  const std::string wrong = room->host_pin == "000000" ? "111111" : "000000";
  // Four times the number of free tries, so the address is far past its allowance whatever the
  // configured limit is.
  const int tries = security_limits().pin_free_tries_address * 4;
  for (int i = 0; i < tries; ++i) {
    auto guess = open_host(Json{{"type", "hello"}, {"pin", wrong}}, {.peer = "10.0.0.66:4000"});
    EXPECT_NE(guess->last("welcome")["code"], "ONLN");
    guess->drop();
    sim.settle();
  }
  // Sends the right PIN from the same address but another port, 4001 instead of 4000. It is still
  // refused, so the count belongs to the address without its port.
  auto blocked = open_host(Json{{"type", "hello"}, {"pin", room->host_pin}}, {.peer = "10.0.0.66:4001"});
  EXPECT_NE(blocked->last("welcome")["code"], "ONLN") << "the guessing address itself waits";
  blocked->drop();
  sim.settle();
  // The same PIN from an address with no wrong guesses works at once, which shows that the
  // failures were not counted against the room.
  auto host = open_host(Json{{"type", "hello"}, {"pin", room->host_pin}}, {.peer = "10.0.0.7:5000"});
  EXPECT_EQ(host->last("welcome")["code"], "ONLN");
  EXPECT_EQ(room->host, host);
}

TEST_F(HostConn, EachNewRoomsPinIsShownOnTheServerConsoleOnly) {
  std::ostringstream console;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(console);
  // The extra sink copies the server log into a local stream for the time in which the room is
  // created.
  server_log()->sinks().push_back(sink);
  auto [ws, room] = new_room();
  server_log()->flush();
  // The sink must come off before the test returns: it refers to the local stream, and later log
  // lines would be written to an object that no longer exists.
  server_log()->sinks().pop_back();
  EXPECT_THAT(console.str(), HasSubstr("Room " + room->code + " is open. Its host PIN is " + room->host_pin))
      << "the console names the room and its PIN";
  EXPECT_EQ(log().find(room->host_pin), std::string::npos) << "the PIN reached the game log";
}

TEST_F(HostConn, GraceRenewsWhileAPhoneIsConnectedAndReapsAnEmptyRoom) {
  auto [ws, room] = new_room();
  auto phone = join(room, "Ann");
  ws->drop();
  sim.settle();
  // Three full grace periods and a second, 541 s at 180 s each. The room outlives them because the
  // timer starts over when it ends and finds a connected phone.
  sim.advance(HOST_GRACE_SECONDS * 3 + 1);
  EXPECT_TRUE(ROOMS().is_registered(*room));
  EXPECT_NE(log().find("grace.extended"), std::string::npos);

  phone->drop();
  sim.settle();
  // One more period is enough because the timer was already running when the phone left: renewed
  // at 540 s it ends at 720 s, and the clock now reaches 721 s.
  sim.advance(HOST_GRACE_SECONDS);
  EXPECT_FALSE(ROOMS().is_registered(*room));
  EXPECT_NE(log().find("room.reaped"), std::string::npos);
  EXPECT_NE(log().find("no host and no players"), std::string::npos);
}

// The room lives outside the inner block while the loop does not, so it carries a task handle from
// a loop that is already destroyed. Resuming must cope with such a handle, and the next drop must
// start a timer on the current loop.
TEST_F(HostConn, ARoomFromAStoppedLoopCanBeResumedOnTheNextOne) {
  std::string code, token;
  RoomPtr room;
  {
    // The server's first run: its host page drops, the grace timer starts on
    // that loop, and the loop stops with the timer pending.
    runtime::SimLoop first;
    auto ws = std::make_shared<FakeConnection>();
    // Started by hand on the inner loop, which first.settle() and first.advance() drive; the
    // fixture's own loop takes over again after the block.
    auto task = runtime::spawn(host_endpoint(ws), "host");
    ws->push(Json{{"type", "hello"}});
    first.settle();
    room = ROOMS().find(ws->last("welcome").value("code", ""));
    ASSERT_TRUE(room);
    ws->drop();
    // Long enough for the drop to start the timer and far too short for it to end, so the loop
    // stops with the task unfinished.
    first.advance(10);
    ASSERT_FALSE(room->host_gone_task.done());
  }
  // The next run: resuming calls off the old timer, which must not reach into
  // the gone loop (a use after free under AddressSanitizer).
  auto again = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  EXPECT_TRUE(again->last("welcome").value("resumed", false));
  EXPECT_EQ(room->host, again);
  again->drop();
  sim.settle();
  // Checks that the timer is pending on the loop running now, so the handle left from the first
  // loop has been replaced.
  EXPECT_TRUE(runtime::_pending_here(room->host_gone_task));
  sim.advance(HOST_GRACE_SECONDS + 1);
  EXPECT_FALSE(ROOMS().is_registered(*room)) << "the room is reaped on the new loop";
}

TEST_F(HostConn, GraceEventsSayWhatHappened) {
  auto [ws, room] = new_room();
  ws->drop();
  sim.settle();
  EXPECT_THAT(event_line("host.disconnected"), HasSubstr("room=" + room->code + " state=lobby players=0"));
  // A fresh grace timer in place of a running one is no cancellation.
  start_host_grace(room);
  sim.settle();
  EXPECT_EQ(log().find("grace.cancelled"), std::string::npos) << "a replaced timer logged grace.cancelled";

  auto back = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  sim.settle();
  const auto first = log().find("grace.cancelled");
  ASSERT_NE(first, std::string::npos) << "a host came back and the grace timer was called off";
  // Searching from just after the first match finds a second entry if there is one.
  EXPECT_EQ(log().find("grace.cancelled", first + 1), std::string::npos) << "logged twice";

  // A grace timer that finds a host attached when it ends.
  back->drop();
  sim.settle();
  // Setting the host directly bypasses the handshake, which would have called the timer off. The
  // timer therefore runs to its end and has to notice the host by itself.
  room->host = std::make_shared<FakeConnection>();
  sim.advance(HOST_GRACE_SECONDS + 1);
  EXPECT_THAT(event_line("grace.host_back"), HasSubstr("room=" + room->code));
  // Clearing the field by hand runs none of the host-drop steps, so the next timer has to be
  // started explicitly.
  room->host = nullptr;

  // The room closes once nobody is left.
  start_host_grace(room);
  sim.advance(HOST_GRACE_SECONDS + 1);
  EXPECT_THAT(event_line("room.closed"), HasSubstr("room=" + room->code + " state=lobby players=0"));
  EXPECT_FALSE(ROOMS().is_registered(*room));
}

// The pause hook throws on purpose: a failure in the game must not stop the rest of the drop, so
// the host is still cleared and the drop still logged.
TEST_F(HostConn, HostDropLogsAndPausesAGameInProgress) {
  auto [ws, room] = new_room();
  room->state = "question";
  room->host_tab = "hidden";
  int pauses = 0;
  game_hooks().pause_game = [&](const RoomPtr&) -> runtime::awaitable<void> {
    ++pauses;
    throw std::runtime_error("pause failed");  // ignored
    co_return;
  };
  // Gives the silence in the log line its value: the page last spoke 3 s before the drop, hence
  // "silent=3s".
  sim.advance(3);
  ws->drop();
  sim.settle();
  EXPECT_EQ(pauses, 1);
  EXPECT_FALSE(room->host);
  EXPECT_NE(log().find("host DROP   room " + room->code + " (state=question, silent=3s, tab=hidden) - 180s grace"),
            std::string::npos);
  // Between games nothing is paused.
  auto [ws2, lobby_room] = new_room();
  ws2->drop();
  sim.settle();
  EXPECT_EQ(pauses, 1);
}

// The old socket closes after another one has become the host. Its close must not clear the new
// host or start a grace timer, so the drop steps depend on the closing socket still being the
// room's host.
TEST_F(HostConn, SupersededSocketsCloseIsIgnored) {
  auto [old_ws, room] = new_room();
  auto fresh = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
  ASSERT_EQ(room->host, fresh);
  old_ws->drop();
  sim.settle();
  EXPECT_EQ(room->host, fresh);
  EXPECT_FALSE(runtime::_pending_here(room->host_gone_task));
  sim.advance(HOST_GRACE_SECONDS + 5);
  EXPECT_TRUE(ROOMS().is_registered(*room));
}

TEST_F(HostConn, AFrameThatIsNotAJsonObjectEndsTheConnection) {
  // Two kinds of bad frame: text that does not parse, whether plain words or cut-off JSON, and
  // valid JSON that is a list or a string instead of an object.
  for (const char* frame : {"not json", "[1,2,3]", "\"text\"", "{\"a\":"}) {
    SCOPED_TRACE(frame);
    // A room per frame, because each frame ends the connection it is sent on.
    auto [ws, room] = new_room();
    ws->push_text(frame);
    sim.settle();
    EXPECT_FALSE(ws->is_open());
    EXPECT_FALSE(room->host) << "the host-drop steps ran";
    EXPECT_TRUE(runtime::_pending_here(room->host_gone_task));
  }
  // Hostile nesting is refused in words, and the host keeps its socket.
  auto [ws, room] = new_room();
  // The brackets are balanced and sit inside a proper object, so depth alone is the problem:
  // 100,000 levels. Unlike the frames above, this is answered with an error and the connection
  // goes on.
  ws->push_text("{\"type\":\"rtc_signal\",\"data\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
  sim.settle();
  EXPECT_TRUE(ws->is_open());
  EXPECT_EQ(ws->last("error").value("message", ""), msg::MESSAGE_REFUSED);
}

TEST_F(HostConn, HandshakeOnASocketThatFailsLeavesTheRoomHostless) {
  auto ws = std::make_shared<FakeConnection>();
  // The welcome cannot be delivered. The room is registered by then, so it must lose its host and
  // get a grace timer, or it would stay for good with nobody in it.
  ws->fail_sends = true;
  auto task = runtime::spawn(host_endpoint(ws), "host");
  ws->push(Json{{"type", "hello"}});
  sim.settle();
  ASSERT_EQ(ROOMS().size(), 1u);
  auto room = ROOMS().snapshot().front();
  EXPECT_FALSE(room->host);
  // With no players either, one grace period is enough to remove the room.
  sim.advance(HOST_GRACE_SECONDS + 1);
  EXPECT_EQ(ROOMS().size(), 0u);
}

// An exception from one action is caught per message: the host gets a general text without the
// exception's own "boom", the log names the room and the action, and the next message is handled
// as usual.
TEST_F(HostConn, AFailingActionAnswersTheHostAndTheConnectionStaysOpen) {
  auto [ws, room] = new_room();
  game_hooks().pause_game = [](const RoomPtr&) -> runtime::awaitable<void> {
    throw std::runtime_error("boom");
    co_return;
  };
  say(ws, Json{{"type", "pause"}});
  EXPECT_EQ(ws->last("error")["message"], "Something went wrong handling that action.");
  EXPECT_NE(log().find("room " + room->code + ": host message 'pause' failed"), std::string::npos);
  EXPECT_NE(log().find("host.action.failed"), std::string::npos);
  EXPECT_NE(log().find("action=pause"), std::string::npos);
  say(ws, Json{{"type", "client_info"}, {"hidden", true}, {"gaps", 3}});
  EXPECT_TRUE(ws->is_open());
  EXPECT_EQ(room->host_tab, "hidden");
  EXPECT_NE(log().find("host.tab   room=" + room->code + " hidden (throttled gaps=3)"), std::string::npos);
  // Both fields are missing here: the tab then counts as visible, and the unknown number of gaps
  // is logged as a question mark.
  say(ws, Json{{"type", "client_info"}});
  EXPECT_EQ(room->host_tab, "visible");
  EXPECT_NE(log().find("visible (throttled gaps=?)"), std::string::npos);
}

TEST_F(HostConn, EveryMessageRefreshesHostLastSeenAndUnknownTypesAreIgnored) {
  auto [ws, room] = new_room();
  // Moves the clock on so that a last-seen time left over from the handshake would be 50 s old and
  // fail the check below.
  sim.advance(50);
  ws->forget();
  say(ws, Json{{"type", "no_such_thing"}, {"x", 1}});
  // A message without a type is treated like an unknown one: it refreshes the time and gets no
  // error.
  say(ws, Json{{"no_type", true}});
  EXPECT_NEAR(room->host_last_seen, runtime::wall(), 0.01);
  EXPECT_EQ(ws->count("error"), 0u);
  EXPECT_TRUE(ws->is_open());
}

// The limits are exclusive: data of limit minus one characters is relayed, data of exactly the
// limit is dropped. Each kind of media also needs its own switch turned on.
TEST_F(HostConn, RelaysRespectSwitchesAndSizeLimits) {
  struct Case {
    const char* what;
    const char* type;
    const char* flag;  // switch needed, nullptr for none
    std::size_t size;  // 0: data is not text
    bool relayed;
  } cases[] = {
      {"clip just under the limit", "music_clip", "stream_music", MUSIC_CLIP_LIMIT - 1, true},
      {"clip at the limit", "music_clip", "stream_music", MUSIC_CLIP_LIMIT, false},
      {"clip with streaming off", "music_clip", nullptr, 10, false},
      {"clip that is not text", "music_clip", "stream_music", 0, false},
      {"sound just under", "moment_audio", "stream_moments", MOMENT_AUDIO_LIMIT - 1, true},
      {"sound at the limit", "moment_audio", "stream_moments", MOMENT_AUDIO_LIMIT, false},
      {"sound with streaming off", "moment_audio", nullptr, 10, false},
      {"animation just under", "moment_gif", "stream_gifs", MOMENT_GIF_LIMIT - 1, true},
      {"animation at the limit", "moment_gif", "stream_gifs", MOMENT_GIF_LIMIT, false},
      {"animation with streaming off", "moment_gif", nullptr, 10, false},
  };
  auto [ws, room] = new_room();
  auto ann = join(room, "Ann");
  auto bob = join(room, "Bob");
  // Bob stays a member of the room but is disconnected, which lets every case check that relays
  // skip him.
  bob->drop();
  sim.settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All three switches go off first, so a case runs with its own switch on or with none,
    // whatever the case before it left behind.
    room->stream_music = room->stream_moments = room->stream_gifs = false;
    if (c.flag) say(ws, Json{{"type", std::string(c.flag)}, {"on", true}});
    ann->forget();
    Json m = {{"type", c.type}};
    // Size 0 sends a list instead of a string, to show that data that is not text is dropped even
    // with the switch on.
    m["data"] = c.size ? Json(std::string(c.size, 'a')) : Json::array({1, 2});
    say(ws, m);
    ASSERT_EQ(ann->count(c.type), c.relayed ? 1u : 0u);
    EXPECT_EQ(bob->count(c.type), 0u) << "a disconnected phone gets nothing";
    if (c.relayed && std::string(c.type) == "music_clip") {
      Json got = ann->last(c.type);
      // The message carried neither field, so these are the defaults the relay fills in.
      EXPECT_EQ(got["start"], 0);
      EXPECT_EQ(got["dur"], 2000);
    }
    if (c.relayed && std::string(c.type) == "moment_gif") EXPECT_EQ(ann->last(c.type)["dur"], 2500);
  }
}

TEST_F(HostConn, MusicAtKeepsOnlyALocalPathAndClampsItsFields) {
  auto [ws, room] = new_room();
  auto ann = join(room, "Ann");
  // The switch takes any such non-empty text as on, not just a JSON true.
  say(ws, Json{{"type", "stream_music"}, {"on", "yes"}});
  EXPECT_TRUE(room->stream_music);
  // Each field is repaired rather than the message refused: the long path and name are cut to
  // their limits, -4 becomes 0, the number 1 becomes true, and the unknown field is left out.
  say(ws, Json{{"type", "music_at"},
               {"info", {{"url", "/media/music/" + std::string(500, 'x')}, {"at", -4}, {"playing", 1},
                         {"name", std::string(100, 'n')}, {"extra", "dropped"}}}});
  ASSERT_TRUE(room->game->music.at.is_object());
  EXPECT_EQ(room->game->music.at["url"].get<std::string>().size(), MUSIC_AT_URL_MAX);
  EXPECT_EQ(room->game->music.at["at"], 0.0);
  EXPECT_EQ(room->game->music.at["playing"], true);
  EXPECT_EQ(room->game->music.at["name"].get<std::string>().size(), MUSIC_AT_NAME_MAX);
  EXPECT_FALSE(room->game->music.at.contains("extra"));
  EXPECT_EQ(ann->last("music_at")["info"], room->game->music.at);
  // The first address starts with a slash like a local path, but a browser reads "//" as the start
  // of another host's name, so a check for one leading slash would let it through.
  for (Json info : {Json{{"url", "//elsewhere.example/a.mp3"}}, Json{{"url", "http://x/a.mp3"}}, Json("str"),
                    Json{{"url", 5}}}) {
    say(ws, Json{{"type", "music_at"}, {"info", info}});
    EXPECT_TRUE(room->game->music.at.is_null()) << info.dump();
  }
  // The phones are sent the null as well, so they do not keep the last valid position.
  EXPECT_TRUE(ann->last("music_at")["info"].is_null());
}

TEST_F(HostConn, StreamGifsDuringAGameIsAcknowledgedInsteadOfALobby) {
  auto [ws, room] = new_room();
  // Any state outside the lobby would do; a lobby message sent now would not fit the running game.
  room->state = "binary";
  say(ws, Json{{"type", "stream_gifs"}, {"on", true}});
  Json ack = ws->last("setting_ack");
  // Compares the whole message, so an extra or missing field fails too.
  EXPECT_EQ(ack, (Json{{"type", "setting_ack"}, {"setting", "stream_gifs"}, {"on", true},
                       {"note", "Applies from the next moment."}}));
}

TEST_F(HostConn, KickRemovesThePlayerAndTellsThePhone) {
  auto [ws, room] = new_room();
  auto ann = join(room, "Ann");
  auto bob = join(room, "Bob");
  const std::string pid = ann->last("joined")["pid"];
  // Gives lobby updates still due from the two joins time to go out before the record is wiped, so
  // that the lobby read below comes from the kick.
  sim.advance(1);
  ws->forget();
  say(ws, Json{{"type", "kick"}, {"pid", pid}});
  EXPECT_EQ(ann->count("kicked"), 1u);
  EXPECT_FALSE(room->find_player(pid));
  sim.advance(0.3);
  auto lobby = ws->last("lobby");
  ASSERT_TRUE(lobby.is_object());
  EXPECT_EQ(lobby["players"].size(), 1u);
  // The kicked phone's socket no longer acts for anyone, and its close is no drop.
  say(ann, Json{{"type", "react"}, {"emoji", "\U0001F389"}});
  EXPECT_EQ(ws->count("react"), 0u);
  ann->drop();
  sim.settle();
  EXPECT_EQ(log().find("player DROP  Ann"), std::string::npos);
  // An id that matches nobody must change nothing: Bob remains.
  say(ws, Json{{"type", "kick"}, {"pid", "nobody"}});
  EXPECT_EQ(room->players.size(), 1u);
}

TEST_F(HostConn, StartRunsOnceWhileAStartIsInProgress) {
  auto [ws, room] = new_room();
  int starts = 0;
  game_hooks().start_game = [&](const RoomPtr&) -> runtime::awaitable<void> {
    ++starts;
    // Keeps the first start running for 30 s. The host's connection must go on reading meanwhile,
    // or the second press could not be seen and refused.
    co_await runtime::sleep(30);
  };
  say(ws, Json{{"type", "start"}});
  say(ws, Json{{"type", "start"}});
  EXPECT_EQ(starts, 1);
  EXPECT_NE(log().find("room " + room->code + ": start ignored, a game is already starting"), std::string::npos);
  // Once the first start has finished, the guard is released and another press counts again.
  sim.advance(31);
  say(ws, Json{{"type", "start"}});
  EXPECT_EQ(starts, 2);
}

TEST_F(HostConn, AStartKeepsItsRoomAfterTheHostSocketHasGone) {
  auto [ws, room] = new_room();
  std::string seen;
  // Written the way game code is: the room taken by reference and read after
  // a wait, by which time the host page that pressed start may have gone.
  game_hooks().start_game = [&](const RoomPtr& r) -> runtime::awaitable<void> {
    co_await runtime::sleep(10);
    seen = r->code;
  };
  const std::string code = room->code;
  // Watches the room without keeping it alive; the test's own reference is given up on the next
  // line, after the code has been copied for the final check.
  std::weak_ptr<Room> weak = room;
  room.reset();
  say(ws, Json{{"type", "start"}});
  ws->drop();
  sim.settle();
  // Nothing else holds the room now but the start itself.
  if (auto r = weak.lock()) runtime::cancel_and_clear(r->host_gone_task);
  sim.advance(1);  // the lobby flusher lets go too
  // The registry was the last other owner, so from here a start that held just a reference would
  // be reading freed memory.
  ROOMS().clear();
  for (int i = 0; i < 50; ++i) (void)runtime::token_urlsafe(64);  // reuse freed memory
  EXPECT_FALSE(weak.expired()) << "the running start must keep its room alive";
  // Takes the clock past the hook's 10 s sleep, so it wakes and reads the room's code.
  sim.advance(10);
  EXPECT_EQ(seen, code);
}

TEST_F(HostConn, NextCutsAWaitShortOrMovesOnByState) {
  auto [ws, room] = new_room();
  int nexts = 0, fillins = 0;
  game_hooks().next_question = [&](const RoomPtr&) -> runtime::awaitable<void> {
    ++nexts;
    co_return;
  };
  game_hooks().next_fillin = [&](const RoomPtr&) -> runtime::awaitable<void> {
    ++fillins;
    co_return;
  };
  room->state = "reveal";
  // A waiter means some step is already sitting in a wait. Next then sets skip_wait to end that
  // wait and must not call the hook as well, which would move the game on twice.
  room->game->waiters = 1;
  say(ws, Json{{"type", "next"}});
  EXPECT_TRUE(room->game->skip_wait.is_set());
  EXPECT_EQ(nexts, 0);
  room->game->waiters = 0;
  // With nobody waiting, the state decides: these eight result screens go to next_question,
  // fill_result goes to next_fillin, and a question still being played ignores the press.
  for (const char* s : {"reveal", "number_result", "reveal_result", "lie_result", "draw_result", "race_result",
                        "potato_result", "music_reveal"}) {
    room->state = s;
    say(ws, Json{{"type", "next"}});
  }
  EXPECT_EQ(nexts, 8);
  room->state = "fill_result";
  say(ws, Json{{"type", "next"}});
  room->state = "question";
  say(ws, Json{{"type", "next"}});
  EXPECT_EQ(nexts, 8);
  EXPECT_EQ(fillins, 1);
}

TEST_F(HostConn, ExtendRevealClampsAndOnlyGrows) {
  auto [ws, room] = new_room();
  // One after the other on a waiting, unpaused result screen.
  struct Case {
    Json ms;
    double expect;
  } cases[] = {
      {"x", 0.0},  {-500, 0.0},                   // nothing to add
      {2500, 2.5}, {99999, 8.0}, {1000, 8.0},     // clamped, and never shrinks
  };
  room->game->paused = false;
  room->game->waiters = 1;
  for (const auto& c : cases) {
    say(ws, Json{{"type", "extend_reveal"}, {"ms", c.ms}});
    EXPECT_DOUBLE_EQ(room->game->hold_extra, c.expect) << c.ms.dump();
  }
  room->game->hold_extra = 0;
  room->game->waiters = 0;
  // Sent with nobody waiting, then again below with a waiter but the game paused. Neither may add
  // time, so the one check at the end covers both.
  say(ws, Json{{"type", "extend_reveal"}, {"ms", 3000}});
  room->game->waiters = 1;
  room->game->paused = true;
  say(ws, Json{{"type", "extend_reveal"}, {"ms", 3000}});
  EXPECT_EQ(room->game->hold_extra, 0.0);
}

TEST_F(HostConn, TitlesTracksAndSignalsReachTheirTargets) {
  auto [ws, room] = new_room();
  auto ann = join(room, "Ann");
  const std::string pid = ann->last("joined")["pid"];
  // The event is put in place by hand, as no titles are running here; the host's message has to
  // set it.
  room->titles_done = std::make_shared<runtime::Event>();
  say(ws, Json{{"type", "titles_done"}});
  EXPECT_TRUE(room->titles_done->is_set());

  Json tracks = Json::array();
  // More entries than the limit, with one overlong name first and numbers after it. The list is
  // cut to the limit, the name is shortened, and numbers become text, so 1 turns into "1".
  for (int i = 0; i < 250; ++i) tracks.push_back(i == 0 ? Json(std::string(100, 't')) : Json(i));
  say(ws, Json{{"type", "music_tracks"}, {"tracks", tracks}});
  ASSERT_EQ(room->music_tracks.size(), MAX_MUSIC_TRACKS);
  EXPECT_EQ(room->music_tracks[0].size(), MUSIC_TRACK_NAME_MAX);
  EXPECT_EQ(room->music_tracks[1], "1");
  // Something other than a list is ignored and the earlier tracks stay, rather than being cleared.
  say(ws, Json{{"type", "music_tracks"}, {"tracks", "not a list"}});
  EXPECT_EQ(room->music_tracks.size(), MAX_MUSIC_TRACKS);

  // The target id picks the phone and is not passed on: Ann receives the type and the data alone.
  say(ws, Json{{"type", "rtc_signal"}, {"to", pid}, {"data", {{"sdp", "v=0"}}}});
  EXPECT_EQ(ann->last("rtc_signal"), (Json{{"type", "rtc_signal"}, {"data", {{"sdp", "v=0"}}}}));
  std::string potato;
  game_hooks().potato_blame = [&](const RoomPtr&, std::string who) -> runtime::awaitable<void> {
    // Writes "(empty)" for an empty id, so that a call without an id can be told from the hook
    // never having been called, which would leave the text blank.
    potato = who.empty() ? "(empty)" : who;
    co_return;
  };
  say(ws, Json{{"type", "potato_blame"}});
  EXPECT_EQ(potato, "(empty)");
}

// Ann's avatar has a photo and Bob's does not, so two requests bring one answer, and it carries
// the full image data.
TEST_F(HostConn, NeedAvatarAnswersWithTheWholeAvatarOfAPhotoPlayer) {
  auto [ws, room] = new_room();
  auto ann = join(room, "Ann", Json{{"avatar", {{"photo", "data:image/png;base64,AAAA"}}}});
  auto bob = join(room, "Bob", Json{{"avatar", {{"bg", 1}}}});
  const std::string a = ann->last("joined")["pid"], b = bob->last("joined")["pid"];
  // Clears what the joins sent to the host, so the count below covers the replies to the two
  // requests alone.
  ws->forget();
  say(ws, Json{{"type", "need_avatar"}, {"id", a}});
  say(ws, Json{{"type", "need_avatar"}, {"pid", b}});
  ASSERT_EQ(ws->count("avatar"), 1u);
  EXPECT_EQ(ws->last("avatar")["avatar"]["photo"], "data:image/png;base64,AAAA");
}

}  // namespace
}  // namespace ploverly::testkit
