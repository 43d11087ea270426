// Twenty short games over real sockets with six phones that drop and come
// back at random moments (fixed seeds): every game must reach its podium,
// leave no game task running, and keep every score equal to its ledger.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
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
using testkit::ServerFixture;
using testkit::WsClient;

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
  Json prompt;  ///< a bonus round's prompt this phone has not acted on yet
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
    } else if (type == "wager_bet" || type == "lie_prompt" || type == "lie_pick" || type == "binary_prompt" ||
               type == "oddone_prompt" || type == "race_bet" || type == "guesswho_prompt" ||
               (type == "potato" && m.value("mine", false))) {
      p.prompt = m;
    }
  }
}

/// What a phone sends for a bonus round's prompt: now and then something
/// the server must refuse.
Json bonus_move(const Json& prompt, std::mt19937& dice) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(dice); };
  const std::string type = prompt.value("type", "");
  if (type == "wager_bet") {
    static const int AMOUNTS[] = {100, 300, 500, 200};
    return Json{{"type", "wager_stake"}, {"amount", AMOUNTS[pick(4)]}};
  }
  if (type == "binary_prompt") return Json{{"type", "binary_pick"}, {"choice", pick(3)}};  // 2 is refused
  if (type == "oddone_prompt") return Json{{"type", "oddone_pick"}, {"choice", pick(5)}};  // 4 is refused
  if (type == "potato") return Json{{"type", "potato_pass"}};
  if (type == "guesswho_prompt") return Json{{"type", "guesswho_pick"}, {"choice", pick(5)}};  // 4 is refused
  if (type == "race_bet") {
    static const int STAKES[] = {100, 300, 500, 250};
    return Json{{"type", "race_bet"}, {"horse", pick(8) - 1}, {"stake", STAKES[pick(4)]}};  // -1 sits out, 6 is refused
  }
  if (type == "lie_prompt") {
    static const char* const LIES[] = {"a wobble", "", "  a blush  ", "<b>bold</b>"};
    return Json{{"type", "lie_submit"}, {"text", LIES[pick(4)]}};
  }
  const Json& options = prompt["options"];
  if (!options.is_array() || options.empty() || pick(5) == 0) return Json{{"type", "lie_pick"}, {"sid", "nobody"}};
  return Json{{"type", "lie_pick"}, {"sid", options[static_cast<std::size_t>(pick(static_cast<int>(options.size())))]["sid"]}};
}

/// `games` short games of three questions with the named bonus rounds
/// switched on (each once) and every other one off.
void play_chaos(int games, const std::vector<std::string>& bonus_on, Json extra_settings = Json::object()) {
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
  for (const auto& name : bonus_on) settings["bonus_" + name] = true;
  for (auto& [k, v] : extra_settings.items()) settings[k] = v;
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
  std::map<std::string, int> rounds_played;  // by the rules card each round opens with
  for (int game = 0; game < games; ++game) {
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
            p.prompt = nullptr;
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
          if (p.prompt.is_object() && chance(0.3)) {
            p.ws->send_text(bonus_move(p.prompt, dice).dump());
            p.prompt = nullptr;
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
        if (type == "question" && !m.value("wager", false)) ++questions;
        if (type == "game_over") over = true;
        if (type == "round_rules") {
          // The two-option rounds' cards are named by their flavour.
          const std::string round = m.value("round", "");
          ++rounds_played[round == "hilo" || round == "beforeafter" || round == "realfake" ? "binary" : round];
        }
      }
    }
    ASSERT_TRUE(over) << "the game reached its podium";
    EXPECT_EQ(questions, 3) << "every question of the game was shown";

    server.on_loop([&] {
      RoomPtr room = ROOMS().find(code);
      ASSERT_TRUE(room);
      EXPECT_EQ(room->state, "over");
      for (const runtime::Task* t : {&room->game->timer_task, &room->game->reveal_task, &room->game->hold_task, &room->start_task,
                                     &room->game->potato.fuse_task, &room->game->potato.hold_task, &room->game->potato.watch_task,
                                     &room->game->guesswho.task})
        EXPECT_FALSE(runtime::_pending_here(*t)) << "a game task is still running";
      EXPECT_EQ(room->game->waiters, 0);
      EXPECT_FALSE(room->game->_advancing);
      for (const auto& p : room->players) {
        long long sum = 0;
        for (const auto& [source, points] : p->ledger) sum += points;
        EXPECT_EQ(sum, p->score) << p->name;
        EXPECT_GE(p->score, 0) << p->name;
      }
    });
  }
  // The script really did what it is for.
  EXPECT_GT(drops, games);
  EXPECT_GT(rejoins, games);
  EXPECT_GT(answers, games * 6);
  for (const auto& name : bonus_on) EXPECT_GT(rounds_played[name], games / 2) << name << " was played";
  std::cout << "chaos: " << drops << " drops, " << rejoins << " rejoins, " << answers << " answers\n";
}

TEST(Chaos, TwentyGamesWithPhonesDroppingAndRejoiningAllEndCleanly) { play_chaos(GAMES, {}); }

TEST(Chaos, GamesWithAWagerAndALieDetectorAllEndCleanly) {
  play_chaos(8, {"wager", "lie"}, Json{{"wager_bet_secs", 6}, {"lie_write_secs", 12}, {"lie_pick_secs", 8}});
}

TEST(Chaos, GamesWithTwoOptionRoundsAHotPotatoAndAHorseRaceAllEndCleanly) {
  play_chaos(8, {"binary", "potato", "race"}, Json{{"count_binary", 2}, {"binary_secs", 6}, {"race_bet_secs", 8}});
}

TEST(Chaos, GamesWithOddOneOutSetsAllEndCleanly) {
  play_chaos(8, {"oddone"}, Json{{"count_oddone", 2}, {"oddone_secs", 6}});
}

TEST(Chaos, GamesWithGuessWhoAllEndCleanly) {
  play_chaos(8, {"guesswho"}, Json{{"count_guesswho", 2}, {"guesswho_clue_secs", 3}});
}

}  // namespace
}  // namespace ploverly
