/*
 * Runs start_game() and next_question() on simulated time and checks what the host and the phones
 * are sent. A start resets the players, plays the titles and the countdown, then hands over to the
 * step walker, which moves game->step along the plan and passes over steps that cannot be played
 * until it reaches a question, a round or the end of the game. The start tests go through real
 * planning, while the walker tests set the plan by hand with plan_of(). FakeRound swaps entries in
 * the shared table of round starters. Work is spawned first and checked after sim.settle() or
 * sim.advance() has let it run.
 */
#include "server/game/sequence.h"

#include <gmock/gmock.h>

#include <cmath>
#include <stdexcept>

#include "server/core/game_hooks.h"
#include "server/core/host_actions.h"
#include "server/core/presence.h"
#include "server/game/halt.h"
#include "server/game/catchup.h"
#include "server/game/install_hooks.h"
#include "server/game/ledger.h"
#include "server/game/timing.h"
#include "server/game/trivia.h"
#include "server/rounds/round_starters.h"
#include "server/runtime/sleep.h"
#include "tests/game/game_fixture.h"

namespace ploverly::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Stands in for a bonus round: counts its starts, can take a while (a rules
// card) and can decline; the real slot comes back afterwards.
class FakeRound {
 public:
  FakeRound(std::string name, bool accepts, double takes = 0.0) : name_(std::move(name)) {
    // The lambda holds this, so the object must stay where it is while its entry is in the table.
    // The captures live in the stored lambda and not in the coroutine, so the entry must also stay
    // until a start that is sleeping has finished.
    old_ = replace_round_starter(name_, [this, accepts, takes](const RoomPtr& room) -> runtime::awaitable<bool> {
      // Counted before the wait and the answer, so a start that declines is counted too.
      ++starts;
      if (takes > 0) co_await runtime::sleep(takes);
      // An accepted start leaves the round's own name as the room's state, which is how tests see
      // that the round is on.
      if (accepts) room->state = name_;
      co_return accepts;
    });
  }
  ~FakeRound() { replace_round_starter(name_, std::move(old_)); }
  int starts = 0;

 private:
  std::string name_;
  RoundStarter old_;
};

class Sequence : public GameTest {
 protected:
  // Step -1 stands before the plan, so the first advance lands on step 0. Five questions are laid
  // out, so trivia(0) to trivia(4) have one to serve.
  void plan_of(std::vector<PlanStep> steps) {
    room->game->plan = std::move(steps);
    room->game->step = -1;
    room->game->order = Json::array();
    for (int i = 0; i < 5; ++i)
      room->game->order.push_back(Json{{"id", "q" + std::to_string(i)}, {"pack", "p"}, {"category", "gen"},
                                 {"text", "Q"}, {"options", {"A", "B", "C", "D"}}, {"answer", 0}});
  }
  static PlanStep trivia(int i) { return {"trivia", i}; }
  static PlanStep bonus(const char* name) { return {"bonus", name}; }
  // Runs one advance up to its first timed wait. settle() runs what is ready without moving the
  // clock on, so a rules card or a timer needs sim.advance() afterwards.
  void advance_now() {
    room->game->spawn(next_question(room));
    sim.settle();
  }
  // The task is kept in room->start_task. On return the start has got as far as its first wait:
  // the titles, or the countdown when titles are off.
  void start() {
    room->start_task = runtime::spawn(start_game(room));
    sim.settle();
  }
  std::vector<std::string> host_types() {
    std::vector<std::string> out;
    for (const auto& m : host->sent) out.push_back(m.value("type", ""));
    return out;
  }
};

// ---- start ----

TEST_F(Sequence, StartRefusalsTellTheHostInPlainWords) {
  struct {
    const char* what;
    // Run after the case has its own new room. It looks up player(0) at that moment, so it changes
    // that room and not the one before.
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"nobody connected", [this] { player(0)->connected = false; }, "Need at least one player to start."},
      {"no content", [this] { trivia_only(); },
       "No content matches these settings — add questions or enable a round."},
      {"a malformed pack",
       [this] {
         // A question without a category: planning cannot place it.
         Json db = Json::object();
         db["p"] = Json{{"id", "p"}, {"name", "P"}, {"categories", Json::array()},
                        {"questions", {{{"text", "Q"}, {"options", {"A", "B"}}, {"answer", 0}, {"id", "p:0"}}}}};
         content::install_pack_db(db);
         trivia_only();
       },
       "Couldn't build a game from the installed packs — one looks malformed. Check it in the Packwright, then "
       "try again."},
  };
  for (const auto& c : cases) {
    // The pack table outlasts a single case, so it is emptied each time; a case that needs packs
    // installs its own in arrange.
    content::install_pack_db(Json::object());
    make_room_with(1);
    c.arrange();
    start();
    // Longer than the titles' 14-second limit, so a start that went ahead by mistake would have
    // shown its countdown by now.
    sim.advance(20);
    EXPECT_EQ(host->last("error")["message"], c.message) << c.what;
    EXPECT_EQ(host->count("countdown"), 0u) << c.what;
    EXPECT_EQ(room->state, "lobby") << c.what;
  }
}

TEST_F(Sequence, StartLogsThePicksAndPlaysTitlesThenCountdownThenTheFirstQuestion) {
  install_questions(6);
  make_room_with(2);
  trivia_only();
  room->settings["num_questions"] = 3;
  room->settings["title"] = "Quiz Night";
  player(0)->picked_packs = {"p"};
  start();
  EXPECT_THAT(log(), HasSubstr("room ABCD: START 2 players, 3 questions"));
  EXPECT_THAT(log(), HasSubstr("room ABCD: player picks   P0 [p], P1 []"));
  EXPECT_THAT(log(), HasSubstr("room ABCD: packs in play  p\n"));
  EXPECT_THAT(log(), HasSubstr("room ABCD: categories     all in those packs"));
  EXPECT_EQ(host->last("title_sequence"), (Json{{"type", "title_sequence"}, {"title", "Quiz Night"}}));
  EXPECT_EQ(room->state, "lobby") << "the state waits for the first step";
  // The event exists only while the start waits for the titles, so it must be there now and gone
  // after the host has reported.
  ASSERT_TRUE(room->titles_done);

  sim.advance(5);
  EXPECT_EQ(host->count("countdown"), 0u) << "the countdown waits for the titles";
  // The host page says the titles are over, through its own handler.
  const HostAction* titles = find_host_action("titles_done");
  ASSERT_NE(titles, nullptr);
  Json msg{{"type", "titles_done"}};
  Socket ws = host;
  runtime::spawn((*titles)(HostContext{room, ws, msg}));
  sim.settle();
  EXPECT_FALSE(room->titles_done) << "the event is gone once the titles are over";
  EXPECT_EQ(host->last("countdown"), (Json{{"type", "countdown"}, {"seconds", 3}}));
  EXPECT_EQ(phone_of(1).last("countdown"), (Json{{"type", "countdown"}, {"seconds", 3}}));

  // Stops 0.1 s short of the end of the countdown, then steps 0.1 s past it, so the question is
  // tied to that moment and not just to some time later.
  sim.advance(COUNTDOWN_SECONDS - 0.1);
  EXPECT_EQ(host->count("question"), 0u);
  sim.advance(0.2);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->step, 0);
  EXPECT_EQ(host->count("question"), 1u);
  // The titles were reported as finished, so the line logged on a time-out must be missing.
  EXPECT_THAT(log(), ::testing::Not(HasSubstr("never reported finishing")));
}

TEST_F(Sequence, TitlesThatNeverFinishGiveWayAfterFourteenSecondsAndOnlyOnTheFirstGame) {
  install_questions(6);
  make_room_with(1);
  trivia_only();
  start();
  ASSERT_EQ(host->count("title_sequence"), 1u);
  EXPECT_EQ(host->last("title_sequence")["title"], "Ploverly");
  // The same two-sided check as for the countdown: nothing 0.1 s before the limit, the countdown
  // 0.1 s after it.
  sim.advance(TITLE_MAX_SECONDS - 0.1);
  EXPECT_EQ(host->count("countdown"), 0u);
  sim.advance(0.2);
  EXPECT_EQ(host->count("countdown"), 1u);
  EXPECT_THAT(log(), HasSubstr("room ABCD: opening titles never reported finishing — carrying on"));
  EXPECT_FALSE(room->titles_done);
  sim.advance(COUNTDOWN_SECONDS + 0.1);
  ASSERT_EQ(room->state, "question");

  // A second game in the same room: no titles, the countdown still runs.
  host->forget();
  // The recorded messages were just cleared, so the counts below belong to this second start
  // alone. gen goes up by one with each start, hence 2.
  start();
  EXPECT_EQ(room->gen, 2);
  EXPECT_EQ(host->count("title_sequence"), 0u);
  EXPECT_EQ(host->count("countdown"), 1u);
}

TEST_F(Sequence, AStartResetsEveryPlayerAndWarnsOfShortfalls) {
  install_questions(6);
  make_room_with(2);
  room->settings["intro_titles"] = false;
  // This player is given leftovers from an earlier game and is then disconnected, because a start
  // must reset those who are away as well. Player 0 stays connected so that the start is not
  // refused.
  PlayerPtr gone = player(1);
  award(*gone, 900, "trivia");
  gone->streak = 4;
  gone->faced = 5;
  gone->away_questions["3"] = "par";
  gone->joined_mid = 0;
  gone->joined_step = 0;
  gone->lifelines["5050"] = false;
  gone->connected = false;
  room->game->highlights.push_back(Json{{"type", "confident"}});
  room->game->race.winner = 2;
  start();
  EXPECT_EQ(gone->score, 0);
  EXPECT_TRUE(gone->ledger.empty());
  EXPECT_EQ(gone->streak, 0);
  EXPECT_EQ(gone->faced, 0);
  EXPECT_TRUE(gone->away_questions.empty());
  EXPECT_FALSE(gone->joined_mid) << "an earlier game's question number must not excuse this game's question";
  EXPECT_FALSE(gone->joined_step) << "nor an earlier game's step this game's step";
  EXPECT_EQ(gone->lifelines, (Json{{"5050", true}}));
  EXPECT_TRUE(room->game->highlights.empty());
  // -1 means that nobody has won the race.
  EXPECT_EQ(room->game->race.winner, -1);

  // No binary, odd-one-out, wipeout or guess-who items in the pack table.
  ASSERT_FALSE(room->game->plan_shortfalls.empty());
  // The expected text is joined from the plan's own list, so this test fixes the sentence around
  // the shortfalls but not their wording.
  std::string lines;
  for (const auto& s : room->game->plan_shortfalls) lines += (lines.empty() ? "" : "; ") + s;
  EXPECT_EQ(host->last("toast"), (Json{{"type", "toast"},
                                      {"level", "warn"},
                                      {"message", "Not enough content for every round — " + lines + "."}}));
  EXPECT_EQ(host->count("countdown"), 1u) << "a shortfall never stops the start";
}

TEST_F(Sequence, AHostThatReloadsDuringTheTitlesIsShownThemAgain) {
  install_questions(6);
  make_room_with(1);
  trivia_only();
  start();
  ASSERT_EQ(host->count("title_sequence"), 1u);
  sim.advance(3);
  runtime::spawn(resync_host(room));  // what a host taking the room back gets
  sim.settle();
  EXPECT_EQ(host->count("title_sequence"), 2u) << "the reloaded page plays the titles, and says when done";
  EXPECT_EQ(host->count("game_over"), 0u);
  // Set directly, as the page's report would do. settle() moves no time, so a countdown now can
  // only come from the event, with the clock still 3 s into the titles.
  room->titles_done->set();
  sim.settle();
  EXPECT_EQ(host->count("countdown"), 1u) << "carried on at once, not after the 14 s time-out";
}

TEST_F(Sequence, AHaltDuringTheCountdownStopsTheStart) {
  install_questions(6);
  make_room_with(1);
  trivia_only();
  room->settings["intro_titles"] = false;
  start();
  room->state = "question";  // as the game would be, so the halt takes it
  // Held separately because the room may point to another game after the halt. Neither the halted
  // game nor the room's present one may have taken a step.
  const GamePtr halted = room->game;
  halt_game(room, "empty");
  // Goes past the moment when the first question would have been served.
  sim.advance(COUNTDOWN_SECONDS + 1);
  EXPECT_EQ(room->state, "lobby");
  EXPECT_EQ(halted->step, -1) << "the halted game took no step";
  EXPECT_EQ(room->game->step, -1);
  EXPECT_EQ(host->count("question"), 0u);
}

TEST_F(Sequence, TheHostsStartTwiceInQuickSuccessionStartsOneGame) {
  // The start messages here travel through the host's socket instead of a direct call, so the
  // hooks that connect the game to the room have to be in place.
  install_game_hooks();
  install_questions(6);
  auto [ws, r] = new_room();
  room = r;
  trivia_only();
  room->settings["intro_titles"] = false;
  auto phone = join(room, "Ann");
  ws->push(Json{{"type", "start"}});
  // Both messages are queued before the simulation runs, so the second is handled while the first
  // start is still under way. gen staying at 1 shows that it began nothing.
  ws->push(Json{{"type", "start"}});
  sim.settle();
  EXPECT_EQ(ws->count("countdown"), 1u);
  EXPECT_EQ(room->gen, 1);
  sim.advance(COUNTDOWN_SECONDS + 0.1);
  EXPECT_EQ(ws->count("question"), 1u);
  EXPECT_EQ(phone->count("question"), 1u);
}

// ---- the step walker ----

TEST_F(Sequence, HotPotatoWithTwoPlayersIsSkippedWithoutACard) {
  // This round would accept, so a count of zero starts can only mean that the walker passed over
  // the step.
  FakeRound potato("potato", true);
  make_room_with(2);
  plan_of({bonus("potato"), trivia(0)});
  // left is spent when the round is started. Skipping for too few players leaves it at 1, while
  // the start with three players below brings it to 0.
  room->game->potato.left = 1;
  advance_now();
  EXPECT_EQ(potato.starts, 0);
  EXPECT_EQ(room->game->potato.left, 1);
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->step, 1);
  for (const auto& m : host->of_type("round_intro")) EXPECT_NE(m["title"], "Hot Potato");

  // With a third player the same step plays, after its flash.
  add_phone("P2");
  // Setting the plan again also puts the step back to -1, so the potato step is due once more.
  plan_of({bonus("potato"), trivia(0)});
  host->forget();
  advance_now();
  EXPECT_EQ(potato.starts, 1);
  EXPECT_EQ(room->game->potato.left, 0);
  EXPECT_EQ(room->state, "potato");
  EXPECT_EQ(host->last("round_intro"),
            (Json{{"type", "round_intro"}, {"emoji", "💣"}, {"title", "Hot Potato"}, {"sub", "Don't get caught!"},
                  {"ms", 1200}}));
}

TEST_F(Sequence, WhichBonusStepsArePlayed) {
  struct {
    const char* name;
    const char* what;
    std::function<void()> arrange;
    bool plays;
    // Checks what the walker took from the game, or left alone, when it played or skipped the
    // step.
    std::function<bool()> after;
  } cases[] = {
      {"wager", "wager takes its question", [this] { room->game->wager.queue = Json::array({Json{{"text", "W"}}}); }, true,
       [this] { return room->game->wager.q["text"] == "W" && room->game->wager.queue.empty(); }},
      {"wager", "wager with nothing queued", [] {}, false, [] { return true; }},
      {"music", "music with three tracks keeps its count",
       [this] {
         // Three tracks are one too few. The skipped step must not use up the count, so left stays
         // at 1.
         room->game->music.left = 1;
         room->music_tracks = {"a", "b", "c"};
       },
       false, [this] { return room->game->music.left == 1; }},
      {"music", "music with four tracks",
       [this] {
         // Four tracks are the fewest that let the round play, and starting it brings left from 1
         // to 0.
         room->game->music.left = 1;
         room->music_tracks = {"a", "b", "c", "d"};
       },
       true, [this] { return room->game->music.left == 0; }},
      {"fillin", "fill-in already done",
       [this] {
         // A prompt is still in the plan, so it is the done flag alone that makes the walker skip.
         room->game->fillin.plan = Json::array({"x"});
         room->game->fillin.done = true;
       },
       false, [] { return true; }},
      {"fillin", "fill-in with prompts left",
       [this] { room->game->fillin.plan = Json::array({"x"}); }, true,
       [this] { return room->game->fillin.plan.size() == 1u; }},
  };
  for (const auto& c : cases) {
    make_room_with(3);  // enough for any round
    c.arrange();
    const std::string name = c.name;
    // Made inside the loop so that its destructor puts the real starter back after each case; the
    // next case may replace the same name.
    FakeRound round(name, true);
    // The question behind the bonus step gives a skip somewhere to land, so a skipped round shows
    // as the state "question".
    plan_of({bonus(name.c_str()), trivia(0)});
    advance_now();
    EXPECT_EQ(round.starts, c.plays ? 1 : 0) << c.what;
    EXPECT_EQ(room->state, c.plays ? name : "question") << c.what;
    EXPECT_TRUE(c.after()) << c.what;
  }
}

TEST_F(Sequence, ARoundThatDeclinesAtItsStartLetsTheSameAdvanceMoveOn) {
  FakeRound potato("potato", false);
  make_room_with(3);
  // One advance has to go through all three steps: potato is asked and declines, lie is skipped,
  // and question 2 is served.
  plan_of({bonus("potato"), bonus("lie"), trivia(2)});
  room->game->potato.left = 1;
  advance_now();
  EXPECT_EQ(potato.starts, 1);
  // The count is spent although the round declined, unlike a step skipped before its start is
  // tried.
  EXPECT_EQ(room->game->potato.left, 0);
  EXPECT_EQ(room->game->step, 2) << "the lie slot is not built: skipped as well";
  EXPECT_EQ(room->state, "question");
  EXPECT_EQ(room->game->index, 2);
  // This flag keeps a second advance out while one is running, so it must be down again when the
  // walk ends.
  EXPECT_FALSE(room->game->_advancing);
}

TEST_F(Sequence, TheRevealTimerAndTheHostsNextAtOnceMoveOneStep) {
  install_game_hooks();
  make_room_with(1);
  const Json q = Json{{"text", "Q"}, {"options", {"a", "b", "c", "d"}}, {"answer", 1}};
  room->game->order = Json::array({q, q, q});
  plan_of({trivia(0), trivia(1), trivia(2)});
  room->state = "lobby";
  advance_now();
  PlayerPtr p = player(0);
  // The only player's answer ends the question at once, so the reveal follows without waiting for
  // the timer.
  runtime::spawn(record_answer(room, p, 1));
  sim.settle();
  ASSERT_EQ(room->state, "reveal");
  // Next goes in 0.01 s before the reveal wait ends and the clock then moves 0.02 s, so the two
  // advances fall almost together. If both counted, the step would be 2.
  sim.advance(reveal_secs(*room) - 0.01);
  // The host's Next, through its own handler, as the reveal wait runs out.
  const HostAction* next = find_host_action("next");
  ASSERT_NE(next, nullptr);
  Json msg{{"type", "next"}};
  Socket ws = host;
  runtime::spawn((*next)(HostContext{room, ws, msg}));
  sim.advance(0.02);
  EXPECT_EQ(room->game->step, 1) << "one step, not two";
  EXPECT_EQ(room->game->index, 1);
  EXPECT_EQ(host->count("question"), 2u);
  EXPECT_FALSE(room->game->_advancing);
  // A further second gives a late advance time to show itself; the step must still be 1.
  sim.advance(1.0);
  EXPECT_EQ(room->game->step, 1);
}

TEST_F(Sequence, ARoundStartedFromTheRevealWaitIsNotCancelledWithIt) {
  // A round that, like a question being served, cancels the reveal wait as
  // it starts and then shows its rules card.
  int started = 0;
  auto old = replace_round_starter("number", [&started](const RoomPtr& room) -> runtime::awaitable<bool> {
    // The reveal task is the one that called next_question(). If the round's start were still
    // running as part of it, this cancel would cut off the sleep below and started would stay at
    // 0.
    runtime::cancel_and_clear(room->game->reveal_task);
    co_await runtime::sleep(INTRO_SECS);
    room->state = "number_guess";
    ++started;
    co_return true;
  });
  make_room_with(1);
  plan_of({trivia(0), bonus("number"), trivia(1)});
  // Set up as though question 0 has just been played, so the next step is the number round at step
  // 1.
  room->game->step = 0;
  room->state = "reveal";
  room->game->number.queue = Json::array({Json{{"text", "N"}}});
  // The room is passed as a parameter because a capture would live in the temporary lambda, which
  // is gone by the time the sleep ends.
  room->game->reveal_task = runtime::spawn([](RoomPtr r) -> runtime::awaitable<void> {
    co_await runtime::sleep(2);  // the result screen's wait
    co_await next_question(r);
  }(room));
  sim.settle();
  // Two seconds of reveal wait, then the rules card, with 0.1 s to spare.
  sim.advance(2 + INTRO_SECS + 0.1);
  replace_round_starter("number", std::move(old));
  EXPECT_EQ(started, 1) << "the round's start ran to its end";
  EXPECT_EQ(room->state, "number_guess");
  EXPECT_EQ(room->game->step, 1);
  EXPECT_FALSE(room->game->_advancing);
}

TEST_F(Sequence, AnAdvanceThatFailsStillLetsTheNextOneThrough) {
  make_room_with(1);
  auto old = replace_round_starter("number", [](const RoomPtr&) -> runtime::awaitable<bool> {
    throw std::runtime_error("round broke");
    // Not reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself and not the awaited task.
    co_return true;
  });
  plan_of({bonus("number"), trivia(0)});
  room->game->number.queue = Json::array({Json{{"text", "N"}}});
  advance_now();
  replace_round_starter("number", std::move(old));
  // The flag must come down even when the walk ends in an exception; left up, it would turn away
  // the second advance below.
  EXPECT_FALSE(room->game->_advancing);
  advance_now();
  EXPECT_EQ(room->state, "question");
}

TEST_F(Sequence, APlanWhoseEveryStepIsSkippedEndsTheGameAtOnce) {
  make_room_with(1);
  // Potato lacks players and neither of the other two can be played, so the walk runs off the end
  // of the plan.
  plan_of({bonus("potato"), bonus("draw"), bonus("nonsense")});
  room->game->potato.left = 1;
  room->state = "question";
  // Held here so that the game can still be examined after game over has let it go.
  const GamePtr played = room->game;
  advance_now();
  EXPECT_EQ(room->state, "over");
  EXPECT_EQ(host->count("game_over"), 1u);
  // One past the last index: the plan has steps 0 to 2.
  EXPECT_EQ(played->step, 3);
  EXPECT_TRUE(played->dropped) << "game over lets the game go";
}

TEST_F(Sequence, NobodyConnectedWhenAStepIsDueHaltsInsteadOfAdvancing) {
  make_room_with(1);
  plan_of({trivia(0), trivia(1)});
  room->state = "reveal";
  player(0)->connected = false;
  advance_now();
  // The advance stops before it takes a step. What starts instead is the timer for an empty room,
  // held in empty_task.
  EXPECT_EQ(room->game->step, -1);
  EXPECT_TRUE(runtime::_pending_here(room->empty_task));
  EXPECT_THAT(log(), HasSubstr("everyone disconnected mid-game"));
}

TEST_F(Sequence, OnlyTheLastStepsResultSaysLast) {
  install_game_hooks();
  make_room_with(2);
  // With the timer off, the reveal stays up until advance_now() is called, so each pass of the
  // loop makes one move.
  room->settings["auto_advance"] = false;
  const Json q = Json{{"text", "Q"}, {"options", {"a", "b", "c", "d"}}, {"answer", 1}};
  struct {
    const char* what;
    std::vector<PlanStep> plan;
    std::vector<bool> last;  ///< the `last` flag of each reveal, in order
  } kCases[] = {
      {"three questions", {trivia(0), trivia(1), trivia(2)}, {false, false, true}},
      // A step at the end that is skipped still counts as a step to come.
      {"a skipped round after the last question", {trivia(0), trivia(1), bonus("nonsense")}, {false, false}},
      {"one question", {trivia(0)}, {true}},
  };
  for (const auto& c : kCases) {
    room->state = "lobby";
    host->forget();
    // Game over drops the game it ends, so each case gets a new one with its step back at the
    // start.
    room->game = std::make_shared<Game>();
    room->game->order = Json::array({q, q, q});
    room->game->plan = c.plan;
    advance_now();
    std::vector<bool> seen;
    // Bounded so that a walk that gets stuck ends in a failed comparison and not in an endless
    // loop.
    for (int i = 0; i < 10 && room->state != "over"; ++i) {
      if (room->state == "question") {
        // All the players answer, which brings the reveal at once; the check below then finds it
        // in the same pass.
        for (const PlayerPtr& p : room->players) {
          runtime::spawn(record_answer(room, p, 1));
          sim.settle();
        }
      }
      if (room->state == "reveal") {
        seen.push_back(host->last("reveal")["last"].get<bool>());
        advance_now();
      }
    }
    EXPECT_EQ(seen, c.last) << c.what;
  }
}

// ---- announcements ----

TEST_F(Sequence, TheRulesCardStaysFiveSecondsAndStampsTheRound) {
  make_room_with(2);
  bool done = false;
  // The flag is passed by reference, so the test can see when the announcement has come to its end
  // and not merely when it was sent.
  runtime::spawn([](RoomPtr r, bool& d) -> runtime::awaitable<void> {
    co_await announce_round(r, "potato");
    d = true;
  }(room, done));
  sim.settle();
  const Json card = host->last("round_rules");
  EXPECT_EQ(card, Json::parse(R"({"type":"round_rules","round":"potato","title":"Hot Potato",
      "tagline":"Don't be holding it","rules":["Tap to pass it on, fast",
      "Whoever holds it when it goes off loses points"],"secs":5.0})"));
  EXPECT_EQ(phone_of(1).last("round_rules"), card);
  // The kind and the start time are already set while the card is still up.
  // announce_round_custom() differs here, as the next test shows.
  EXPECT_EQ(room->game->round_kind, "potato");
  EXPECT_EQ(room->game->round_start, sim.now());
  sim.advance(INTRO_SECS - 0.1);
  EXPECT_FALSE(done);
  sim.advance(0.2);
  EXPECT_TRUE(done);

  // A kind without a fixed card (its round words its own): no card, no pause.
  host->forget();
  done = false;
  runtime::spawn([](RoomPtr r, bool& d) -> runtime::awaitable<void> {
    co_await announce_round(r, "binary");
    d = true;
  }(room, done));
  sim.settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(host->count("round_rules"), 0u);
}

TEST_F(Sequence, ACustomCardCutShortStillStampsTheRound) {
  make_room_with(1);
  auto task = runtime::spawn(announce_round_custom(room, "oddone", "Odd One Out", "Which doesn't belong?", {"Pick one"}));
  sim.settle();
  EXPECT_EQ(host->last("round_rules")["tagline"], "Which doesn't belong?");
  EXPECT_EQ(room->game->round_kind, "") << "stamped when the card comes down";
  sim.advance(1);
  // Cancelled one second into the card. The stamp must still be made on the way out, or the round
  // would go on under the kind that was set before it.
  task.cancel();
  sim.settle();
  EXPECT_EQ(room->game->round_kind, "oddone");
  EXPECT_TRUE(task.done());
}

TEST_F(Sequence, TheFlashCanBeSwitchedOff) {
  make_room_with(1);
  round_intro(*room, "🎵", "Name That Tune");
  // A subtitle that is not given is sent as an empty string, not left out.
  EXPECT_EQ(phone_of(0).last("round_intro")["sub"], "");
  room->settings["round_intros"] = false;
  host->forget();
  round_intro(*room, "🎵", "Name That Tune");
  EXPECT_EQ(host->count("round_intro"), 0u);
}

// ---- delays from settings ----

TEST_F(Sequence, AHugeTimerSettingIsCutToADayBeforeItReachesTheClock) {
  make_room_with(1);
  struct {
    Json value;
    double secs;
  } cases[] = {{1e300, MAX_DELAY_SECS}, {-5, 0}, {"abc", 20}, {nullptr, 20}, {12.5, 12.5},
               {Json::parse("1e308"), MAX_DELAY_SECS}};
  for (const auto& c : cases) {
    room->settings["question_time"] = c.value;
    EXPECT_EQ(setting_secs(*room, "question_time", 20), c.secs) << c.value;
  }
  // Comparisons with NaN are false, so a plain check against the two limits would let it through;
  // it has to come out as 0.
  EXPECT_EQ(clamp_delay(std::nan("")), 0.0);

  // The clock itself takes a huge length without overflowing, and the wait
  // ends a day later in simulated time.
  bool woke = false;
  runtime::spawn([](bool& w) -> runtime::awaitable<void> {
    co_await runtime::sleep(1e300);
    w = true;
  }(woke));
  sim.settle();
  // One second short of the day the sleeper must still be waiting; two more seconds take the clock
  // past the end.
  sim.advance(MAX_DELAY_SECS - 1);
  EXPECT_FALSE(woke);
  sim.advance(2);
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace ploverly::testkit
