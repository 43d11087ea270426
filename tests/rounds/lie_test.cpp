// Lie Detector over fake sockets on simulated time: writing, the options
// each phone is offered, picking, and who scores what.
#include <gtest/gtest.h>

#include <set>

#include "server/game/settings.h"
#include "server/rounds/lie.h"
#include "tests/game/trivia_fixture.h"

namespace ploverly::testkit {
namespace {

// With no decoys by default, the options in a test are exactly the truth and the lies written,
// unless the test passes a list of its own.
Json lie_item(Json decoys = Json::array()) {
  return Json{{"text", "A group of flamingos is officially called a ___."}, {"answer", "flamboyance"}, {"decoys", decoys}};
}

// Drives the round through the same messages a phone sends. Options have two ids: the server's own
// (TRUTH, DECOYn or a pid) and a random one shown to the screens. pick translates from the first
// to the second and sids translates back, so tests can speak in the server's ids.
class Lie : public TriviaGame {
 protected:
  /// A plan of one Lie Detector then one trivia question; runs up to writing.
  void start(const std::vector<std::string>& names, Json item = lie_item(), Json settings = Json::object()) {
    open(names, std::move(settings));
    room->game->order = Json::array({make_question("After", {"a", "b", "c", "d"}, 1)});
    room->game->lie.queue = Json::array({std::move(item)});
    room->game->plan = {PlanStep{"bonus", "lie"}, PlanStep{"trivia", 0}};
    // The walker steps on from here, so -1 makes the Lie Detector at plan entry 0 come first.
    room->game->step = -1;
    room->game->spawn(next_question(room), "first step");
    sim.settle();
    ASSERT_EQ(host->last("round_rules")["title"], "Spot the Truth");
    sim.advance(INTRO_SECS + 0.1);
    // The ASSERT macros return from the function they stand in and need it to return void, so
    // start can hand nothing back to its test.
    ASSERT_EQ(room->state, "lie_write");
  }
  void write(std::size_t who, const std::string& text) { say(phones[who], Json{{"type", "lie_submit"}, {"text", text}}); }
  /// Picks the option the server knows as `sid` (TRUTH, DECOYn or an
  /// author's pid) by the id the phones were shown for it; an id with no
  /// option behind it is sent as it is.
  void pick(std::size_t who, const std::string& sid) {
    // shown_ids goes from the server's own id to the one on the screens. When there is no entry
    // the text goes out unchanged, which lets tests send ids that match no option.
    const Json& shown = msg::field(room->game->lie.shown_ids, sid.c_str());
    say(phones[who], Json{{"type", "lie_pick"}, {"sid", shown.is_string() ? shown.get<std::string>() : sid}});
  }
  // Reads the time from the room's settings, so tests keep working if the default changes. The
  // extra tenth of a second carries the clock past the deadline.
  void end_writing() { sim.advance(rsecs(*room, "lie_write_secs") + 0.1); }
  /// The options' own ids, read back from the ids the screens were shown.
  std::set<std::string> sids(const Json& options) const {
    // A set, because the tests care which options are on offer and not in what order they are
    // listed.
    std::set<std::string> out;
    for (const auto& o : options) {
      const std::string id = o["sid"].get<std::string>();
      const Json& own = msg::field(room->game->lie.own_ids, id.c_str());
      // An id that does not map back is kept as it is, so an unexpected option shows up in the
      // failed comparison instead of vanishing.
      out.insert(own.is_string() ? own.get<std::string>() : id);
    }
    return out;
  }
};

TEST_F(Lie, WritingRefusesTheTruthAndEmptyTextAndCutsLongLies) {
  start({"Ann", "Bob", "Cal"});
  EXPECT_EQ(host->last("lie_prompt")["written"], 0);
  EXPECT_EQ(phones[0]->last("lie_prompt")["text"], "A group of flamingos is officially called a ___.");
  // The accepted text comes last, so that Ann has one lie standing when the loop ends and the
  // count of writers below comes to two.
  struct Case {
    std::string text;
    const char* refusal;  // nullptr: accepted
  } cases[] = {{"   ", LIE_EMPTY}, {"", LIE_EMPTY}, {"  FlamBOYANCE \t", LIE_IS_TRUTH}, {"pinkness", nullptr}};
  for (const auto& c : cases) {
    // Clears what the phone has recorded, so the checks see only the reply to this case and not
    // one left from the case before.
    phones[0]->forget();
    write(0, c.text);
    if (c.refusal) {
      EXPECT_EQ(phones[0]->last("lie_rejected")["message"], c.refusal) << c.text;
      EXPECT_EQ(phones[0]->count("lie_written"), 0u) << c.text;
    } else {
      EXPECT_EQ(phones[0]->count("lie_written"), 1u);
    }
  }
  const std::string seventy(70, 'x');
  write(1, seventy);
  // Text over the limit is cut to its first 60 characters and kept, not refused.
  EXPECT_EQ(room->game->lie.subs[players[1]->pid], std::string(60, 'x'));
  write(0, "a flush");  // rewriting keeps Ann first in the order
  EXPECT_EQ(room->game->lie.subs.begin().key(), players[0]->pid);
  EXPECT_EQ(room->game->lie.subs[players[0]->pid], "a flush");
  EXPECT_EQ(host->last("lie_progress")["written"], 2);
  EXPECT_EQ(host->last("lie_progress")["players"], 3);
  EXPECT_EQ(room->state, "lie_write");
  pick(0, "TRUTH");
  EXPECT_TRUE(room->game->lie.picks.empty()) << "no picking while writing";
  // The third lie of three players: nobody is left to wait for, so the writing clock is not waited
  // out.
  write(2, "a blush");
  EXPECT_EQ(room->state, "lie_pick") << "everybody wrote: picking opens at once";
}

// After Ann drops, two lies stand against two connected players, Bob and Cal. Comparing just those
// counts would open picking too early, so what has to be checked is whether each player still
// connected has written.
TEST_F(Lie, AWriterWhoDroppedDoesNotStandInForSomeoneStillWriting) {
  start({"Ann", "Bob", "Cal"});
  write(0, "a blush");
  phones[0]->drop();
  sim.settle();
  write(1, "a flock");
  EXPECT_EQ(room->state, "lie_write") << "two lies from the three, and Cal is still writing";
  write(2, "a stampede");
  EXPECT_EQ(room->state, "lie_pick");
  // The truth and three lies, Ann's included, since dropping the connection does not take her out
  // of the room.
  EXPECT_EQ(host->last("lie_pick")["options"].size(), 4u) << "the dropped writer's lie is still offered";
}

// Of the five decoys, the first is the answer in another case and with a space, and the second is
// blank. With the truth and Ann's lie two places are left of four, and they go to the third and
// fourth entries.
TEST_F(Lie, DecoysFillUpToFourSkippingTheAnswerBlanksAndRepeats) {
  start({"Ann", "Bob"}, lie_item(Json::array({" Flamboyance", "  ", "a pinkness", "a stand", "a wobble"})));
  write(0, "a flock");
  end_writing();
  ASSERT_EQ(room->state, "lie_pick");
  const Json opts = host->last("lie_pick")["options"];
  // The number in a decoy's id is its place in the item's list, so skipped entries leave gaps: the
  // first one used is DECOY2.
  EXPECT_EQ(sids(opts), (std::set<std::string>{"TRUTH", players[0]->pid, "DECOY2", "DECOY3"}));
  EXPECT_EQ(room->game->lie.decoys, (Json{{"DECOY2", "a pinkness"}, {"DECOY3", "a stand"}}));
  // Leaving out her own lie brings her list to three; no further decoy is added to make up for it.
  EXPECT_EQ(sids(phones[0]->last("lie_pick")["options"]), (std::set<std::string>{"TRUTH", "DECOY2", "DECOY3"}))
      << "Ann is never offered her own lie";
  EXPECT_EQ(phones[1]->last("lie_pick")["options"].size(), 4u);

  // A decoy that repeats a lie is not offered twice.
  room->game->lie.subs = Json{{players[0]->pid, "A Pinkness"}};
  // The lies are replaced in place and the options built afresh. "A Pinkness" now equals the decoy
  // at place 2 but for its case, so places 3 and 4 are used.
  EXPECT_EQ(sids(_lie_options(*room)), (std::set<std::string>{"TRUTH", players[0]->pid, "DECOY3", "DECOY4"}));
}

TEST_F(Lie, NobodyWroteLeavesTheTruthAloneWhenThereAreNoDecoys) {
  start({"Ann", "Bob"});
  end_writing();
  ASSERT_EQ(room->state, "lie_pick");
  const Json options = host->last("lie_pick")["options"];
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]["text"], "flamboyance");
  EXPECT_EQ(sids(options), (std::set<std::string>{"TRUTH"}));
}

// Nothing a page is sent tells the truth, a decoy or a player's lie apart: each
// option's id is random for the round and only the server maps it back.
TEST_F(Lie, OptionIdsGiveNothingAwayAndOnlyTheShownIdsArePicks) {
  // Ann's lie, the truth and the single decoy give one option of each kind, so the checks below
  // cover all three kinds of id.
  start({"Ann", "Bob", "Cal"}, lie_item(Json::array({"a wobble"})));
  write(0, "a flock");
  end_writing();
  ASSERT_EQ(room->state, "lie_pick");
  const Json options = host->last("lie_pick")["options"];
  ASSERT_EQ(options.size(), 3u);
  std::set<std::string> shown;
  for (const auto& o : options) {
    const std::string id = o["sid"].get<std::string>();
    EXPECT_NE(id, "TRUTH");
    EXPECT_EQ(id.rfind("DECOY", 0), std::string::npos) << id;
    for (const auto& p : players) EXPECT_NE(id, p->pid);
    // A further field, such as an author or a flag, could mark out the truth for anyone reading
    // the message.
    EXPECT_EQ(o.size(), 2u) << "an option is its id and its text, nothing more";
    shown.insert(id);
  }
  EXPECT_EQ(shown.size(), 3u);
  // Phones must get the same ids as the host. The check is for a subset and not for equality,
  // because Ann's phone is not offered her own lie.
  for (const auto& ph : phones) {
    const Json offer = ph->last("lie_pick");
    for (const auto& o : offer["options"]) EXPECT_TRUE(shown.count(o["sid"].get<std::string>()));
  }

  // The old well-known ids pick nothing.
  say(phones[1], Json{{"type", "lie_pick"}, {"sid", "TRUTH"}});
  // Ann's pid is the server's own id for her lie, so it names a real option, but in a form the
  // phones were not shown.
  say(phones[1], Json{{"type", "lie_pick"}, {"sid", players[0]->pid}});
  EXPECT_FALSE(room->game->lie.picks.contains(players[1]->pid));
  pick(1, "TRUTH");
  EXPECT_EQ(room->game->lie.picks[players[1]->pid], "TRUTH");

  // Ann and Cal have not picked, so the picking clock has to run out to bring the result.
  sim.advance(rsecs(*room, "lie_pick_secs") + 0.1);
  ASSERT_EQ(room->state, "lie_result");
  const Json result = host->last("lie_result");
  for (const auto& row : result["rows"]) {
    EXPECT_TRUE(shown.count(row["sid"].get<std::string>())) << "the result names options by their shown ids";
    EXPECT_FALSE(row["author"].get<std::string>().empty()) << "and names their authors";
  }
}

TEST_F(Lie, TheTruthWrittenAnotherWayIsRefusedAsALie) {
  start({"Ann", "Bob"}, Json{{"text", "A snail can sleep for ___ years."}, {"answer", "three"}, {"decoys", Json::array()}});
  // The third has a zero-width space in it.
  for (const char* same : {"3", "Three.", "thr\xE2\x80\x8B" "ee"}) {
    // Forgetting the earlier messages makes the rejection that is read belong to this spelling
    // alone.
    phones[0]->forget();
    write(0, same);
    EXPECT_EQ(phones[0]->last("lie_rejected")["message"], LIE_IS_TRUTH) << same;
  }
  // Starts like the truth, "three", but is another number, so the comparison must let it through.
  write(0, "thirty");
  EXPECT_EQ(phones[0]->count("lie_written"), 1u) << "a real lie is still taken";
}

TEST_F(Lie, PicksAreFinalAndOnlyOfOptionsOnOffer) {
  start({"Ann", "Bob", "Cal"});
  write(0, "a flock");
  write(1, "a flock");  // identical lies stay two options
  end_writing();
  ASSERT_EQ(host->last("lie_pick")["options"].size(), 3u);
  // Three ids to refuse: her own lie, which pick sends under its real shown id, a decoy that was
  // not made because the item has none, and an id that is unknown.
  for (const std::string sid : {players[0]->pid, std::string("DECOY0"), std::string("nobody")}) {
    pick(0, sid);
    EXPECT_FALSE(room->game->lie.picks.contains(players[0]->pid)) << sid;
  }
  EXPECT_EQ(phones[0]->count("lie_picked"), 0u) << "ignored picks get no reply";
  // Bob's lie reads the same as Ann's own, yet she may pick it: what is refused is her own option,
  // not its text.
  pick(0, players[1]->pid);
  pick(0, "TRUTH");
  EXPECT_EQ(room->game->lie.picks[players[0]->pid], players[1]->pid) << "the first pick stands";
  EXPECT_EQ(host->last("lie_pickprogress")["picked"], 1);
}

TEST_F(Lie, TheTruthAndEveryFooledPlayerPayInOneFigure) {
  start({"Ann", "Bob", "Cal", "Dee", "Eve"}, lie_item(Json::array({"a wobble"})));
  write(0, "a blush");
  write(1, "a flock");
  write(2, "a pinkness");
  write(3, "a stand");
  // Eve writes nothing, so the clock must end the writing. No margin is needed here, because start
  // already ran a tenth of a second into the writing time.
  sim.advance(rsecs(*room, "lie_write_secs"));
  ASSERT_EQ(room->state, "lie_pick");
  EXPECT_TRUE(room->game->lie.decoys.empty()) << "five options already: no decoy";
  pick(0, "TRUTH");
  pick(1, players[0]->pid);
  pick(2, players[0]->pid);
  pick(3, players[0]->pid);
  pick(4, players[1]->pid);
  ASSERT_EQ(room->state, "lie_result");

  const Json ann = phones[0]->last("lie_result");
  EXPECT_TRUE(ann["found"].get<bool>());
  EXPECT_EQ(ann["fooled"], 3);
  // 500 for finding the truth and 250 for each of Bob, Cal and Dee, who picked her lie, paid as
  // one sum of 1250.
  EXPECT_EQ(ann["gained"], 500 + 3 * 250);
  EXPECT_EQ(players[0]->score, 1250);
  EXPECT_EQ(ann["rank"], 1);
  EXPECT_TRUE(ann.contains("racers"));
  EXPECT_EQ(phones[1]->last("lie_result")["gained"], 250);
  EXPECT_FALSE(phones[1]->last("lie_result")["found"].get<bool>());
  EXPECT_EQ(players[4]->score, 0);

  const Json rows = host->last("lie_result")["rows"];
  ASSERT_EQ(rows.size(), 5u);
  // The truth heads the rows although it has one pick and Ann's lie has three. After it the lies
  // go by picks: Ann 3, Bob 1, then Cal and Dee with none.
  EXPECT_EQ(rows[0], (Json{{"sid", room->game->lie.shown_ids["TRUTH"]}, {"text", "flamboyance"}, {"author", "THE TRUTH"},
                           {"picks", 1}, {"truth", true}}));
  EXPECT_EQ(rows[1]["author"], "Ann");
  EXPECT_EQ(rows[1]["picks"], 3);
  EXPECT_EQ(rows[2]["author"], "Bob");
  EXPECT_EQ(rows[3]["author"], "Cal") << "unpicked lies keep submission order";
  EXPECT_EQ(rows[4]["author"], "Dee");

  // Bob fooled Eve as well, but only the lie with the most picks is kept as a highlight.
  ASSERT_EQ(room->game->highlights.size(), 1u);
  EXPECT_EQ(room->game->highlights[0], (Json{{"type", "lie"}, {"name", "Ann"}, {"text", "a blush"},
                                       {"prompt", "A group of flamingos is officially called a ___."},
                                       {"truth", "flamboyance"}, {"count", 3}}));
  expect_ledgers_add_up();
}

TEST_F(Lie, AnAuthorWhoLeftIsShownAsAQuestionMarkAndEarnsNothing) {
  start({"Ann", "Bob", "Cal"}, lie_item(Json::array({"a wobble"})));
  write(0, "a blush");
  end_writing();
  // Takes her out of the room directly, after her lie has become an option, so the scoring meets a
  // lie whose author cannot be found.
  room->remove_player(players[0]->pid);  // Ann is gone from the room before scoring
  pick(1, players[0]->pid);
  // Bob and Cal are the only players left, so this second pick closes the round.
  pick(2, "DECOY0");
  ASSERT_EQ(room->state, "lie_result");
  const Json rows = host->last("lie_result")["rows"];
  EXPECT_EQ(rows[1]["author"], "?");
  EXPECT_EQ(rows[2]["author"], "🤖 Decoy");
  EXPECT_EQ(players[1]->score, 0);
  EXPECT_EQ(players[2]->score, 0) << "a decoy pays nobody";
  EXPECT_TRUE(room->game->highlights.empty()) << "the best lie's author has gone";
}

TEST_F(Lie, TheResultWaitsForTheHostWhenAutoAdvanceIsOff) {
  for (const bool auto_on : {true, false}) {
    SCOPED_TRACE(auto_on ? "auto advance" : "host advances");
    phones.clear();
    players.clear();
    // A reveal_time of 2 is below LIE_RESULT_MIN_SECS, so the minimum decides how long the result
    // stays.
    start({"Ann", "Bob"}, lie_item(), Json{{"auto_advance", auto_on}, {"reveal_time", 2}});
    end_writing();
    sim.advance(rsecs(*room, "lie_pick_secs") + 0.1);
    ASSERT_EQ(room->state, "lie_result");
    // Stops a full second short, because the margins added while running out the two clocks may
    // already have used a few tenths of the result's time.
    sim.advance(LIE_RESULT_MIN_SECS - 1.0);
    EXPECT_EQ(room->state, "lie_result") << "at least six seconds, whatever reveal_time says";
    sim.advance(120.0);
    if (auto_on) {
      // Asks only that the result is over: in 120 seconds the game may have gone on past the next
      // question too.
      EXPECT_NE(room->state, "lie_result");
    } else {
      EXPECT_EQ(room->state, "lie_result");
      host_says(Json{{"type", "next"}});
      EXPECT_EQ(room->state, "question");
    }
  }
}

}  // namespace
}  // namespace ploverly::testkit
