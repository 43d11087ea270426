// Twenty short games over real sockets with six phones that drop and come
// back at random moments (fixed seeds): every game must reach its podium,
// leave no game task running, and keep every score equal to its ledger.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/core/rooms.h"
#include "server/runtime/task.h"
#include "tests/net/net_client.h"
#include "tests/net/server_fixture.h"

namespace ploverly {
namespace {
using testing::ServerFixture;
using testing::WsClient;

constexpr double WAIT = 5.0;  // real seconds a reply may take before the test fails
constexpr int GAMES = 20;
constexpr double STEP = 0.25;      // simulated seconds per scripted step
constexpr int MAX_STEPS = 1200;    // 300 simulated seconds: far beyond any short game

Json parse(const std::optional<std::string>& text) {
  return text ? Json::parse(*text, nullptr, false) : Json();
}

struct Phone {
  std::string name;
  std::string token;
  std::unique_ptr<WsClient> ws;  ///< none while dropped
  bool question_open = false;
  bool answered = false;
};

/// Read everything that has arrived; returns the types seen.
std::vector<Json> drain(WsClient& ws) {
  std::vector<Json> out;
  while (auto m = ws.read(0.0)) {
    Json j = Json::parse(*m, nullptr, false);
    if (j.is_object()) out.push_back(std::move(j));
  }
  return out;
}

void follow(Phone& p) {
  for (const Json& m : drain(*p.ws)) {
    const std::string type = m.value("type", "");
    if (type == "question") {
      p.question_open = true;
      p.answered = false;
    } else if (type == "locked") {
      p.answered = true;
    } else if (type == "reveal" || type == "wait" || type == "game_over") {
      p.question_open = false;
    } else if (type == "joined") {
      p.token = m.value("token", p.token);
    }
  }
}

TEST(Chaos, TwentyGamesWithPhonesDroppingAndRejoiningAllEndCleanly) {
  ServerFixture server;
  WsClient host(server.port(), "/ws/host");
  ASSERT_TRUE(host.send_text(R"({"type":"hello"})"));
  const Json welcome = parse(host.read_type("welcome", WAIT));
  ASSERT_TRUE(welcome.is_object());
  const std::string code = welcome.value("code", "");

  Json settings = {{"num_questions", 3}, {"question_time", 5}, {"reveal_time", 2},
                   {"intro_titles", false}, {"hold_for_drops", "short"}, {"season_enabled", true}};
  for (const char* k : {"bonus_wager", "bonus_number", "bonus_reveal", "bonus_binary", "bonus_oddone",
                        "bonus_wipeout", "bonus_guesswho", "bonus_lie", "bonus_draw", "bonus_race",
                        "bonus_potato", "bonus_music", "bonus_fillin"})
    settings[k] = false;
  ASSERT_TRUE(host.send_text(Json{{"type", "settings"}, {"settings", settings}}.dump()));
  server.advance(1.0);  // the lobby push is coalesced on the game clock
  ASSERT_TRUE(parse(host.read_type("lobby", WAIT)).is_object());

  std::vector<Phone> phones(6);
  for (std::size_t i = 0; i < phones.size(); ++i) {
    Phone& p = phones[i];
    p.name = "Phone" + std::to_string(i + 1);
    p.ws = std::make_unique<WsClient>(server.port(), "/ws/play");
    ASSERT_TRUE(p.ws->send_text(Json{{"type", "join"}, {"code", code}, {"name", p.name}, {"age", 30}}.dump()));
    const Json joined = parse(p.ws->read_type("joined", WAIT));
    ASSERT_TRUE(joined.is_object());
    p.token = joined.value("token", "");
  }

  int drops = 0, rejoins = 0, answers = 0;
  for (int game = 0; game < GAMES; ++game) {
    SCOPED_TRACE("game " + std::to_string(game + 1));
    std::mt19937 dice(1000u + static_cast<unsigned>(game));
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(dice) < p; };
    drain(host);
    ASSERT_TRUE(host.send_text(R"({"type":"start"})"));

    bool over = false;
    int questions = 0;
    for (int step = 0; step < MAX_STEPS && !over; ++step) {
      int connected = 0;
      for (auto& p : phones) connected += p.ws ? 1 : 0;
      for (auto& p : phones) {
        if (p.ws) {
          follow(p);
          if (connected > 1 && chance(0.04)) {  // the last phone in the room stays
            p.ws.reset();
            p.question_open = false;
            --connected;
            ++drops;
            continue;
          }
          if (p.question_open && !p.answered && chance(0.3)) {
            const int choice = std::uniform_int_distribution<int>(0, 3)(dice);
            p.ws->send_text(Json{{"type", "answer"}, {"choice", choice}}.dump());
            p.answered = true;
            ++answers;
          }
        } else if (chance(0.15)) {
          p.ws = std::make_unique<WsClient>(server.port(), "/ws/play");
          p.ws->send_text(Json{{"type", "rejoin"}, {"code", code}, {"token", p.token}}.dump());
          ++connected;
          ++rejoins;
        }
      }
      if (chance(0.03)) host.send_text(R"({"type":"next"})");
      if (chance(0.02)) host.send_text(R"({"type":"extend_reveal","ms":3000})");
      // Give the server a moment to read what the phones said before time moves.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      server.advance(STEP);
      for (const Json& m : drain(host)) {
        const std::string type = m.value("type", "");
        if (type == "question") ++questions;
        if (type == "game_over") over = true;
      }
    }
    ASSERT_TRUE(over) << "the game reached its podium";
    EXPECT_EQ(questions, 3) << "every question of the game was shown";

    server.on_loop([&] {
      RoomPtr room = ROOMS().find(code);
      ASSERT_TRUE(room);
      EXPECT_EQ(room->state, "over");
      for (const runtime::Task* t : {&room->timer_task, &room->reveal_task, &room->hold_task, &room->start_task,
                                     &room->potato_fuse_task, &room->potato_hold_task, &room->potato_watch_task})
        EXPECT_FALSE(runtime::_pending_here(*t)) << "a game task is still running";
      EXPECT_EQ(room->waiters, 0);
      EXPECT_FALSE(room->_advancing);
      for (const auto& p : room->players) {
        long long sum = 0;
        for (const auto& [source, points] : p->ledger) sum += points;
        EXPECT_EQ(sum, p->score) << p->name;
        EXPECT_GE(p->score, 0) << p->name;
      }
    });
  }
  // The script really did what it is for.
  EXPECT_GT(drops, GAMES);
  EXPECT_GT(rejoins, GAMES);
  EXPECT_GT(answers, GAMES * 6);
  std::cout << "chaos: " << drops << " drops, " << rejoins << " rejoins, " << answers << " answers\n";
}

}  // namespace
}  // namespace ploverly
