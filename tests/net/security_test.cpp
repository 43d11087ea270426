// A hostile phone or web page on the same network, over real sockets: each
// attack is tried with the least traffic that shows its limit holding, and a
// normal party (many phones behind one address, a host that reloads) is
// shown to pass untouched.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "content/contentdirs.h"
#include "content/listings.h"
#include "server/core/gamelog.h"
#include "server/core/host_conn.h"
#include "server/core/play_conn.h"
#include "server/core/rooms.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
using testkit::http_get;
using testkit::IdleClient;
using testkit::ServerFixture;
using testkit::WsClient;

constexpr double WAIT = 5.0;  // real seconds a reply may take before the test fails

// No message gives null and broken JSON gives a discarded value. Calling value() on either throws,
// so a reply that never came fails the test instead of passing as an empty answer.
Json parse(const std::optional<std::string>& text) { return text ? Json::parse(*text, nullptr, false) : Json(); }

// Resetting `ws` drops the connection while `hello` stays, so codes, tokens and player ids can
// still be used after a phone has gone.
struct Screen {
  std::unique_ptr<WsClient> ws;
  Json hello;  // "welcome" for a host, "joined" (or "join_error") for a phone
};

// Sends `first` and waits for the welcome. A paused host needs two sockets: a paused client cannot
// read the welcome that carries the room's token, so a reading one fetches it first.
Screen open_host(ServerFixture& server, const Json& first = Json{{"type", "hello"}}, bool reading = true) {
  Screen s{std::make_unique<WsClient>(server.port(), "/ws/host"), {}};
  s.ws->send_text(first.dump());
  s.hello = parse(s.ws->read_type("welcome", WAIT));
  if (!reading) {
    // A host that stops reading: a fresh socket that is never read, handed
    // the room through its token.
    Screen quiet{std::make_unique<WsClient>(server.port(), "/ws/host", false), {}};
    quiet.ws->send_text(
        Json{{"type", "host_resume"}, {"code", s.hello["code"]}, {"token", s.hello["host_token"]}}.dump());
    quiet.hello = s.hello;
    // The first socket goes only after the resume has been sent on the quiet one. The quiet socket
    // never reads a welcome here, so it carries a copy of the first one's.
    s.ws.reset();
    return quiet;
  }
  return s;
}

Screen join(ServerFixture& server, const std::string& code, const std::string& name, Json extra = Json::object()) {
  Screen s{std::make_unique<WsClient>(server.port(), "/ws/play"), {}};
  Json m = {{"type", "join"}, {"code", code}, {"name", name}};
  // Merged last, so `extra` can add fields such as an avatar and also override the ones above.
  m.update(extra);
  s.ws->send_text(m.dump());
  // Other messages may come before the answer, so up to 50 are looked through. With no answer
  // `hello` stays null, and a caller's value() on it throws.
  for (int i = 0; i < 50; ++i) {
    Json r = parse(s.ws->read(WAIT));
    if (!r.is_object()) break;
    // A refusal ends the search just like a success, so callers have to check the type themselves.
    if (r.value("type", "") == "joined" || r.value("type", "") == "join_error") {
      s.hello = r;
      break;
    }
  }
  return s;
}

// Counts until no message has come for `quiet` seconds or the connection has ended. It empties the
// queue as it goes, so messages of other types are lost to later reads.
int count_type(WsClient& ws, const std::string& type, double quiet = 0.5) {
  int n = 0;
  while (auto m = ws.read(quiet)) {
    Json j = Json::parse(*m, nullptr, false);
    if (j.is_object() && j.value("type", "") == type) ++n;
  }
  return n;
}

// Waits (real time, the server's loop turning) until `done` holds on the loop.
bool eventually(ServerFixture& server, const std::function<bool()>& done) {
  // 400 tries with a 10 ms pause give the condition at least 4 seconds to come true.
  for (int i = 0; i < 400; ++i) {
    bool ok = false;
    server.on_loop([&] { ok = done(); });
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ---- 1. a phone cannot cut the host off ----

TEST(Security, PhoneRelaysCannotFloodTheHostOffItsRoom) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.ws_queue_limit = 2u << 20;  // small, so a few big relays would pass it
  ServerFixture server(settings);
  Screen host = open_host(server, Json{{"type", "hello"}}, /*reading=*/false);
  const std::string code = host.hello.value("code", "");
  Screen phone = join(server, code, "Mal");
  ASSERT_EQ(phone.hello.value("type", ""), "joined");

  const std::string big(1u << 20, 'x');
  // Eight signals of 1 MiB each are about four times the 2 MiB queue limit, so passing them on to
  // a host that is not reading would overrun its queue.
  for (int i = 0; i < 8; ++i) phone.ws->send_text(Json{{"type", "rtc_signal"}, {"data", big}}.dump());
  for (int i = 0; i < 60; ++i) phone.ws->send_text(Json{{"type", "rtc_signal"}, {"data", {{"ice", i}}}}.dump());
  // Messages on one socket are handled in order, so once this beat shows on the player, every
  // relay before it has been dealt with.
  phone.ws->send_text(Json{{"type", "beat"}}.dump());
  ASSERT_TRUE(eventually(server, [&] {
    auto room = ROOMS().find(code);
    return room && !room->players.empty() && room->players.front()->beats;
  }));

  bool host_attached = false;
  server.on_loop([&] {
    auto room = ROOMS().find(code);
    host_attached = room && room->host && room->host->is_open();
  });
  EXPECT_TRUE(host_attached) << "the host keeps its room";
  // A page opened now gets a room of its own, not this one.
  Screen other = open_host(server);
  // A server that had lost the first host could hand its room to this page; a different code and
  // no "adopted" field show that it did not.
  EXPECT_NE(other.hello.value("code", ""), code);
  EXPECT_FALSE(other.hello.contains("adopted"));

  // Only now does the host read, so what it counts is what the server let through while it was
  // silent. The eight big signals and the small ones beyond the burst must not be among them.
  host.ws->start_reading();
  EXPECT_EQ(count_type(*host.ws, "rtc_signal"), static_cast<int>(settings.limits.relay_burst))
      << "no oversized signal, and no more than a burst of small ones";
}

// ---- 2. other web pages ----

TEST(Security, OnlyTheServersOwnPagesMayOpenSockets) {
  ServerFixture server;
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  struct {
    std::string origin;
    bool allowed;
  } cases[] = {
      {"", true},  // not a browser
      {own, true},
      {"http://localhost:" + std::to_string(server.port()), true},
      {"http://127.0.0.1:" + std::to_string(server.port() + 1), false},  // another port of this machine
      {"http://127.0.0.1", false},
      {"http://evil.example:" + std::to_string(server.port()), false},
      {"null", false},
  };
  for (auto& c : cases) {
    // Both socket paths are tried with each of the seven origins, 14 handshakes in all, so a check
    // present on only one path would show.
    for (const char* path : {"/ws/host", "/ws/play"}) {
      bool opened = true;
      try {
        // The constructor throws when the handshake is refused, which is how a rejected origin is
        // seen here.
        WsClient ws(server.port(), path, true, c.origin);
      } catch (const std::exception&) {
        opened = false;
      }
      EXPECT_EQ(opened, c.allowed) << path << " from '" << c.origin << "'";
    }
  }
}

TEST(Security, RequestsForAnotherHostNameAreRefused) {
  ServerFixture server;
  // 421 is the HTTP status for a misdirected request. "127.0.0.1.evil.example" begins with an
  // accepted address, so a check that compared only the start of the name would let it in.
  struct {
    const char* host;
    int status;
  } cases[] = {
      {"evil.example", 421},
      {"evil.example:8000", 421},
      {"127.0.0.1.evil.example", 421},
      {"localhost", 200},
      {"127.0.0.1:8000", 200},
      {"[::1]:8000", 200},
      {"192.168.1.20:8000", 200},  // an address typed in cannot be a rebound name
  };
  // The Host given here replaces the default one that http_get sets.
  for (auto& c : cases) EXPECT_EQ(http_get(server.port(), "/play", {{"Host", c.host}}).status, c.status) << c.host;
}

TEST(Security, TheContentFolderOpensOnlyForOurOwnPageOnThisMachine) {
  ServerFixture server;
  auto opened = std::make_shared<std::atomic<int>>(0);
  server.on_loop([&] {
    // The counting opener stands in for the real one, so no folder is opened on the machine
    // running the tests. It holds the counter by shared pointer and so does not depend on this
    // test's locals.
    content::set_folder_opener_for_tests([opened](const std::filesystem::path&) {
      ++*opened;
      return std::string();
    });
  });
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string other = "http://127.0.0.1:" + std::to_string(server.port() + 1);
  // The cross-site case also carries a Referer from our own page: the browser's Sec-Fetch-Site has
  // to outweigh it. The last two cases show that either header alone is enough to be let in.
  struct {
    std::map<std::string, std::string> headers;
    bool opens;
  } cases[] = {
      {{}, false},  // an <img> with its referrer hidden
      {{{"Sec-Fetch-Site", "same-site"}}, false},
      {{{"Sec-Fetch-Site", "cross-site"}, {"Referer", own + "/host"}}, false},
      {{{"Referer", other + "/attack.html"}}, false},
      {{{"Origin", other}}, false},
      {{{"Sec-Fetch-Site", "same-origin"}}, true},
      {{{"Referer", own + "/host"}}, true},
  };
  for (auto& c : cases) {
    // The counter runs on across the cases, so each one is judged by the difference.
    const int before = *opened;
    auto r = http_get(server.port(), "/api/open-content", c.headers);
    EXPECT_EQ(*opened - before, c.opens ? 1 : 0) << r.body;
    EXPECT_EQ(r.status, c.opens ? 200 : 403);
    // Even a refusal could give away where the content folder lies, so its path must not appear in
    // the body.
    if (!c.opens) EXPECT_EQ(r.body.find(content::CONTENT_DIR().string()), std::string::npos) << "no path revealed";
  }
  // Takes the counting opener out again, so that it does not outlive this test.
  server.on_loop([] { content::set_folder_opener_for_tests({}); });
}

// ---- 3. memory, without joining ----

TEST(Security, AStrangersSocketMaySendOnlySmallMessages) {
  ServerFixture server;
  Screen host = open_host(server);
  WsClient stranger(server.port(), "/ws/play");
  // The name alone is 102400 characters, sent on a socket that has not joined a room.
  stranger.send_text(Json{{"type", "join"}, {"name", std::string(100 * 1024, 'a')}}.dump());
  ASSERT_TRUE(stranger.wait_closed(WAIT));
  // 1009 is the WebSocket close code for a message that is too big, so this tells the size limit
  // from any other reason to close.
  EXPECT_EQ(stranger.close_code(), 1009);

  // Once joined, big messages (a victory clip) are fine.
  Screen phone = join(server, host.hello.value("code", ""), "Ann");
  ASSERT_EQ(phone.hello.value("type", ""), "joined");
  // At 200000 characters the clip is about twice the message refused above, so the allowance
  // really does grow on joining.
  phone.ws->send_text(Json{{"type", "victory_clip"}, {"data", "data:audio/webm;base64," + std::string(200000, 'A')}}.dump());
  Json saved = parse(phone.ws->read_type("victory_saved", WAIT));
  EXPECT_EQ(saved.value("has", false), true);
}

TEST(Security, AMessageLeftUnfinishedIsDroppedLikeSilence) {
  net::NetSettings settings = testkit::test_net_settings();
  // Beast answers pings while a read is pending, as one is on a client that reads. The phone's
  // pongs therefore keep flowing throughout, and only the open message can explain a close.
  settings.ping_interval = 0.2;  // the client answers every ping
  settings.ping_timeout = 1.0;
  ServerFixture server(settings);
  Screen host = open_host(server);
  Screen phone = join(server, host.hello.value("code", ""), "Ann");
  ASSERT_EQ(phone.hello.value("type", ""), "joined");
  // This sends a frame without the final flag, and nothing ever completes it.
  ASSERT_TRUE(phone.ws->send_unfinished(R"({"type":"draw_submit","img":")" + std::string(1000, 'x')));
  EXPECT_TRUE(phone.ws->wait_closed(WAIT)) << "pongs alone do not keep an unfinished message alive";
  // A socket that only answers pings, with nothing half-said, stays.
  EXPECT_FALSE(host.ws->wait_closed(0.1));
}

TEST(Security, RepliesStopWhileTheAskerIsNotReading) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.ws_queue_limit = 8u << 20;
  ServerFixture server(settings);
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  // About 23 kB for each avatar, so the 1000 requests below add up to the 23 MB.
  const std::string photo = "data:image/png;base64," + std::string(23000, 'P');
  Screen ann = join(server, code, "Ann", Json{{"avatar", {{"photo", photo}}}});
  const std::string pid = ann.hello.value("pid", "");
  Screen mal = join(server, code, "Mal");
  ASSERT_EQ(mal.hello.value("type", ""), "joined");
  // Mal asks for 23 MB of photos and reads none of it.
  WsClient quiet(server.port(), "/ws/play", /*start_reading=*/false);
  // The rejoin with Mal's token makes this paused socket the player's connection, so `p->ws` below
  // is the one that is not being read.
  quiet.send_text(Json{{"type", "rejoin"}, {"code", code}, {"token", mal.hello["token"]}}.dump());
  for (int i = 0; i < 1000; ++i) quiet.send_text(Json{{"type", "need_avatar"}, {"pid", pid}}.dump());
  // Sent last as a marker: when the server has seen it, all the avatar requests before it have
  // been handled.
  quiet.send_text(Json{{"type", "beat"}}.dump());
  std::size_t backlog = 0;
  bool open = false;
  ASSERT_TRUE(eventually(server, [&] {
    auto room = ROOMS().find(code);
    auto p = room ? room->find_player(mal.hello.value("pid", "")) : nullptr;
    // The player may not have a socket at this moment, so the check is tried again instead of
    // reading through a null pointer.
    if (!p || !p->ws) return false;
    backlog = p->ws->backlog();
    open = p->ws->is_open();
    // A closed socket also ends the wait, so that failure shows up in the check on `open` rather
    // than as a timeout.
    return p->beats || !open;
  }));
  EXPECT_TRUE(open) << "the asker is not cut off: it is simply not answered";
  // A reply begun just under the backlog limit may carry the queue past it, so the bound allows
  // one whole photo and 200 bytes more.
  EXPECT_LT(backlog, settings.limits.reply_backlog + photo.size() + 200);
}

TEST(Security, PastTheOutgoingBudgetTheWorstOffenderGoesNotTheHost) {
  net::NetSettings settings = testkit::test_net_settings();
  // The per-socket backlog limit has to lie well above the total budget. Otherwise replies would
  // simply stop, as in the test above, and the budget would never be reached.
  settings.limits.reply_backlog = 64u << 20;  // let the backlog build, to reach the budget
  settings.limits.total_queue_budget = 4u << 20;
  ServerFixture server(settings);
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  const std::string photo = "data:image/png;base64," + std::string(23000, 'P');
  Screen ann = join(server, code, "Ann", Json{{"avatar", {{"photo", photo}}}});
  Screen mal = join(server, code, "Mal");
  WsClient quiet(server.port(), "/ws/play", /*start_reading=*/false);
  quiet.send_text(Json{{"type", "rejoin"}, {"code", code}, {"token", mal.hello["token"]}}.dump());
  // The requests ask for about 23 MB against a budget of 4 MiB, which some 182 photos of this size
  // already fill.
  for (int i = 0; i < 1000; ++i) quiet.send_text(Json{{"type", "need_avatar"}, {"pid", ann.hello.value("pid", "")}}.dump());
  bool closed = false;
  EXPECT_TRUE(eventually(server, [&] {
    auto room = ROOMS().find(code);
    auto p = room ? room->find_player(mal.hello.value("pid", "")) : nullptr;
    // The assignment is intended: the result is kept for the check below and also ends the wait.
    return closed = p && !p->connected;
  }));
  EXPECT_TRUE(closed);
  bool host_open = false;
  server.on_loop([&] { host_open = ROOMS().find(code)->host && ROOMS().find(code)->host->is_open(); });
  EXPECT_TRUE(host_open);
  // Ann reads her messages, so her own request must still be answered after the quiet socket has
  // gone.
  ann.ws->send_text(Json{{"type", "need_avatar"}, {"pid", ann.hello.value("pid", "")}}.dump());
  EXPECT_TRUE(ann.ws->read_type("avatar", WAIT)) << "everyone else is still served";
}

// ---- 4. descriptors ----

bool open_count_reaches(ServerFixture& server, const std::function<bool(std::size_t)>& done) {
  // Polls like `eventually`, with at least 4 seconds of pauses, but asks the fixture directly and
  // not through the loop.
  for (int i = 0; i < 400; ++i) {
    if (done(server.open_connections())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Security, ConnectionsPerAddressAreCapped) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.limits.connections_per_address = 6;
  ServerFixture server(settings);
  std::vector<std::unique_ptr<IdleClient>> idle;
  // The request has no blank line to end its headers, so the server is left waiting for the rest
  // and each connection keeps its place.
  for (int i = 0; i < 6; ++i) idle.push_back(std::make_unique<IdleClient>(server.port(), "GET / HTTP/1.1\r\n"));
  // A connect can succeed before the server has accepted it. Waiting for all six to be counted
  // makes the next connection the seventh for certain.
  ASSERT_TRUE(open_count_reaches(server, [](std::size_t n) { return n >= 6; }));
  IdleClient extra(server.port(), "GET / HTTP/1.1\r\n");
  EXPECT_TRUE(extra.closed_by_server(WAIT)) << "turned away at once";
  EXPECT_FALSE(idle.front()->closed_by_server(0.05));
  // Destroying the client closes its socket. The server has to notice that before the place is
  // free, hence the wait on the next line.
  idle.pop_back();
  ASSERT_TRUE(open_count_reaches(server, [](std::size_t n) { return n < 6; }));
  EXPECT_EQ(http_get(server.port(), "/play").status, 200) << "a freed place is given again";
}

TEST(Security, ASocketThatNeverSpeaksIsClosed) {
  net::NetSettings settings = testkit::test_net_settings();
  // Kept short so that the test is quick. The 1 second for which the talker must survive below is
  // more than twice this limit.
  settings.limits.first_message_secs = 0.4;
  ServerFixture server(settings);
  WsClient silent(server.port(), "/ws/play");
  EXPECT_TRUE(silent.wait_closed(WAIT));
  // One that spoke stays open.
  WsClient talker(server.port(), "/ws/play");
  // This message joins no room, yet it is enough to count as having spoken.
  talker.send_text(Json{{"type", "need_logo"}, {"id", "none"}}.dump());
  EXPECT_FALSE(talker.wait_closed(1.0));
}

TEST(Security, TheOpenFileLimitIsRaisedToTheHardLimit) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  rlimit lowered = lim;
  // Limits belong to the whole process, and the server runs inside it. The soft limit is brought
  // down to at most 1024 first, so that a rise to the hard limit can be seen.
  lowered.rlim_cur = std::min<rlim_t>(lim.rlim_max, 1024);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  ServerFixture server;
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, lim.rlim_max);
}

// Descriptors in use by this process now.
rlim_t open_descriptors() {
  rlim_t n = 0;
  // The listing holds a descriptor of its own while it runs, so the count includes that one too.
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(Security, OutOfDescriptorsTheServerStillTurnsConnectionsAway) {
  // Created before the limit is tightened, because starting a server raises the soft limit again,
  // as the test above shows.
  ServerFixture server;
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  rlimit tight = lim;
  // Eight above the number in use, so only a few fillers are needed to exhaust the table.
  tight.rlim_cur = open_descriptors() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Fill the table but for one descriptor, which the client takes: the
  // server then has none left for its side of the connection.
  std::vector<int> fillers;
  // Opens until the call fails, which is the sign that the table is full.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  ASSERT_FALSE(fillers.empty());
  ::close(fillers.back());
  // Its descriptor has just been closed, so it must leave the list or the cleanup below would
  // close that number a second time.
  fillers.pop_back();
  bool turned_away = false;
  {
    IdleClient client(server.port(), "GET / HTTP/1.1\r\n");
    turned_away = client.closed_by_server(WAIT);
  }
  // Descriptors and limit are given back before the checks, so that a failing check does not leave
  // the process starved for what follows.
  for (int fd : fillers) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &lim);
  EXPECT_TRUE(turned_away) << "a connection the server cannot hold is closed, not left hanging";
  // The acceptor may still be turning away what queued while it was out of
  // descriptors; it must come back within moments.
  int status = 0;
  // A refused or dropped request throws and is tried again after 20 ms, which allows about 2
  // seconds for recovery.
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    try {
      status = http_get(server.port(), "/play").status;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(status, 200) << "and it serves again once descriptors are free";
}

// ---- 5. guessing ----

TEST(Security, WrongPinsMakeEveryFurtherTryWait) {
  ServerFixture server;
  std::string code, pin;
  server.on_loop([&] {
    auto room = make_room("ONLN");
    // An online room with an absent player and no host is one that a page may take over by giving
    // its PIN.
    room->settings["online_mode"] = true;
    room->add_player(std::make_shared<Player>("p1", "Ann", 20, nullptr, Json::object()));
    room->players.front()->connected = false;
    ROOMS().add(room);
    code = room->code;
    pin = room->host_pin;
  });
  const int free_tries = testkit::test_net_settings().limits.pin_free_tries_address;
  // The free tries are used up and one more wrong PIN is sent, which starts the wait.
  for (int i = 0; i < free_tries + 1; ++i) {
    // The PIN is not known beforehand, so a second wrong one is ready in case it happens to be
    // 000000. Each wrong try is still welcomed, but with a room other than this one.
    Screen h = open_host(server, Json{{"type", "hello"}, {"pin", "000000" == pin ? "111111" : "000000"}});
    EXPECT_NE(h.hello.value("code", ""), code);
  }
  Screen right = open_host(server, Json{{"type", "hello"}, {"pin", pin}});
  EXPECT_NE(right.hello.value("code", ""), code) << "while waiting, even the right PIN is not looked at";
  // Moves the server's clock just past the delay instead of sleeping through it.
  server.advance(testkit::test_net_settings().limits.pin_delay + 0.1);
  Screen later = open_host(server, Json{{"type", "hello"}, {"pin", pin}});
  EXPECT_EQ(later.hello.value("code", ""), code);
  EXPECT_TRUE(later.hello.value("adopted", false));
}

TEST(Security, GuessingRoomCodesIsSlowedPerSocketAndPerAddress) {
  ServerFixture server;
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  const auto lim = testkit::test_net_settings().limits;
  WsClient guesser(server.port(), "/ws/play");
  for (int i = 0; i < lim.code_free_tries_socket; ++i) {
    // Codes ZZZ0, ZZZ1 and so on name no room, so each is a miss within the socket's free tries.
    guesser.send_text(Json{{"type", "join"}, {"code", "ZZZ" + std::to_string(i)}, {"name", "G"}}.dump());
    EXPECT_EQ(parse(guesser.read_type("join_error", WAIT)).value("message", ""), NO_SUCH_GAME);
  }
  // This miss is still looked up and so answered like the others, but it starts the wait. The
  // right code sent straight after it meets the wait, and the two answers are read in that order.
  guesser.send_text(Json{{"type", "join"}, {"code", "ZZZZ"}, {"name", "G"}}.dump());
  guesser.send_text(Json{{"type", "join"}, {"code", code}, {"name", "G"}}.dump());
  EXPECT_EQ(parse(guesser.read_type("join_error", WAIT)).value("message", ""), NO_SUCH_GAME);
  EXPECT_EQ(parse(guesser.read_type("join_error", WAIT)).value("message", ""), TOO_MANY_TRIES)
      << "the right code is not even looked up while the socket waits";

  // Other sockets from the same address share the address's allowance.
  int misses = lim.code_free_tries_socket + 1;
  // Each new socket stays within its own free tries, so only the address's count grows. If the
  // limits were 3 and 10, the first socket would have made 4 misses and the next ones would make
  // 3, 3 and 1, reaching 11.
  while (misses < lim.code_free_tries_address + 1) {
    WsClient more(server.port(), "/ws/play");
    for (int i = 0; i < lim.code_free_tries_socket && misses < lim.code_free_tries_address + 1; ++i, ++misses) {
      // A rejoin with an unknown code counts as a guess too, so switching message type gains
      // nothing.
      more.send_text(Json{{"type", "rejoin"}, {"code", "ZZZZ"}, {"token", "t"}}.dump());
      ASSERT_TRUE(more.read_type("join_error", WAIT));
    }
  }
  // This socket has made no wrong guess itself; the refusal can only come from the address's
  // count.
  Screen fresh = join(server, code, "Ann");
  EXPECT_EQ(fresh.hello.value("message", ""), TOO_MANY_TRIES);
  // Moving on by the longest possible delay ends the wait whatever length it had grown to.
  server.advance(lim.code_delay_max);
  Screen after = join(server, code, "Ann");
  EXPECT_EQ(after.hello.value("type", ""), "joined");
}

// ---- 6. flooding rooms and players ----

TEST(Security, NewRoomsPerAddressAreLimited) {
  ServerFixture server;
  const auto lim = testkit::test_net_settings().limits;
  std::vector<Screen> hosts;
  for (int i = 0; i < static_cast<int>(lim.rooms_burst); ++i) {
    // The screens are kept in the vector so that their connections stay open while the limit is
    // tested.
    hosts.push_back(open_host(server));
    ASSERT_EQ(hosts.back().hello.value("code", "").size(), 4u) << i;
  }
  // Uses a bare client because open_host waits for a welcome, and a refused page gets an error
  // instead.
  WsClient refused(server.port(), "/ws/host");
  refused.send_text(R"({"type":"hello"})");
  EXPECT_EQ(parse(refused.read_type("error", WAIT)).value("message", ""), TOO_MANY_ROOMS);
  EXPECT_TRUE(refused.wait_closed(WAIT));
  // A reload of an existing room is not a new room.
  Screen again = open_host(server, Json{{"type", "host_resume"},
                                        {"code", hosts.front().hello["code"]},
                                        {"token", hosts.front().hello["host_token"]}});
  EXPECT_TRUE(again.hello.value("resumed", false));
  // One refill period gives back one room, with 0.1 seconds to spare.
  server.advance(lim.room_refill_secs + 0.1);
  EXPECT_EQ(open_host(server).hello.value("code", "").size(), 4u);
}

TEST(Security, AFullRoomSaysSoAndOneSocketIsOnePlayer) {
  net::NetSettings settings = testkit::test_net_settings();
  settings.limits.max_players = 3;
  ServerFixture server(settings);
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  // One socket joining over and over holds one place.
  WsClient repeat(server.port(), "/ws/play");
  // Twenty joins under the names R0 to R19 each succeed, yet hold a single place. Together with
  // Bea and Cy that makes the three allowed, so Dee is the first to be refused.
  for (int i = 0; i < 20; ++i) {
    repeat.send_text(Json{{"type", "join"}, {"code", code}, {"name", "R" + std::to_string(i)}}.dump());
    ASSERT_TRUE(repeat.read_type("joined", WAIT)) << i;
  }
  Screen b = join(server, code, "Bea");
  Screen c = join(server, code, "Cy");
  EXPECT_EQ(c.hello.value("type", ""), "joined");
  Screen d = join(server, code, "Dee");
  EXPECT_EQ(d.hello.value("type", ""), "join_error");
  EXPECT_EQ(d.hello.value("message", ""), GAME_FULL);
  // A player of the room can always come back.
  b.ws.reset();
  // The server must have noticed that Bea is gone before her name is used again, since this checks
  // that an absent player is given back her place in a full room.
  ASSERT_TRUE(eventually(server, [&] { return !ROOMS().find(code)->find_player(b.hello.value("pid", ""))->connected; }));
  Screen back = join(server, code, "Bea");
  EXPECT_EQ(back.hello.value("reclaimed", false), true);
}

// ---- 7. the game log ----

// The game log as it stands (call on the server's loop).
std::string game_log_file_now() {
  // Flushed first, so that entries still waiting in memory are in the file when it is read.
  flush_game_log();
  std::ifstream in(content::CONTENT_DIR() / GAME_LOG_FILE, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Security, NamesCannotWriteControlCharactersOrFieldsIntoTheLog) {
  ServerFixture server;
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  // The length 6 covers A, escape, the three characters "[2J" and backspace. The zero byte is
  // added separately by count, because a string built from a plain literal would stop at it. With
  // the final x the name has eight characters.
  const std::string name = std::string("A\x1b[2J\b", 6) + std::string(1, '\0') + "x";
  Screen phone = join(server, code, name);
  ASSERT_EQ(phone.hello.value("type", ""), "joined");
  phone.ws->send_text(Json{{"type", "beat"}}.dump());
  server.advance(20);  // silent long enough to be announced away
  phone.ws->send_text(Json{{"type", "beat"}}.dump());
  server.advance(4.1);
  host.ws->send_text(Json{{"type", "save_setup"}, {"name", "x room=ZZZZ"}}.dump());
  std::string log;
  // The predicate keeps the log it has just read, so the checks below work on the same text that
  // held the saved setup.
  ASSERT_TRUE(eventually(server, [&] { return (log = game_log_file_now()).find("setup.saved") != std::string::npos; }));

  ASSERT_NE(log.find("went AWAY"), std::string::npos);
  ASSERT_NE(log.find("is BACK"), std::string::npos);
  // Newlines are allowed because they separate the entries. The cast matters where char is signed:
  // bytes of UTF-8 text above 0x7F would be negative there and wrongly count as control
  // characters.
  for (char c : log) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
  // The forged field stays inside the quoted value.
  EXPECT_NE(log.find("room=" + code + " setup=\"x room=ZZZZ\"\n"), std::string::npos);
}

// ---- 8. a replaced socket ----

TEST(Security, ASocketReplacedByARejoinStopsActingAndIsClosed) {
  ServerFixture server;
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  Screen first = join(server, code, "Ann");
  // Kept from before the drop: it is the proof with which the real Ann takes her place back from
  // whoever claimed her name.
  const std::string old_token = first.hello.value("token", "");
  first.ws.reset();  // Ann's phone drops
  const std::string pid = first.hello.value("pid", "");
  // The name can be claimed only once the server has seen the first phone go.
  ASSERT_TRUE(eventually(server, [&] { return !ROOMS().find(code)->find_player(pid)->connected; }));
  Screen claimer = join(server, code, "Ann");  // someone claims Ann by name
  ASSERT_EQ(claimer.hello.value("reclaimed", false), true);

  WsClient real(server.port(), "/ws/play");
  real.send_text(Json{{"type", "rejoin"}, {"code", code}, {"token", old_token}}.dump());
  // Waiting for the answer makes sure that the player has moved to this socket before the claimer
  // is checked.
  ASSERT_TRUE(real.read_type("joined", WAIT));
  EXPECT_TRUE(claimer.ws->wait_closed(WAIT));
  // The result is ignored on purpose, since the connection has already ended. What matters is that
  // no clip turns up on the player.
  claimer.ws->send_text(Json{{"type", "victory_clip"}, {"data", "data:audio/x;base64,AAAA"}}.dump());
  real.send_text(Json{{"type", "beat"}}.dump());
  // Starts as true, so the test passes only if the player was really looked at and had no clip.
  bool clip = true;
  ASSERT_TRUE(eventually(server, [&] { return ROOMS().find(code)->find_player(pid)->beats; }));
  server.on_loop([&] { clip = ROOMS().find(code)->find_player(pid)->victory_clip.has_value(); });
  EXPECT_FALSE(clip);
}

// ---- 9. costly requests ----

TEST(Security, RescansAreSpacedOut) {
  ServerFixture server;
  Screen host = open_host(server);
  host.ws->send_text(R"({"type":"rescan"})");
  EXPECT_TRUE(host.ws->read_type("packs_reloaded", WAIT));
  host.ws->send_text(R"({"type":"rescan"})");
  EXPECT_EQ(parse(host.ws->read_type("error", WAIT)).value("message", ""), RESCAN_TOO_SOON);
  // Moves the server's clock on by exactly the gap, after which a rescan must be accepted again.
  server.advance(testkit::test_net_settings().limits.rescan_gap);
  host.ws->send_text(R"({"type":"rescan"})");
  EXPECT_TRUE(host.ws->read_type("packs_reloaded", WAIT));
}

// ---- a normal party is never refused ----

TEST(Security, FiftyPhonesFromOneAddressJoinAndTheHostReloads) {
  ServerFixture server;
  Screen host = open_host(server);
  const std::string code = host.hello.value("code", "");
  std::vector<Screen> phones;
  for (int i = 0; i < 50; ++i) {
    phones.push_back(join(server, code, "P" + std::to_string(i)));
    ASSERT_EQ(phones.back().hello.value("type", ""), "joined") << i << ": " << phones.back().hello.dump();
    // Runs after the 10th, 20th, 30th, 40th and 50th phone, 2 seconds of server time each.
    if (i % 10 == 9) server.advance(2.0);  // 50 joins in 10 s
  }
  // Phones 0, 7, 14 and so on up to 49 react, which makes the 8 counted on the host.
  for (int i = 0; i < 50; i += 7) phones[i].ws->send_text(Json{{"type", "react"}, {"emoji", "\U0001F389"}}.dump());
  EXPECT_EQ(count_type(*host.ws, "react"), 8) << "every reaction reaches the big screen";
  // The TV reloads: same room, same token.
  Screen reloaded = open_host(server, Json{{"type", "host_resume"}, {"code", code}, {"token", host.hello["host_token"]}});
  EXPECT_TRUE(reloaded.hello.value("resumed", false));
  EXPECT_EQ(reloaded.hello.value("code", ""), code);
  std::size_t connected = 0;
  server.on_loop([&] { connected = connected_players(*ROOMS().find(code)).size(); });
  EXPECT_EQ(connected, 50u);
}

}  // namespace
}  // namespace ploverly
