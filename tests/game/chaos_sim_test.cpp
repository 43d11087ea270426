// A hundred seeded games in simulated time with every built round, while
// phones join late, drop, come back and are kicked, and the host pauses,
// resumes, reloads, presses Next and restarts at random moments. Every game
// must reach its podium or be cleanly restarted, nothing of a game may still
// run once it is over, and every score must equal the sum of its ledger.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "server/core/rooms.h"
#include "server/game/sequence.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

// Game g is played with seed 1000 + g, so the seeds run from 1000 to 1099 and a failure message's
// seed names the game to replay.
constexpr int GAMES = 100;
constexpr double STEP = 0.5;     // simulated seconds between two things happening
constexpr int MAX_STEPS = 1200;  // ten simulated minutes: far beyond one game

// An entry stays in the crowd for the whole game: a dropped phone needs its token to rejoin, and a
// kicked one is kept but never used again.
struct Phone {
  FakePtr ws;  ///< none while dropped
  std::string token;
  bool kicked = false;
};

// Each half-second step draws moves and disturbances from rng, sends them as ordinary phone or
// host messages, then advances the simulated clock. The checks wait until the game has ended,
// because tasks and scores are only final then.
class ChaosSim : public TriviaGame {
 protected:
  std::mt19937 rng;
  std::vector<Phone> crowd;
  // Holding the pointers keeps replaced games alive, so their tasks can still be counted at the
  // end.
  std::vector<GamePtr> games;  ///< every game the room has played, in order

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void start_game_with_every_round() {
    std::vector<Json> qs;
    for (int i = 0; i < 4; ++i) qs.push_back(make_question("Q" + std::to_string(i), {"a", "b", "c", "d"}, 1));
    Game& g = *room->game;
    g.order = Json(qs);
    // The trivia steps carry 0 to 3, one for each question in the order above. With guesswho
    // appended below, the plan has eleven steps, and each bonus round gets its material here
    // instead of from the packs.
    g.plan = {PlanStep{"trivia", 0}, PlanStep{"bonus", "wager"},  PlanStep{"trivia", 1}, PlanStep{"bonus", "binary"},
              PlanStep{"bonus", "lie"}, PlanStep{"trivia", 2},     PlanStep{"bonus", "race"}, PlanStep{"bonus", "potato"},
              PlanStep{"bonus", "wipeout"}, PlanStep{"trivia", 3}};
    g.wager.queue = Json::array({make_question("Bet", {"a", "b", "c", "d"}, 2)});
    g.binary.queue = Json::array({Json{{"kind", "hilo"}, {"text", "Up?"}, {"a", "A"}, {"b", "B"}, {"answer", 1}},
                                  Json{{"kind", "realfake"}, {"text", "Real?"}, {"a", "A"}, {"b", "B"}, {"answer", 0}}});
    g.lie.queue = Json::array({Json{{"text", "The capital is ___."}, {"answer", "Paris"}, {"decoys", {"Lyon"}}}});
    g.race.left = 1;
    g.potato.left = 1;
    Json rungs = Json::array();
    for (int i = 0; i < 3; ++i) rungs.push_back(Json{{"text", "R" + std::to_string(i)}, {"options", {"a", "b", "c", "d"}}, {"answer", 1}});
    g.wipeout.queue = Json::array({Json{{"rungs", rungs}}});
    g.plan.push_back(PlanStep{"bonus", "guesswho"});
    g.guesswho.queue = Json::array({Json{{"clues", {"Hard", "Easier", "Easy"}}, {"options", {"A", "B", "C", "D"}}, {"answer", 3}}});
    // Before the first plan entry, so that the first step played is entry 0.
    g.step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }

  /// What a connected phone does now, if anything.
  void move(std::size_t i) {
    Phone& ph = crowd[i];
    const std::string& s = room->state;
    // Stays null in a state that asks nothing of phones, and then nothing is sent.
    Json m;
    if (s == "question") m = Json{{"type", "answer"}, {"choice", pick(4)}};
    else if (s == "wager_bet") m = Json{{"type", "wager_stake"}, {"amount", std::vector<int>{100, 300, 500}[pick(3)]}};
    else if (s == "binary") m = Json{{"type", "binary_pick"}, {"choice", pick(2)}};
    else if (s == "lie_write") m = Json{{"type", "lie_submit"}, {"text", "fib " + std::to_string(pick(1000))}};
    else if (s == "lie_pick") {
      // The sids come from the offer this very socket received; a phone without one, such as one
      // that has just rejoined, may have nothing to pick and skips its turn.
      const Json offer = ph.ws->last("lie_pick");
      if (offer.is_object() && !offer["options"].empty())
        m = Json{{"type", "lie_pick"}, {"sid", offer["options"][static_cast<std::size_t>(pick(static_cast<int>(offer["options"].size())))]["sid"]}};
    } else if (s == "race_bet") m = Json{{"type", "race_bet"}, {"horse", pick(7) - 1}, {"stake", 100}};
    else if (s == "potato") m = Json{{"type", "potato_pass"}};
    else if (s == "wipeout" || s == "wipeout_rung")
      m = chance(0.15) || s == "wipeout_rung" ? Json{{"type", "wipeout_bank"}} : Json{{"type", "wipeout_pick"}, {"choice", pick(4)}};
    else if (s == "guesswho") m = Json{{"type", "guesswho_pick"}, {"choice", pick(5)}};  // 4 is refused
    if (m.is_object()) say(ph.ws, m);
  }

  void churn_phone() {
    const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(crowd.size())));
    Phone& ph = crowd[i];
    // Kicked phones can still be drawn, which simply makes this turn pass without a change.
    if (ph.kicked) return;
    if (!ph.ws) {
      auto back = open_phone();
      // The token from the first join identifies the player on a brand-new socket, so score and
      // seat can be tested across a drop.
      say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", ph.token}});
      ph.ws = back;
    } else if (chance(0.1)) {
      const Json joined = ph.ws->last("joined");
      host_says(Json{{"type", "kick"}, {"pid", joined["pid"]}});
      ph.kicked = true;
      ph.ws = nullptr;
    } else {
      ph.ws->drop();
      ph.ws = nullptr;
      sim.settle();
    }
  }

  void churn_host() {
    // Out of ten draws, 0 to 2 pause, 3 to 5 resume, 6 to 8 press Next and 9 reloads the host
    // page.
    const int what = pick(10);
    if (what < 3) host_says(Json{{"type", "pause"}});
    else if (what < 6) host_says(Json{{"type", "resume"}});
    else if (what < 9) host_says(Json{{"type", "next"}});
    else {
      host->drop();
      sim.settle();
      host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
      // Lifts any pause in force, so a reload does not leave the game standing still.
      host_says(Json{{"type", "resume"}});
    }
  }

  void note_game() {
    // Compares with the newest entry only, so calling this after every step records each game
    // once.
    if (games.empty() || games.back() != room->game) games.push_back(room->game);
  }

  /// One game; true when it reached the podium, false when it was restarted.
  bool play_one(unsigned seed) {
    rng.seed(seed);
    // The server draws from its own generator; both must be seeded for a seed to give the same
    // game again.
    runtime::seed_rng(seed);
    // One fixture object plays all the games, so the previous game's sockets and players must go
    // first.
    phones.clear();
    players.clear();
    crowd.clear();
    games.clear();
    open({"A", "B", "C", "D", "E", "F"}, Json{{"away_policy", chance(0.5) ? "par" : "excused"}});
    for (auto& ws : phones) crowd.push_back(Phone{ws, ws->last("joined")["token"]});
    start_game_with_every_round();
    note_game();
    bool restarted = false;
    for (int step = 0; step < MAX_STEPS && room->state != "over" && !restarted; ++step) {
      for (std::size_t i = 0; i < crowd.size(); ++i)
        if (crowd[i].ws && chance(0.3)) move(i);
      if (chance(0.08)) churn_phone();
      if (chance(0.04)) churn_host();
      if (chance(0.01)) {
        auto late = join(room, "L" + std::to_string(step));
        crowd.push_back(Phone{late, late->last("joined")["token"]});
      }
      // Rare per step but not per game: over 300 steps the chance of a restart is about 26
      // percent.
      if (chance(0.001)) {
        host_says(Json{{"type", "restart"}});
        restarted = true;
      }
      // A room left empty for long is halted by the heartbeat; bring one back.
      if (std::none_of(crowd.begin(), crowd.end(), [](const Phone& p) { return p.ws != nullptr; }))
        for (auto& p : crowd)
          if (!p.kicked) {
            // Only the first phone that was not kicked returns, which is enough to end the
            // emptiness; the others come back through churn.
            auto back = open_phone();
            say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", p.token}});
            p.ws = back;
            break;
          }
      sim.advance(STEP);
      // Comes after the clock has moved, so a game created by a restart in this step is recorded
      // before the loop ends.
      note_game();
    }
    sim.advance(30.0);  // let whatever was cancelled finish
    for (const auto& g : games)
      if (g != room->game) EXPECT_EQ(g->live_tasks(), 0u) << "seed " << seed << ": a task outlived its game";
    EXPECT_EQ(room->game->live_tasks(), 0u) << "seed " << seed << ": tasks left after the game";
    for (const auto& p : room->players) {
      long long sum = 0;
      for (const auto& [src, pts] : p->ledger) sum += pts;
      // Points added to a score without a ledger entry, or the reverse, show up here.
      EXPECT_EQ(sum, p->score) << "seed " << seed << ", " << p->name;
    }
    if (restarted) {
      EXPECT_EQ(room->state, "lobby") << "seed " << seed;
      EXPECT_EQ(host->count("game_over"), 0u) << "seed " << seed;
      return false;
    }
    // Also catches a game that used up all its steps, and the message names the state it hung in.
    EXPECT_EQ(room->state, "over") << "seed " << seed << ": stuck in " << room->state;
    return true;
  }
};

TEST_F(ChaosSim, AHundredSeededGamesEndOnThePodiumOrCleanlyRestarted) {
  int over = 0, restarted = 0;
  // The conditional chooses which counter to raise. A stuck game returns true and counts as over,
  // but has already failed its own check.
  for (int g = 0; g < GAMES; ++g) (play_one(1000u + static_cast<unsigned>(g)) ? over : restarted) += 1;
  EXPECT_EQ(over + restarted, GAMES);
  EXPECT_GT(over, GAMES / 2) << "most games reach their podium";
  std::cout << over << " games over, " << restarted << " restarted\n";
}

}  // namespace
}  // namespace ploverly::testkit
