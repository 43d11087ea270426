// How long planning a game takes on a big pack table: 20,000 questions and
// 2,000 bonus items. Planning runs on the room's event loop when the host
// presses Start, so everything else in every room waits for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/packs.h"
#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/game/plan.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"

using ploverly::Json;
namespace content = ploverly::content;

namespace {

constexpr int PACKS = 10;
constexpr int CATEGORIES_PER_PACK = 8;
// Dealt out in turn over the 10 packs, this makes 2,000 questions per pack.
constexpr int QUESTIONS = 20000;
constexpr int BONUS_PER_KIND = 500;  // binary, odd one out, wipeout, guess who: 2,000 in all

// Builds the whole table first and installs it in one go. Question ids use the running number, so
// they differ across packs too.
void install_big_table() {
  Json db = Json::object();
  for (int p = 0; p < PACKS; ++p) {
    const std::string id = "pack" + std::to_string(p);
    Json cats = Json::array();
    for (int c = 0; c < CATEGORIES_PER_PACK; ++c)
      cats.push_back({{"id", id + "-c" + std::to_string(c)}, {"name", "Category " + std::to_string(c)}});
    Json qs = Json::array();
    // Pack 3 takes 3, 13, 23 and so on. Steps of 10 move the category by 2 modulo 8, so pack 1
    // fills c1, c3, c5 and c7 with 500 questions each. Every 50th question has a "sameas" tag
    // shared by two: 0 and 50 give "tag0", 100 and 150 give "tag1".
    for (int i = p; i < QUESTIONS; i += PACKS)
      qs.push_back({{"id", "q" + std::to_string(i)},
                    {"category", id + "-c" + std::to_string(i % CATEGORIES_PER_PACK)},
                    {"text", "Question number " + std::to_string(i) + "?"},
                    {"options", {"One", "Two", "Three", "Four"}},
                    {"answer", i % 4},
                    {"min_age", i % 3 == 0 ? 12 : 0},
                    {"sameas", i % 50 == 0 ? "tag" + std::to_string(i / 100) : ""}});
    Json binary = Json::array(), oddone = Json::array(), wipeout = Json::array(), guesswho = Json::array();
    // Dealt out like the questions: 50 of each kind per pack, with the running number in the texts
    // to keep the items distinct.
    for (int i = p; i < BONUS_PER_KIND; i += PACKS) {
      const std::string n = std::to_string(i);
      binary.push_back({{"kind", "hilo"}, {"text", "Which is taller? " + n}, {"a", "A" + n}, {"b", "B" + n}, {"answer", 0}});
      oddone.push_back({{"text", "Odd one " + n}, {"options", {"w" + n, "x", "y", "z"}}, {"answer", 0}});
      Json rungs = Json::array();
      for (int r = 0; r < 5; ++r)
        rungs.push_back({{"text", "Rung " + std::to_string(r)}, {"options", {"a", "b", "c", "d"}}, {"answer", 1}});
      wipeout.push_back({{"title", "Ladder " + n}, {"rungs", rungs}});
      guesswho.push_back({{"clues", {"clue one " + n, "clue two"}}, {"options", {"P" + n, "Q", "R", "S"}}, {"answer", 0}});
    }
    db[id] = {{"id", id},         {"name", id},         {"categories", cats}, {"questions", qs},
              {"binary", binary}, {"oddone", oddone},   {"wipeout", wipeout}, {"guesswho", guesswho}};
  }
  content::install_pack_db(std::move(db));
}

// Eight players without a connection, since planning is measured and not sending. The flag decides
// whether they also have picks to be weighed.
ploverly::RoomPtr party_room(bool with_picks) {
  auto room = ploverly::make_room("BNCH");
  for (int i = 0; i < 8; ++i) {
    auto p = std::make_shared<ploverly::Player>("pid" + std::to_string(i), "Player " + std::to_string(i), 14 + i,
                                                nullptr, Json::object());
    if (with_picks) {
      // Player 7 gets pack7 and pack0, as (7 + 3) % 10 = 0. The two picks always differ, and
      // together the eight players cover all ten packs.
      p->picked_packs = {"pack" + std::to_string(i % PACKS), "pack" + std::to_string((i + 3) % PACKS)};
      // Only players with odd numbers pick a category, and c1 has questions in just the odd packs:
      // player 3 picks "pack3-c1", which is filled.
      if (i % 2) p->picked_categories = {"pack" + std::to_string(i % PACKS) + "-c1"};
    }
    room->add_player(p);
  }
  room->settings["num_questions"] = 20;
  room->settings["count_binary"] = 3;
  room->settings["count_oddone"] = 3;
  return room;
}

// One game after another in the same room, as over an evening: the recency
// memory fills and the fresh-first ordering has real work to do.
void BM_BuildPlan(benchmark::State& state) {
  ploverly::server_log()->set_level(spdlog::level::off);
  ploverly::game_log()->set_level(spdlog::level::off);
  install_big_table();
  // A fixed seed before the room is made lets repeated runs draw the same random numbers.
  ploverly::runtime::seed_rng(1);
  auto room = party_room(state.range(0) != 0);
  std::size_t steps = 0;
  // The library may call this function several times to settle the number of iterations. Each call
  // starts with a new room, so a longer run plans more games in one room.
  for (auto _ : state) {
    auto plan = ploverly::build_plan_only(*room);
    // Summed over the iterations; kAvgIterations below divides the sum again to give the steps of
    // an average plan.
    steps += plan.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["questions"] = static_cast<double>(content::QUESTIONS().size());
  state.counters["steps/plan"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  content::install_pack_db(Json::object());
}
BENCHMARK(BM_BuildPlan)->Arg(0)->Arg(1)->ArgName("picks")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
