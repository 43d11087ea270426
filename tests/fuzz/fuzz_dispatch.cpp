// Feeds arbitrary messages to the host and phone dispatch of a room with a
// host page and three phones on fake sockets. Input: one message per line;
// a line starting with 'h' goes to the host, 'p0'..'p3' to a phone (p3 starts
// unbound), 'd0'..'d3' drops a phone, 'D' the host; 't' lets a second of
// simulated time pass, 'T' three minutes, and 'Z' runs every timer out (the
// grace and empty-room holds included) once the input is done. Time passes
// only when the input asks: running six minutes of timers after every input
// made the fuzzer forty times slower.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/contentdirs.h"
#include "content/appdirs.h"
#include "content/packs.h"
#include "server/core/connection.h"
#include "server/core/host_conn.h"
#include "server/core/lan_ips.h"
#include "server/core/msg_fields.h"
#include "server/core/play_conn.h"
#include "server/core/rooms.h"
#include "server/game/install_hooks.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/task.h"

using namespace ploverly;

namespace {

void init_once() {
  static bool done = [] {
    const auto home = std::filesystem::temp_directory_path() / "fuzz-dispatch-home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    content::reset_content_dir_for_tests();
    // Two small packs as the shipped ones, so pack and category picks have
    // something to match while the lobby stays small and a "rescan" reloads
    // the same two (the real shipped packs made every lobby, every rescan and
    // the logos trickled after them most of an input's work).
    const auto bundle = home / "bundle";
    std::filesystem::create_directories(bundle / "packs");
    std::filesystem::create_directories(bundle / "web" / "static");
    const std::pair<const char*, const char*> packs[] = {
        {"party_mix.json",
         R"({"id": "party_mix", "name": "Party", "logo": "data:image/png;base64,AAAA",
             "categories": [{"id": "science", "name": "Science"}, {"id": "bar", "name": "Bar", "adult": true}],
             "questions": [{"category": "science", "text": "q", "options": ["a", "b"], "answer": 0},
                           {"category": "bar", "text": "q", "options": ["a", "b"], "answer": 1, "min_age": 18}]})"},
        {"history.json",
         R"({"id": "history", "name": "History",
             "categories": [{"id": "history", "name": "History"}, {"id": "geography", "name": "Places"}],
             "questions": [{"category": "history", "text": "q", "options": ["a", "b", "c"], "answer": 2},
                           {"category": "geography", "text": "q", "options": ["a", "b"], "answer": 0}]})"}};
    for (const auto& [name, text] : packs) std::ofstream(bundle / "packs" / name) << text;
    content::set_bundle_for_tests(bundle);
    content::reload_packs();
    fix_lan_ips({"192.168.1.20"});  // never the machine's name server
    install_game_hooks();           // whatever game handlers exist get fuzzed too
    return true;
  }();
  (void)done;
}

// A screen that takes every message and looks at none: reading back what the
// server sent (as the tests' recording socket does) was most of the time spent
// on every input.
class SinkConnection : public Connection {
 public:
  bool send(std::shared_ptr<const std::string> text) override { return open_ && text; }
  void close() override {
    if (!open_) return;
    open_ = false;
    mark_closed();
  }
  bool is_open() const override { return open_; }
  void drop() { close(); }

 private:
  bool open_ = true;
};

// The handlers take their message by reference and are awaited directly in
// production; a spawned task must own its copy.
runtime::awaitable<void> to_host(RoomPtr room, Socket ws, Json m) { co_await handle_host_message(room, ws, m); }
runtime::awaitable<void> to_phone(PlayBinding* b, Socket ws, Json m) { co_await handle_play_message(*b, ws, m); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  init_once();
  ROOMS().clear();
  // Every input starts from no saved setups: what one input saved must not
  // change what the next one does.
  std::error_code ec;
  std::filesystem::remove(content::CONTENT_DIR() / "setups.json", ec);
  runtime::seed_rng(1);
  {
    runtime::SimLoop sim;
    auto host = std::make_shared<SinkConnection>();
    RoomPtr room;
    runtime::spawn(
        [](Socket ws, RoomPtr* out) -> runtime::awaitable<void> {
          *out = co_await host_handshake(ws, Json{{"type", "hello"}});
        }(host, &room),
        "handshake");
    sim.settle();
    if (!room) return 0;

    std::shared_ptr<SinkConnection> phones[4];
    PlayBinding bindings[4];
    for (int i = 0; i < 4; ++i) {
      phones[i] = std::make_shared<SinkConnection>();
      if (i < 3) {
        Json join = {{"type", "join"}, {"code", room->code}, {"name", "P" + std::to_string(i)}, {"age", 20 + i}};
        runtime::spawn(to_phone(&bindings[i], phones[i], join), "join");
      }
    }
    sim.settle();

    const std::string text(reinterpret_cast<const char*>(data), size);
    bool run_out = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) continue;
      if (line[0] == 't') {
        sim.advance(1.0);
        continue;
      }
      if (line[0] == 'T') {
        sim.advance(HOST_GRACE_SECONDS);
        continue;
      }
      if (line[0] == 'Z') {
        run_out = true;
        continue;
      }
      if (line[0] == 'h') {
        if (auto m = msg::parse_message(line.substr(1)))
          runtime::spawn(to_host(room, host, *m), "host msg");
      } else if (line[0] == 'p' && line.size() > 1 && line[1] >= '0' && line[1] <= '3') {
        const int i = line[1] - '0';
        if (auto m = msg::parse_message(line.substr(2)))
          runtime::spawn(to_phone(&bindings[i], phones[i], *m), "phone msg");
      } else if (line[0] == 'd' && line.size() > 1 && line[1] >= '0' && line[1] <= '3') {
        const int i = line[1] - '0';
        phones[i]->drop();
        player_dropped(bindings[i], phones[i]);
      } else if (line[0] == 'D') {
        host->drop();
        host_disconnected(room, host);
      }
      sim.settle();
    }
    if (run_out) sim.advance(HOST_GRACE_SECONDS * 2 + 1);
    // The loop's end cancels whatever is still waiting.
  }
  ROOMS().clear();
  return 0;
}
