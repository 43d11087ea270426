// The server's own work for one push to every phone of a big room: building
// and serialising each phone's lobby (the sockets' writes are not in it).
// Runs on the event loop, so every other screen and room waits for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "server/core/connection.h"
#include "server/core/lobby.h"
#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/runtime/log.h"

using ploverly::Json;

namespace {

// Takes every message and keeps only the count of bytes.
class NullConnection : public ploverly::Connection {
 public:
  bool send(std::shared_ptr<const std::string> text) override {
    bytes += text->size();
    return true;
  }
  void close() override {}
  bool is_open() const override { return true; }
  std::size_t bytes = 0;
};

void BM_LobbyPush(benchmark::State& state) {
  ploverly::server_log()->set_level(spdlog::level::off);
  ploverly::game_log()->set_level(spdlog::level::off);
  auto room = ploverly::make_room("BNCH");
  auto sink = std::make_shared<NullConnection>();
  room->host = sink;
  for (int i = 0; i < state.range(0); ++i) {
    auto p = std::make_shared<ploverly::Player>("pid" + std::to_string(i), "Player " + std::to_string(i), 0, sink,
                                                Json{{"bg", i % 8}, {"body", 1}, {"face", 2}, {"hat", 3}});
    room->add_player(p);
  }
  room->settings["team_mode"] = true;
  ploverly::assign_teams(*room);
  for (auto _ : state) ploverly::_send_lobby(*room);
  state.counters["phones"] = static_cast<double>(state.range(0));
  state.counters["bytes/push"] = benchmark::Counter(static_cast<double>(sink->bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LobbyPush)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
