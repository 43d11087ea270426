// The cases every round must pass, whatever it is: a restart while its card
// is up, a phone and the big screen coming back in each of its phases and on
// its result, a kick of the last player it waits for, a pause carried into
// it, and rooms of one and of forty. A round joins by adding its entry to
// kRounds below.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/core/rooms.h"
#include "server/game/sequence.h"
#include "server/rounds/kit.h"
#include "server/rounds/potato.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

/// One phase of a round as the cases drive it.
struct PhaseCase {
  // The room's state while the phase is open. It can differ from the message name, as with
  // `number_guess` and `number_prompt`, so the table keeps both.
  const char* state;
  const char* message;  ///< what a phone is sent while it is open
  /// A phone's move in it (none: nobody moves, the phase runs its course).
  std::function<Json(const FakeConnection& phone, std::size_t who)> move;
  /// Seconds the phones wait before moving (a round that refuses moves at once).
  double lead = 0.0;
};

// One round's entry: how to stock it, its phases in playing order and where it ends. The cases
// loop over these entries, so a new one is run through each case.
struct RoundCase {
  const char* key;
  // The forty-or-one case skips sizes below this. The pause case opens three players without
  // looking at it, so an entry that needs more would not fit there.
  int min_players;
  // Fills the round's queue or sets its `left` count, on a game whose plan already names the
  // round.
  std::function<void(Game&)> content;
  std::vector<PhaseCase> phases;
  const char* result;  ///< the result state (and message) after the last phase
};

Json fib_item() {
  return Json{{"text", "A group of flamingos is a ___."}, {"answer", "flamboyance"}, {"decoys", Json::array()}};
}

/// A Slow Reveal item with a small real picture (16 × 16 pixels).
Json reveal_item() {
  return Json{{"image",
               "data:image/png;base64,"
               "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAABlklEQVR4nBXRURVEIQhFUSMYgQhGMAIRiGCEE8EIRiACEYhABCLMG7/ZrMt1jMEcyGAN9kAHNjgDBnfwBj6IQQ5q0IMxJnMikzXZE53Y5EyY3Mmb+CQmOalJzw8IUxBhCVtQwYQjIFzhCS6EkEIJLR9YzIUs1mIvdGGLs2BxF2/hi1jkoha9PrCZG9mszd7oxjZnw+Zu3sY3sclNbXp/QJmKKEvZiiqmHAXlKk9xJZRUSmn9gDENMZaxDTXMOAbGNZ7hRhhplNH2gcM8yGEd9kEPdjgHDvfwDn6IQx7q0OcD/wK/Sr4jv9hfkG/1N/x/Fx44BCQU9Pc94zIvclmXfdGLXc79j9/Lu/glLnmpS98PPOZDHuuxH/qwx3n/5ffxHv6IRz7q0e8DznTEWc521DHn+D/KdZ7jTjjplNP+gWAGEqxgBxpYcOIf/AYv8CCCDCro+EAyE0lWshNNLDn5P/MmL/Ekkkwq6fxAMQspVrELLaw49S/lFq/wIoosquj6QDMbaVazG22sOf2v8Dav8SaabKrp5geIAnAQEbP2+wAAAABJRU5ErkJggg=="},
              {"options", {"Owl", "Cat", "Moon"}},
              {"answer", 1},
              {"text", "Who or what is this?"}};
}

const std::vector<RoundCase>& rounds() {
  static const std::vector<RoundCase> kRounds = {
      {"wager", 1,
       [](Game& g) { g.wager.queue = Json::array({make_question("Bet on me", {"a", "b", "c", "d"}, 1)}); },
       {{"wager_bet", "wager_bet", [](const FakeConnection&, std::size_t) { return Json{{"type", "wager_stake"}, {"amount", 300}}; }},
        {"question", "question", [](const FakeConnection&, std::size_t) { return Json{{"type", "answer"}, {"choice", 1}}; }}},
       "reveal"},
      {"binary", 1,
       [](Game& g) {
         g.binary.queue = Json::array({Json{{"kind", "hilo"}, {"text", "Which?"}, {"a", "A"}, {"b", "B"}, {"answer", 1}}});
       },
       {{"binary", "binary_prompt", [](const FakeConnection&, std::size_t) { return Json{{"type", "binary_pick"}, {"choice", 1}}; }}},
       "binary_result"},
      {"number", 1,
       [](Game& g) { g.number.queue = Json::array({Json{{"text", "How many keys on a piano?"}, {"answer", 88}}}); },
       {{"number_guess", "number_prompt",
         [](const FakeConnection&, std::size_t who) {
           // The guesses differ by player: phone 0 says 80, phone 8 hits 88 and phone 39 says 119.
           return Json{{"type", "number_guess"}, {"value", 80 + static_cast<int>(who)}};
         }}},
       "number_result"},
      {"oddone", 1,
       [](Game& g) {
         g.oddone.queue = Json::array({Json{{"text", "Which?"}, {"options", {"Cat", "Dog", "Cow", "Car"}}, {"answer", 3}}});
       },
       {{"oddone", "oddone_prompt", [](const FakeConnection&, std::size_t) { return Json{{"type", "oddone_pick"}, {"choice", 3}}; }}},
       "oddone_result"},
      {"lie", 2, [](Game& g) { g.lie.queue = Json::array({fib_item()}); },
       {{"lie_write", "lie_prompt",
         [](const FakeConnection&, std::size_t who) {
           // The number makes each player's lie different, so no two players submit the same text.
           return Json{{"type", "lie_submit"}, {"text", "fib number " + std::to_string(who)}};
         }},
        {"lie_pick", "lie_pick",
         [](const FakeConnection& phone, std::size_t) {
           // The server makes up the list of options, so the sid has to be read from what this
           // phone was sent.
           return Json{{"type", "lie_pick"}, {"sid", phone.last("lie_pick")["options"][0]["sid"]}};
         }}},
       "lie_result"},
      {"race", 1, [](Game& g) { g.race.left = 1; },
       {{"race_bet", "race_bet",
         [](const FakeConnection&, std::size_t) { return Json{{"type", "race_bet"}, {"horse", 0}, {"stake", 100}}; }},
        {"race_run", "race_run", nullptr}},
       "race_result"},
      {"potato", 3, [](Game& g) { g.potato.left = 1; }, {{"potato", "potato", nullptr}}, "potato_result"},
      {"wipeout", 1,
       [](Game& g) {
         // Both rungs have answer 2 and the phones pick 2, so the first rung is answered rightly
         // and the second can be played. That is why the phases below name the same two states
         // twice.
         Json rungs = Json::array();
         for (int i = 0; i < 2; ++i)
           rungs.push_back(Json{{"text", "Rung " + std::to_string(i)}, {"options", {"a", "b", "c", "d"}}, {"answer", 2}});
         g.wipeout.queue = Json::array({Json{{"pack", "testpack"}, {"rungs", rungs}}});
       },
       {{"wipeout", "wipeout_prompt",
         [](const FakeConnection&, std::size_t) { return Json{{"type", "wipeout_pick"}, {"choice", 2}}; }},
        {"wipeout_rung", "wipeout_rung_result", nullptr},
        {"wipeout", "wipeout_prompt",
         [](const FakeConnection&, std::size_t) { return Json{{"type", "wipeout_pick"}, {"choice", 2}}; }},
        {"wipeout_rung", "wipeout_rung_result", nullptr}},
       "wipeout_result"},
      {"reveal", 1, [](Game& g) { g.reveal_round.queue = Json::array({reveal_item()}); },
       {{"reveal_guess", "reveal_prompt",
         [](const FakeConnection&, std::size_t) { return Json{{"type", "reveal_answer"}, {"choice", 1}}; }, 4.0}},
       "reveal_result"},
      {"guesswho", 1,
       [](Game& g) {
         // The remainder in the move below keeps the picks inside the four options even with forty
         // players, and spreads them over right and wrong answers.
         g.guesswho.queue = Json::array({Json{{"clues", {"hard", "easier", "easy"}},
                                              {"options", {"A", "B", "C", "D"}},
                                              {"answer", 2}}});
       },
       {{"guesswho", "guesswho_prompt",
         [](const FakeConnection&, std::size_t who) { return Json{{"type", "guesswho_pick"}, {"choice", who % 4}}; }}},
       "guesswho_result"},
  };
  return kRounds;
}

class RoundCases : public TriviaGame {
 protected:
  /// A plan of the round then one question, up to the round's card.
  void start_round(const RoundCase& c, int players, Json settings = Json::object()) {
    // Lets a case call this in a loop, with index 0 meaning the new game's first phone. The next
    // line needs `this->` because the `players` parameter hides the member.
    phones.clear();
    this->players.clear();
    std::vector<std::string> names;
    for (int i = 0; i < players; ++i) names.push_back("P" + std::to_string(i));
    settings["away_policy"] = "excused";
    open(names, settings);
    // Order, plan and content go in after the room is opened, which creates the game, and before
    // the walker is spawned, which reads them. Settling does not move the clock on, so the card is
    // still up on return.
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"bonus", c.key}, PlanStep{"trivia", 0}};
    c.content(*room->game);
    room->game->step = -1;
    room->state = "reveal";
    room->game->spawn(next_question(room), "first step");
    sim.settle();
  }
  void past_card() { sim.advance(INTRO_SECS + 0.1); }
  /// Every phone moves in the open phase, but the last `skip`.
  void move_all(const PhaseCase& ph, std::size_t skip = 0) {
    // Slow Reveal refuses guesses during the first 12 % of its 25 seconds, which is 3 s, so its
    // entry waits 4 s here.
    if (ph.lead > 0) sim.advance(ph.lead);
    // Adding `skip` to the index instead of taking it from the size keeps the unsigned arithmetic
    // from wrapping when there are fewer phones than `skip`. Four phones with a skip of 1 move
    // phones 0, 1 and 2.
    for (std::size_t i = 0; i + skip < phones.size(); ++i) say(phones[i], ph.move(*phones[i], i));
  }
  /// Play the phase out: moves where it takes them, else its clock.
  void finish(const PhaseCase& ph) {
    if (ph.move) move_all(ph);
    // Steps of half a second stop as soon as the state changes, so the next phase has lost half a
    // second at most. A phase the moves have closed costs no time here, and the limit of 300
    // steps, 150 s, ends the wait for one that never closes.
    for (int i = 0; i < 300 && room->state == ph.state; ++i) sim.advance(0.5);
  }
  /// Up to phase `k` of the round, with its card behind.
  void reach(const RoundCase& c, std::size_t k) {
    past_card();
    for (std::size_t i = 0; i < k; ++i) finish(c.phases[i]);
    // A failed ASSERT leaves this helper but not the test that called it, so the callers check the
    // state again.
    ASSERT_EQ(room->state, c.phases[k].state) << c.key;
  }
  std::string token_of(std::size_t who) { return phones[who]->last("joined")["token"]; }
  FakePtr phone_back(std::size_t who) {
    // The token is read before the old connection is replaced, and settling lets the server notice
    // the drop before the rejoin arrives. The new connection starts with an empty record, so what
    // it holds is the catch-up alone. Storing it in `phones` sends later moves through it.
    const std::string token = token_of(who);
    phones[who]->drop();
    sim.settle();
    auto back = open_phone();
    say(back, Json{{"type", "rejoin"}, {"code", room->code}, {"token", token}});
    phones[who] = back;
    return back;
  }
  // Does the same for the big screen, with the room's own token. `host` is replaced, so messages
  // sent before the drop no longer count.
  FakePtr host_back() {
    host->drop();
    sim.settle();
    host = open_host(Json{{"type", "host_resume"}, {"code", room->code}, {"token", room->host_token}});
    return host;
  }
};

TEST_F(RoundCases, ARestartDuringTheCardEndsTheGameAndRecordsNothing) {
  for (const auto& c : rounds()) {
    start_round(c, std::max(3, c.min_players));
    ASSERT_TRUE(host->last("round_rules").is_object()) << c.key;
    // Keeps the old game alive after the room has let go of it, so its flags and tasks can be
    // checked below.
    const GamePtr old = room->game;
    host_says(Json{{"type", "restart"}});
    // Far longer than the card lasts, so a timer that outlived the restart would have opened the
    // first phase by now.
    sim.advance(120.0);
    EXPECT_EQ(room->state, "lobby") << c.key;
    EXPECT_EQ(host->count(c.phases[0].message), 0u) << c.key;
    EXPECT_EQ(phones[0]->count(c.phases[0].message), 0u) << c.key << ": no phase after the card";
    EXPECT_EQ(host->count("game_over"), 0u) << c.key;
    EXPECT_EQ(room->games_played, 0) << c.key << ": no phantom game in the room totals";
    EXPECT_TRUE(old->dropped) << c.key;
    EXPECT_EQ(old->live_tasks(), 0u) << c.key << ": nothing of the old game still runs";
  }
}

TEST_F(RoundCases, APhoneComingBackIsSentTheOpenPhaseWithItsOwnMove) {
  for (const auto& c : rounds()) {
    for (std::size_t k = 0; k < c.phases.size(); ++k) {
      const PhaseCase& ph = c.phases[k];
      start_round(c, std::max(3, c.min_players));
      reach(c, k);
      if (ph.lead > 0) sim.advance(ph.lead);
      // One of three players moves, so the phase stays open and the phone returns to it, not to
      // the result.
      if (ph.move) say(phones[0], ph.move(*phones[0], 0));
      ASSERT_EQ(room->state, ph.state) << c.key << "/" << ph.state;
      // A second on the clock makes the time left smaller than the whole phase, so a catch-up that
      // sent the full time again would show.
      sim.advance(1.0);
      auto back = phone_back(0);
      const Json m = back->last(ph.message);
      ASSERT_TRUE(m.is_object()) << c.key << "/" << ph.state << ": sent the phase, not a wait";
      EXPECT_EQ(back->count("wait"), 0u) << c.key << "/" << ph.state;
      if (m.contains("time")) {
        EXPECT_GE(m["time"].get<double>(), 1.0) << c.key << "/" << ph.state;
        EXPECT_LT(m["time"].get<double>(), 60.0) << c.key << "/" << ph.state;
      }
      if (m.contains("time") && ph.state != "question") {
        // A round's screens read the seconds left as `secs`, with `time` the whole phase.
        ASSERT_TRUE(m.contains("secs")) << c.key << "/" << ph.state;
        EXPECT_LT(m["secs"].get<double>(), m["time"].get<double>()) << c.key << "/" << ph.state;
      }
      // What this phone did before it went is in `move`, as the screens read it.
      if (ph.move && ph.state != "question") EXPECT_TRUE(m.contains("move")) << c.key << "/" << ph.state << ": " << m.dump();
    }
  }
}

TEST_F(RoundCases, APhoneComingBackOnTheResultSeesItsOwnResult) {
  for (const auto& c : rounds()) {
    start_round(c, std::max(3, c.min_players), Json{{"auto_advance", false}});
    past_card();
    for (const auto& ph : c.phases) finish(ph);
    ASSERT_EQ(room->state, c.result) << c.key;
    // Taken before the phone goes, because `phone_back` replaces `phones[1]` and the new
    // connection has no record of it.
    const Json live = phones[1]->last(c.result);
    auto back = phone_back(1);
    if (c.result == std::string("reveal")) {
      // A question's reveal (the wager's result) keeps the quiz's catch-up:
      // the phone waits for the next question.
      EXPECT_TRUE(back->last("wait").is_object()) << c.key;
      continue;
    }
    const Json again = back->last(c.result);
    ASSERT_TRUE(again.is_object()) << c.key;
    // A missing `gained` reads as null on both sides, so a result without one still compares
    // equal.
    EXPECT_EQ(again.value("gained", Json()), live.value("gained", Json())) << c.key;
  }
}

TEST_F(RoundCases, TheBigScreenComingBackFindsEveryPhaseAndItsResultWithNext) {
  for (const auto& c : rounds()) {
    start_round(c, std::max(3, c.min_players), Json{{"auto_advance", false}});
    past_card();
    for (const auto& ph : c.phases) {
      ASSERT_EQ(room->state, ph.state) << c.key;
      // The big screen is replaced in each phase of the same game, so the round also has to play
      // on correctly after several returns.
      auto again = host_back();
      // The host's own message for the phase: the phone's type for most.
      const std::string want = ph.state == std::string("lie_write") ? "lie_prompt" : ph.message;
      EXPECT_TRUE(again->last(want).is_object()) << c.key << "/" << ph.state;
      EXPECT_EQ(again->last("host_resumed")["state"], ph.state) << c.key;
      // A big screen that drops pauses a question; its host resumes it.
      if (room->game->paused) say(again, Json{{"type", "resume"}});
      finish(ph);
    }
    ASSERT_EQ(room->state, c.result) << c.key;
    auto again = host_back();
    if (c.result != std::string("reveal"))
      EXPECT_TRUE(again->last(c.result).is_object()) << c.key << ": the result again";
    EXPECT_EQ(again->last("host_resumed")["state"], c.result) << c.key;
    // Auto-advance is off: the host's Next is all that moves the game on.
    for (int i = 0; i < 40 && room->state == c.result; ++i) {
      // Next is sent again every half second while the result lasts, for up to 20 s.
      say(again, Json{{"type", "next"}});
      sim.advance(0.5);
    }
    EXPECT_EQ(room->state, "question") << c.key << ": Next from the big screen that came back";
  }
}

TEST_F(RoundCases, KickingTheLastPlayerNotToMoveClosesThePhase) {
  for (const auto& c : rounds()) {
    for (std::size_t k = 0; k < c.phases.size(); ++k) {
      const PhaseCase& ph = c.phases[k];
      // A phase without moves runs on its clock and waits for nobody, so a kick has nothing to
      // close.
      if (!ph.move) continue;
      start_round(c, 4);
      reach(c, k);
      // Phones 0 to 2 move and phone 3 does not. The same index is last in `players`, so the kick
      // below removes the one still awaited.
      move_all(ph, 1);
      ASSERT_EQ(room->state, ph.state) << c.key << "/" << ph.state << ": one still to move";
      host_says(Json{{"type", "kick"}, {"pid", players.back()->pid}});
      // No time is advanced after the last move, so the clock cannot be what closed the phase.
      EXPECT_NE(room->state, ph.state) << c.key << "/" << ph.state << ": closed without its clock";
    }
  }
}

TEST_F(RoundCases, OneAndFortyPlayersPlayEveryPhaseToTheNextStep) {
  for (const auto& c : rounds()) {
    for (int n : {1, 40}) {
      // Leaves the lie and the potato out of the one-player run, as they need two and three
      // players.
      if (n < c.min_players) continue;
      start_round(c, n);
      past_card();
      for (const auto& ph : c.phases) {
        ASSERT_EQ(room->state, ph.state) << c.key << " with " << n;
        if (ph.move) {
          move_all(ph);
          EXPECT_NE(room->state, ph.state) << c.key << "/" << ph.state << " with " << n << ": everyone moved";
        }
        // The moves go out a second time here, to a phase that is already closed, and must change
        // nothing. For Slow Reveal the lead passes again too, and those 4 seconds have to fit
        // within the result's hold.
        finish(ph);
      }
      EXPECT_EQ(room->state, c.result) << c.key << " with " << n;
      for (int i = 0; i < 60 && room->state == c.result; ++i) sim.advance(0.5);
      EXPECT_EQ(room->state, "question") << c.key << " with " << n;
      expect_ledgers_add_up();
    }
  }
}

TEST_F(RoundCases, NextFromAPausedRevealResumesEveryScreenIntoTheRound) {
  for (const auto& c : rounds()) {
    phones.clear();
    players.clear();
    open({"P0", "P1", "P2"}, Json{{"away_policy", "excused"}, {"auto_advance", false}});
    // The game is set up here and not by `start_round`, because the round has to follow a question
    // whose reveal can be paused.
    room->game->order = Json::array({make_question("Before", {"a", "b", "c", "d"}, 1),
                                     make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->plan = {PlanStep{"trivia", 0}, PlanStep{"bonus", c.key}, PlanStep{"trivia", 1}};
    c.content(*room->game);
    room->game->spawn(next_question(room), "first step");
    sim.settle();
    // With all three answers in, the question closes without its clock, so the pause below lands
    // on the reveal.
    for (std::size_t i = 0; i < phones.size(); ++i) answer(i, 1);
    ASSERT_EQ(room->state, "reveal") << c.key;
    host_says(Json{{"type", "pause"}});
    ASSERT_TRUE(room->game->paused);
    const auto resumed_before = phones[0]->count("resumed");
    host_says(Json{{"type", "next"}});
    EXPECT_FALSE(room->game->paused) << c.key;
    // Exactly one more message: none would leave the phone on its pause screen, and two would mean
    // the game was resumed twice.
    EXPECT_EQ(phones[0]->count("resumed"), resumed_before + 1) << c.key << ": every screen is told";
    EXPECT_GE(host->count("resumed"), 1u) << c.key;
    past_card();
    // The card's clock has to run again after Next; with the pause still in force, the first phase
    // would not have opened.
    EXPECT_EQ(room->state, c.phases[0].state) << c.key;
  }
}

}  // namespace
}  // namespace ploverly::testkit
