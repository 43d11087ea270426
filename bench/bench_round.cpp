// The engine's own time for one round in a big room: every phone's move
// arriving, the early close once the last one is in, the scoring and the
// result to every screen. Simulated time stands in for the clocks, and the
// sockets only count bytes, so what is measured is the loop's work alone:
// while it runs, every other screen and room waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/core/connection.h"
#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/game/install_hooks.h"
#include "server/game/sequence.h"
#include "server/game/trivia.h"
#include "server/rounds/binary.h"
#include "server/runtime/log.h"
#include "server/runtime/sim.h"
#include "server/runtime/task.h"

using ploverly::Json;

namespace {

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

struct BigRoom {
  ploverly::runtime::SimLoop sim;
  std::shared_ptr<NullConnection> sink = std::make_shared<NullConnection>();
  ploverly::RoomPtr room = ploverly::make_room("BNCH");

  explicit BigRoom(int players) {
    ploverly::server_log()->set_level(spdlog::level::off);
    ploverly::game_log()->set_level(spdlog::level::off);
    ploverly::install_game_hooks();
    room->host = sink;
    room->settings["round_intros"] = false;
    room->settings["banter"] = "off";
    room->settings["season_enabled"] = false;
    room->settings["shuffle_answers"] = false;
    for (int i = 0; i < players; ++i)
      room->add_player(std::make_shared<ploverly::Player>("pid" + std::to_string(i), "Player " + std::to_string(i), 0,
                                                          sink, Json::object()));
  }
  /// A plan of `step` then one question, up to the step's first phase.
  void open(const ploverly::PlanStep& step) {
    ploverly::Game& g = *room->game;
    g.order = Json::array({Json{{"text", "After"}, {"options", {"a", "b", "c", "d"}}, {"answer", 1}}});
    g.plan = {step, ploverly::PlanStep{"trivia", 0}};
    g.binary.queue =
        Json::array({Json{{"kind", "hilo"}, {"text", "Up?"}, {"a", "A"}, {"b", "B"}, {"answer", 1}}});
    g.step = -1;
    room->state = "reveal";
    g.spawn(ploverly::next_question(room), "bench step");
    sim.settle();
    sim.advance(ploverly::INTRO_SECS + 0.1);
  }
};

/// Every move of one phase as the phones' handlers would make them.
template <typename Move>
void every_move(BigRoom& b, Move move) {
  for (const auto& p : b.room->players) ploverly::runtime::spawn(move(b.room, p), "move");
  b.sim.settle();
}

/// One step played from its first phase to its close: the timed part is
/// every phone's move and what the last one sets off.
template <typename Move>
void play_step(benchmark::State& state, const ploverly::PlanStep& step, Move move, const char* closed) {
  for (auto _ : state) {
    state.PauseTiming();
    BigRoom b(static_cast<int>(state.range(0)));
    b.open(step);
    state.ResumeTiming();
    every_move(b, move);
    state.PauseTiming();
    if (b.room->state != closed) state.SkipWithError("the step did not close when everyone had moved");
    b.room->game->cancel_tasks();
    b.sim.settle();
    state.ResumeTiming();
  }
  state.counters["players"] = static_cast<double>(state.range(0));
}

void BM_TwoOptionRound(benchmark::State& state) {
  play_step(
      state, ploverly::PlanStep{"bonus", "binary"},
      [](const ploverly::RoomPtr& r, const ploverly::PlayerPtr& p) { return ploverly::record_binary(r, p, 1); },
      "binary_result");
}
BENCHMARK(BM_TwoOptionRound)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_TriviaQuestion(benchmark::State& state) {
  play_step(
      state, ploverly::PlanStep{"trivia", 0},
      [](const ploverly::RoomPtr& r, const ploverly::PlayerPtr& p) { return ploverly::record_answer(r, p, 1); },
      "reveal");
}
BENCHMARK(BM_TriviaQuestion)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
