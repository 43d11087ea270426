// The HTTP side of the server over real sockets: pages, static files, media,
// the QR picture, JSON routes, headers, and requests that must be refused.
#include <qrencode.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "content/contentdirs.h"
#include "content/listings.h"
#include "server/core/rooms.h"
#include "server/net/wan.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
namespace fs = std::filesystem;
using testkit::http_get;
using testkit::raw_exchange;
using testkit::ServerFixture;

// Creates missing parent folders first, since opening a stream does not. The stream is a
// temporary, so the file is flushed and closed before the function returns and a request made
// right after sees all of it.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void expect_no_cache(const testkit::HttpReply& r, const std::string& what) {
  EXPECT_EQ(r.header("cache-control"), "no-store, no-cache, must-revalidate, max-age=0") << what;
  EXPECT_EQ(r.header("pragma"), "no-cache") << what;
}

// GoogleTest builds a new fixture object for each test, so every test here starts its own server
// and no connection carries over. State kept in globals, such as the remembered public address, is
// not reset by this and is cleared by hand in the tests that use it.
class HttpRoutes : public ::testing::Test {
 protected:
  ServerFixture server;
};

TEST_F(HttpRoutes, PagesStaticAndJsonCarryTypesAndNoCacheHeaders) {
  // `type_prefix` is matched only at the start of the header, so a charset after the type is
  // accepted. An empty prefix matches whatever is there, which leaves the type of the 404 replies
  // unchecked.
  struct {
    const char* target;
    int status;
    const char* type_prefix;
  } cases[] = {
      {"/", 200, "text/html"},
      {"/host", 200, "text/html"},
      {"/play", 200, "text/html"},
      {"/guide", 200, "text/html"},
      {"/scoreboard", 200, "text/html"},
      {"/live", 200, "text/html"},
      {"/static/socket.js", 200, "text/javascript"},
      {"/static/themes.css", 200, "text/css"},
      {"/api/content/soundboard", 200, "application/json"},
      {"/api/content/animations", 200, "application/json"},
      {"/api/content/music", 200, "application/json"},
      {"/qr", 204, "image/svg+xml"},
      {"/qr?data=x", 200, "image/svg+xml"},
      {"/nothing-here", 404, ""},
      {"/static/missing.js", 404, ""},
  };
  for (auto& c : cases) {
    auto r = http_get(server.port(), c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("content-type").rfind(c.type_prefix, 0), 0u) << c.target << ": " << r.header("content-type");
    expect_no_cache(r, c.target);
  }
  // A page is the file itself.
  auto page = http_get(server.port(), "/play");
  std::ifstream f(fs::path(PLOVERLY_SOURCE_DIR) / "web" / "play.html", std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(page.body, expected);
  // Listings are JSON arrays.
  EXPECT_TRUE(Json::parse(http_get(server.port(), "/api/content/music").body).is_array());
}

TEST_F(HttpRoutes, QrIsEmptyWithoutDataAndMatchesTheEncoderOtherwise) {
  auto empty = http_get(server.port(), "/qr?data=");
  EXPECT_EQ(empty.status, 204);
  EXPECT_TRUE(empty.body.empty());
  // A 204 reply has no body, and HTTP forbids a Content-Length header on it.
  EXPECT_EQ(empty.header("content-length"), "");

  const std::string data = "http://192.168.1.20:8000/play?code=ABCD";
  // The same address as `data`, percent-encoded. Left raw, its own `?` and `=` would be mixed up
  // with those of the outer query, so the match below also proves that the server decodes the
  // value once.
  auto r = http_get(server.port(), "/qr?data=http%3A%2F%2F192.168.1.20%3A8000%2Fplay%3Fcode%3DABCD");
  ASSERT_EQ(r.status, 200);
  // Version 0 lets the library pick the smallest symbol that fits, and the last argument keeps
  // letter case. The server's picture can match only if it encodes with equivalent settings, so a
  // change of error correction level there has to be made here too.
  QRcode* code = QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(code, nullptr);
  // The standard quiet zone: four light modules on every side.
  const int b = 4, w = code->width, n = w + 2 * b;

  // The view box is measured in modules, border included. These 39 bytes at level M need a version
  // 3 symbol, 29 modules wide, so both numbers should be 29 + 2 * 4 = 37.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.body, m, std::regex("^<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 (\\d+) (\\d+)\"")))
      << r.body.substr(0, 200);
  EXPECT_EQ(std::stoi(m[1]), n);
  EXPECT_EQ(std::stoi(m[2]), n);
  EXPECT_NE(r.body.find("shape-rendering=\"crispEdges\""), std::string::npos);
  EXPECT_NE(r.body.find("preserveAspectRatio=\"xMidYMid meet\""), std::string::npos);
  EXPECT_NE(r.body.find("<rect width=\"" + std::to_string(n) + "\" height=\"" + std::to_string(n) +
                        "\" fill=\"#ffffff\"/><g fill=\"#000000\">"),
            std::string::npos);

  // Paint the rectangles back into a matrix: it must be the encoder's, with
  // a light border, and every rectangle one module high.
  std::vector<std::vector<int>> painted(n, std::vector<int>(n, 0));
  // The white background has no `x` or `y` attribute, so this pattern skips it and collects only
  // the dark runs.
  std::regex rect("<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\"/>");
  int rects = 0;
  for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), rect); it != std::sregex_iterator(); ++it) {
    int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), len = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
    EXPECT_EQ(h, 1);
    // Both bounds are asserted before painting, because a rectangle outside the picture would
    // otherwise write past the end of the matrix.
    ASSERT_LE(x + len, n);
    ASSERT_LT(y, n);
    // Runs are maximal: the module just before the run is light.
    if (x > 0) EXPECT_EQ(painted[y][x - 1], 0) << "run at " << x << "," << y << " continues a previous one";
    // Adding instead of setting makes overlaps visible: a module covered twice holds 2 and fails
    // the comparison with the encoder's 0 or 1.
    for (int i = 0; i < len; ++i) painted[y][x + i] += 1;
    ++rects;
  }
  EXPECT_GT(rects, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Picture coordinates are shifted by the border to reach the encoder's row-by-row array, so
      // (4, 4) reads `data[0]`. Only the lowest bit of each byte says dark or light; the library
      // uses the others to mark what kind of module it is.
      bool inside = x >= b && y >= b && x < w + b && y < w + b;
      int dark = inside ? (code->data[(y - b) * w + (x - b)] & 1) : 0;
      ASSERT_EQ(painted[y][x], dark) << "module " << x << "," << y;
    }
  QRcode_free(code);

  // Past what a code can hold there is no picture.
  auto too_long = http_get(server.port(), "/qr?data=" + std::string(3000, 'a'));
  EXPECT_EQ(too_long.status, 204);
}

TEST_F(HttpRoutes, MediaServesOnlyTheThreeMediaFolders) {
  const fs::path dir = content::CONTENT_DIR();
  // These two sit directly in the content folder, beside the media folders. The word in the first
  // body lets the loop below notice a leak whatever the status says.
  write_file(dir / "key.pem", "secret key");
  write_file(dir / "setups.json", "{}");
  write_file(dir / "moments" / "game-start" / "a b.mp3", "ID3 sound");
  write_file(dir / "music" / "party" / "one.mp3", "ID3 music");

  // The file name contains a real space, so this succeeds only if `%20` is decoded before the
  // lookup.
  auto sound = http_get(server.port(), "/media/moments/game-start/a%20b.mp3");
  EXPECT_EQ(sound.status, 200);
  EXPECT_EQ(sound.body, "ID3 sound");
  EXPECT_EQ(sound.header("content-type"), "audio/mpeg");
  expect_no_cache(sound, "media");
  EXPECT_EQ(http_get(server.port(), "/media/music/party/one.mp3").body, "ID3 music");

  // The targets climb out with plain dots, with encoded dots (`%2e`) and with encoded slashes
  // (`%2f`). The `%00` one would name an existing sound if the path were cut at the null byte, and
  // the last one names a folder, not a file.
  for (const char* target : {"/media/key.pem", "/media/setups.json", "/media/moments/../key.pem",
                             "/media/moments/%2e%2e/setups.json", "/media/music/..%2f..%2fkey.pem",
                             "/media/%2fetc%2fpasswd", "/media/moments/game-start/a%20b.mp3%00.txt",
                             "/media/moments/game-start/missing.mp3", "/media/moments"}) {
    auto r = http_get(server.port(), target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << target;
  }
}

TEST_F(HttpRoutes, PathsEscapingTheStaticFolderAreNotFound) {
  // `/static/./socket.js` would lead to a file that exists, yet it must be a 404 too: dot segments
  // are refused, not tidied away. `%5c` is a backslash, which separates folders on Windows, and
  // `%zz` is not a valid escape.
  for (const char* target : {"/static/../CMakeLists.txt", "/static/%2e%2e/CMakeLists.txt",
                             "/static/..%2fCMakeLists.txt", "/static/%2E%2E%2F%2E%2E%2FCMakeLists.txt",
                             "/static/..%5cCMakeLists.txt", "/static//etc/passwd", "/static/%2fetc%2fpasswd",
                             "/static/./socket.js", "/static/", "/static/%zz"}) {
    bool closed = false;
    // The request line is written by hand so that each target goes out exactly as spelled here.
    auto raw = raw_exchange(server.port(), std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                            5, &closed);
    EXPECT_EQ(raw.rfind("HTTP/1.1 404", 0), 0u) << target << ": " << raw.substr(0, 40);
    EXPECT_EQ(raw.find("cmake_minimum_required"), std::string::npos) << target;
  }
}

TEST_F(HttpRoutes, MalformedOrOversizedRequestsAreRefusedAndClosed) {
  // In order: no request line, an unknown protocol version, a header without a colon, a header of
  // 20000 bytes, and a body of 100000 bytes that is announced truthfully but too large.
  struct {
    std::string bytes;
    const char* status_line;
  } cases[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nBad Header\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'), "HTTP/1.1 413"},
  };
  for (auto& c : cases) {
    bool closed = false;
    auto raw = raw_exchange(server.port(), c.bytes, 5, &closed);
    EXPECT_EQ(raw.rfind(c.status_line, 0), 0u) << c.bytes.substr(0, 40) << " -> " << raw.substr(0, 40);
    EXPECT_NE(raw.find("Cache-Control: no-store"), std::string::npos) << c.bytes.substr(0, 40);
    EXPECT_TRUE(closed) << c.bytes.substr(0, 40);
  }
  // The server goes on serving.
  EXPECT_EQ(http_get(server.port(), "/").status, 200);
}

TEST_F(HttpRoutes, KeepAliveServesSeveralRequestsOnOneConnection) {
  bool closed = false;
  // Both requests go out in one piece. The first has no Connection header, which in HTTP/1.1 means
  // the connection stays open; the second asks for the close that ends the exchange.
  auto raw = raw_exchange(server.port(),
                          "GET /qr HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                          "GET /static/socket.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                          5, &closed);
  // The 204 has to come first, as replies must keep the order of the requests.
  EXPECT_EQ(raw.rfind("HTTP/1.1 204", 0), 0u);
  EXPECT_NE(raw.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_TRUE(closed);
}

TEST_F(HttpRoutes, HalfOpenClientsDoNotHoldUpOthers) {
  // Several clients that stop half way through their request...
  std::vector<std::unique_ptr<testkit::IdleClient>> stalled;
  // These send a request line and one header but not the blank line that ends the headers, so the
  // server must keep waiting for more. The client added after the loop sends nothing at all.
  for (int i = 0; i < 8; ++i)
    stalled.push_back(std::make_unique<testkit::IdleClient>(server.port(), "GET /host HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  stalled.push_back(std::make_unique<testkit::IdleClient>(server.port(), ""));
  // ...while everyone else is answered at once.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(http_get(server.port(), "/play").status, 200);
  // The pages were not served by dropping the stalled clients: the first one is still connected.
  EXPECT_FALSE(stalled.front()->closed_by_server(0.05));
}

TEST_F(HttpRoutes, WrongMethodIsRefused) {
  // The path exists for GET, so the answer is 405 rather than 404.
  auto raw = raw_exchange(server.port(), "POST /host HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 5);
  EXPECT_EQ(raw.rfind("HTTP/1.1 405", 0), 0u) << raw.substr(0, 40);
}

TEST_F(HttpRoutes, PublicAddressIsLookedUpOffTheLoopAndRemembered) {
  // The lookup runs on another thread and stays installed after the test returns, so it shares
  // ownership of what it uses instead of referring to locals. The counter is atomic because two
  // threads touch it.
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto answer = std::make_shared<std::optional<std::string>>("203.0.113.7");
  server.on_loop([&] {
    // The remembered address is global to the process, so one left by an earlier test would make
    // the first request come back as cached.
    net::_WAN() = {};
    net::set_wan_lookup([calls, answer]() -> std::optional<std::string> {
      ++*calls;
      return *answer;
    });
  });
  auto get = [&](const char* target) { return Json::parse(http_get(server.port(), target).body); };

  EXPECT_EQ(get("/api/wan"), (Json{{"ip", "203.0.113.7"}, {"cached", false}}));
  EXPECT_EQ(*calls, 1);
  server.advance(60);
  EXPECT_EQ(get("/api/wan"), (Json{{"ip", "203.0.113.7"}, {"cached", true}}));
  EXPECT_EQ(*calls, 1);
  // `fresh=1` looks the address up again even though the remembered one is still young enough to
  // use.
  EXPECT_EQ(get("/api/wan?fresh=1"), (Json{{"ip", "203.0.113.7"}, {"cached", false}}));
  EXPECT_EQ(*calls, 2);
  // Too old: looked up again; a lookup that finds nothing answers the
  // remembered address, not cached.
  server.advance(net::WAN_TTL + 1);
  *answer = std::nullopt;
  EXPECT_EQ(get("/api/wan"), (Json{{"ip", "203.0.113.7"}, {"cached", false}}));
  EXPECT_EQ(*calls, 3);
  // Never found anything: none.
  server.on_loop([] { net::_WAN() = {}; });
  // The lookup still finds nothing, and now there is no remembered address to fall back on, so
  // `ip` is null.
  EXPECT_EQ(get("/api/wan?fresh=1"), (Json{{"ip", nullptr}, {"cached", false}}));
}

TEST_F(HttpRoutes, RequestsDuringAPublicAddressLookupShareIt) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto gate = std::make_shared<std::promise<void>>();
  // A shared future can be copied, which a callable that is stored and passed around needs; a
  // plain future can only be moved.
  auto opened = gate->get_future().share();
  server.on_loop([&] {
    net::_WAN() = {};
    net::set_wan_lookup([calls, opened]() -> std::optional<std::string> {
      ++*calls;
      // The limit matters when an assertion below ends the test before the gate opens. The
      // destructors of `replies` then wait for their requests, which wait for this lookup, and
      // without a limit the test would hang.
      opened.wait_for(std::chrono::seconds(10));
      return "203.0.113.9";
    });
  });
  std::vector<std::future<testkit::HttpReply>> replies;
  // `std::launch::async` forces real threads. A deferred call would not run until `get()`, and the
  // three connections awaited below would never appear.
  for (int i = 0; i < 3; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return http_get(server.port(), "/api/wan?fresh=1"); }));
  // All three are in before the lookup answers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Sockets progress in real time, so this polls against the steady clock and not the simulated
  // one. An open connection does not prove that its request has been read, hence the extra pause
  // after the check.
  while (server.open_connections() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(server.open_connections(), 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the requests be read
  gate->set_value();
  // Sharing a lookup is not the same as being served from memory: all three replies report
  // `cached` as false.
  for (auto& r : replies) EXPECT_EQ(Json::parse(r.get().body), (Json{{"ip", "203.0.113.9"}, {"cached", false}}));
  EXPECT_EQ(*calls, 1) << "each request started a lookup thread of its own";
  server.on_loop([] { net::_WAN() = {}; });
}

// Spaces and line breaks around the address are trimmed, and an address that is blank after that
// counts as none. A number, an array and a bare address that is not JSON give none as well,
// without throwing.
TEST(WanAnswer, ReadsTheIpFieldOfAnObjectOnly) {
  struct {
    const char* body;
    std::optional<std::string> ip;
  } cases[] = {
      {R"({"ip":"198.51.100.4"})", "198.51.100.4"},
      {R"({"ip":"  198.51.100.4\n","country":"X"})", "198.51.100.4"},
      {R"({"ip":""})", std::nullopt},
      {R"({"ip":"   "})", std::nullopt},
      {R"({"ip":42})", std::nullopt},
      {R"(["198.51.100.4"])", std::nullopt},
      {"198.51.100.4", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(net::parse_wan_answer(c.body), c.ip) << c.body;
}

TEST_F(HttpRoutes, OpeningTheContentFolderIsRefusedInOnlineMode) {
  auto opened = std::make_shared<std::vector<fs::path>>();
  server.on_loop([&] {
    // Stands in for the real opener, so the test opens no window and can count the calls and see
    // which folder was asked for.
    content::set_folder_opener_for_tests([opened](const fs::path& folder) {
      opened->push_back(folder);
      return std::string();
    });
    // One room in online mode is enough for the refusal, although the request itself names no
    // room.
    auto room = make_room("ONLN");
    room->settings["online_mode"] = true;
    ROOMS().add(room);
  });
  auto refused = http_get(server.port(), "/api/open-content");
  EXPECT_EQ(refused.status, 403);
  // The fallback is the opposite of the expected value, here and in the accepted case below, so a
  // reply without an `ok` field fails the check.
  EXPECT_EQ(Json::parse(refused.body).value("ok", true), false);
  EXPECT_TRUE(opened->empty());

  // With no online room left, the same route is allowed again.
  server.on_loop([] { ROOMS().clear(); });
  // As the host page on this machine asks for it.
  auto ok = http_get(server.port(), "/api/open-content", {{"Sec-Fetch-Site", "same-origin"}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Json::parse(ok.body).value("ok", false), true);
  ASSERT_EQ(opened->size(), 1u);
  EXPECT_EQ(opened->front(), content::CONTENT_DIR());
  // The opener is global as well; resetting it keeps the recorder out of later tests.
  server.on_loop([] { content::set_folder_opener_for_tests({}); });
}

}  // namespace
}  // namespace ploverly
