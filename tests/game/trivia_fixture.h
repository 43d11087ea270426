#pragma once
// A room with a host page and phones over fake sockets, a hand-made order of
// questions and a plan that walks it, on simulated time.
#include <numeric>
#include <string>
#include <vector>

#include "server/game/install_hooks.h"
#include "server/game/sequence.h"
#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {

inline Json make_question(const std::string& text, std::vector<std::string> options, int answer,
                          const std::string& category = "general") {
  return Json{{"text", text},     {"options", options}, {"answer", answer}, {"category", category},
              {"pack", "testpack"}, {"fact", "Fact about " + text}};
}

class TriviaGame : public ConnTest {
 protected:
  void SetUp() override {
    ConnTest::SetUp();
    install_game_hooks();
  }

  /// A room with a host and phones named `names`; settings as given.
  void open(const std::vector<std::string>& names, Json settings = Json::object()) {
    auto [h, r] = new_room();
    host = h;
    room = r;
    room->settings["shuffle_answers"] = false;
    room->settings["round_intros"] = false;
    room->settings["season_enabled"] = false;
    room->settings["banter"] = "off";
    for (auto& [k, v] : settings.items()) room->settings[k] = v;
    for (const auto& n : names) phones.push_back(join(room, n));
    for (const auto& n : names) players.push_back(player(n));
  }

  /// Play `questions` as the game's order (one trivia step each), from the first.
  void play(const std::vector<Json>& questions) {
    room->game->order = Json::array();
    room->game->plan.clear();
    for (std::size_t i = 0; i < questions.size(); ++i) {
      room->game->order.push_back(questions[i]);
      room->game->plan.push_back(PlanStep{"trivia", static_cast<int>(i)});
    }
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }

  /// Four plain questions, right answer at index 1 (of four options).
  static std::vector<Json> four_questions(int n = 4) {
    std::vector<Json> qs;
    for (int i = 0; i < n; ++i)
      qs.push_back(make_question("Q" + std::to_string(i + 1), {"a", "b", "c", "d"}, 1));
    return qs;
  }

  PlayerPtr player(const std::string& name) {
    for (const auto& p : room->players)
      if (p->name == name) return p;
    return nullptr;
  }

  void answer(std::size_t who, int choice) { say(phones[who], Json{{"type", "answer"}, {"choice", choice}}); }
  void host_says(const Json& m) { say(host, m); }

  /// Every player's score equals the sum of their ledger.
  void expect_ledgers_add_up() {
    for (const auto& p : room->players) {
      long long sum = 0;
      for (const auto& [src, pts] : p->ledger) sum += pts;
      EXPECT_EQ(sum, p->score) << p->name;
      EXPECT_GE(p->score, 0) << p->name;
    }
  }

  FakePtr host;
  RoomPtr room;
  std::vector<FakePtr> phones;
  std::vector<PlayerPtr> players;
};

}  // namespace ploverly::testkit
