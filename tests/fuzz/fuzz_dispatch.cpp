// Feeds arbitrary messages to the host and phone dispatch of a room with a
// host page and three phones on fake sockets. Input: one message per line;
// a line starting with 'h' goes to the host, 'p0'..'p3' to a phone (p3 starts
// unbound), 'd0'..'d3' drops a phone, 'D' the host; 't' lets a second of
// simulated time pass and 't<n>' n seconds (up to 99), 'T' three minutes, and
// 'Z' runs every timer out (the grace and empty-room holds included) once the
// input is done. Time passes only when the input asks: running six minutes of
// timers after every input made the fuzzer forty times slower.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/task.h"

using namespace ploverly;

namespace {

namespace fs = std::filesystem;

// Small packs as the shipped ones, so pack and category picks have something
// to match and every round kind has one item to play, while the lobby stays
// small and a "rescan" reloads the same few (the real shipped packs made
// every lobby, every rescan and the logos trickled after them most of an
// input's work).
constexpr std::pair<const char*, const char*> PACKS[] = {
    {"party_mix.json",
     R"({"id": "party_mix", "name": "Party", "logo": "data:image/png;base64,AAAA",
         "categories": [{"id": "science", "name": "Science"}, {"id": "bar", "name": "Bar", "adult": true}],
         "questions": [{"category": "science", "text": "q", "options": ["a", "b"], "answer": 0},
                       {"category": "bar", "text": "q", "options": ["a", "b"], "answer": 1, "min_age": 18}]})"},
    {"history.json",
     R"({"id": "history", "name": "History",
         "categories": [{"id": "history", "name": "History"}, {"id": "geography", "name": "Places"}],
         "questions": [{"category": "history", "text": "q", "options": ["a", "b", "c"], "answer": 2},
                       {"category": "geography", "text": "q", "options": ["a", "b"], "answer": 0}]})"},
    {"bonus.json",
     R"({"id": "bonus", "name": "Bonus",
         "prompts": ["The worst ___."],
         "draw_prompts": ["a cat"],
         "numbers": [{"text": "How many?", "answer": 42}],
         "lies": [{"text": "Wombats make ___.", "answer": "cubes", "decoys": ["stars", "rings"]}],
         "reveals": [{"image": "data:image/png;base64,AAAA", "options": ["a", "b"], "answer": 0}],
         "binary": [{"kind": "hilo", "text": "Taller?", "a": "Taller", "b": "Shorter", "answer": 1},
                    {"kind": "realfake", "text": "Real?", "a": "Real", "b": "Fake", "answer": 0}],
         "oddone": [{"options": ["a", "b", "c", "d"], "answer": 1}],
         "guesswho": [{"subject": "Who?", "clues": ["one", "two", "three"], "options": ["w", "x", "y", "z"],
                       "answer": 0}],
         "wipeout": [{"title": "W", "rungs": [{"text": "q", "options": ["a", "b", "c", "d"], "answer": 1},
                                              {"text": "q", "options": ["a", "b", "c", "d"], "answer": 2},
                                              {"text": "q", "options": ["a", "b", "c", "d"], "answer": 3}]}]})"}};

void init_once() {
  static bool done = [] {
    // A folder of this process's own: fuzzers run side by side (several
    // workers, several checkouts) must not share saved setups or seasons.
    const auto home = fs::temp_directory_path() / ("fuzz-dispatch-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    content::reset_content_dir_for_tests();
    const auto bundle = home / "bundle";
    fs::create_directories(bundle / "packs");
    fs::create_directories(bundle / "web" / "static");
    for (const auto& [name, text] : PACKS) std::ofstream(bundle / "packs" / name) << text;
    content::set_bundle_for_tests(bundle);
    content::reload_packs();
    fix_lan_ips({"192.168.1.20"});  // never the machine's name server
    install_game_hooks();           // whatever game handlers exist get fuzzed too
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("fuzz-dispatch-" + std::to_string(::getpid())), ec);
    });
    return true;
  }();
  (void)done;
}

// What one input wrote (saved setups, the season table, the tour marker)
// must not change what the next one does: a fault found after a run of
// inputs has to show again from its own input alone.
void forget_saved_files() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(content::CONTENT_DIR(), ec))
    if (entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
}

// With FUZZ_DISPATCH_TRACE set, every message sent is printed with the
// screen it went to: for writing seed inputs and reading a crash input.
const bool TRACE = std::getenv("FUZZ_DISPATCH_TRACE") != nullptr;

// A screen that takes every message and looks at none: reading back what the
// server sent (as the tests' recording socket does) was most of the time spent
// on every input.
class SinkConnection : public Connection {
 public:
  explicit SinkConnection(std::string name) : name_(std::move(name)) {}
  bool send(std::shared_ptr<const std::string> text) override {
    if (TRACE && open_ && text)
      std::fprintf(stderr, "%8.1f %s <- %.160s\n", runtime::mono(), name_.c_str(), text->c_str());
    return open_ && text;
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    mark_closed();
  }
  bool is_open() const override { return open_; }
  void drop() { close(); }

 private:
  std::string name_;
  bool open_ = true;
};

// The handlers take their message by reference and are awaited directly in
// production; a spawned task must own its copy.
runtime::awaitable<void> to_host(RoomPtr room, Socket ws, Json m) { co_await handle_host_message(room, ws, m); }
runtime::awaitable<void> to_phone(PlayBinding* b, Socket ws, Json m) { co_await handle_play_message(*b, ws, m); }

// "t" is one second, "t<n>" n seconds (1 to 99).
double seconds_asked(std::string_view line) {
  int n = 0;
  for (std::size_t i = 1; i < line.size() && i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
    n = n * 10 + (line[i] - '0');
  return n > 0 ? n : 1;
}

bool phone_line(std::string_view line) { return line.size() > 1 && line[1] >= '0' && line[1] <= '3'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  init_once();
  ROOMS().clear();
  forget_saved_files();
  runtime::seed_rng(1);
  {
    runtime::SimLoop sim;
    auto host = std::make_shared<SinkConnection>("host");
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
      phones[i] = std::make_shared<SinkConnection>("p" + std::to_string(i));
      if (i < 3) {
        Json join = {{"type", "join"}, {"code", room->code}, {"name", "P" + std::to_string(i)}, {"age", 20 + i}};
        runtime::spawn(to_phone(&bindings[i], phones[i], join), "join");
      }
    }
    sim.settle();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool run_out = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) continue;
      switch (line[0]) {
        case 't':
          sim.advance(seconds_asked(line));
          continue;
        case 'T':
          sim.advance(HOST_GRACE_SECONDS);
          continue;
        case 'Z':
          run_out = true;
          continue;
        case 'h':
          if (auto m = msg::parse_message(std::string(line.substr(1))))
            runtime::spawn(to_host(room, host, *m), "host msg");
          break;
        case 'p':
          if (!phone_line(line)) continue;
          if (auto m = msg::parse_message(std::string(line.substr(2)))) {
            const int i = line[1] - '0';
            runtime::spawn(to_phone(&bindings[i], phones[i], *m), "phone msg");
          }
          break;
        case 'd':
          if (!phone_line(line)) continue;
          {
            const int i = line[1] - '0';
            phones[i]->drop();
            player_dropped(bindings[i], phones[i]);
          }
          break;
        case 'D':
          host->drop();
          host_disconnected(room, host);
          break;
        default:
          continue;
      }
      sim.settle();
    }
    if (run_out) sim.advance(HOST_GRACE_SECONDS * 2 + 1);
    // The loop's end cancels whatever is still waiting.
  }
  ROOMS().clear();
  return 0;
}
