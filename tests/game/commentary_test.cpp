// The commentary picker, the built-in pools and what is said after a reveal.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/game/commentary.h"
#include "server/runtime/random.h"
#include "tests/game/scripted_room.h"

namespace ploverly::testkit {
namespace {

// Checks commentary from the bottom up: templates are parsed and filled, a Banter object picks
// lines from a pool, say sends a line to the host page, and banter_after_question decides which
// events a reveal deserves. That last step reads each player's newest history entry, the scores,
// the streaks, the question index and the leader stored on the room. Picking is random, so the
// fixture resets the quip state and seeds the generator before each test, which makes results
// repeat. ScriptedRoom stands in for a live game and records what the host page receives.
class Commentary : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_quips_for_tests();
    runtime::seed_rng(11);
  }
};

TEST_F(Commentary, TemplatesNamesAndFilling) {
  // nullopt in names means the template is malformed, while an empty set means it is sound and has
  // no placeholders. A sound template can still fail to fill, as the {x} row does.
  struct {
    const char* tpl;
    std::optional<std::set<std::string>> names;
    std::optional<std::string> filled;  // with n = "Sam", old = "Jo"
  } cases[] = {
      {"{n} takes the lead. {old} is taking it well.", std::set<std::string>{"n", "old"},
       "Sam takes the lead. Jo is taking it well."},
      {"No placeholders here.", std::set<std::string>{}, "No placeholders here."},
      {"{{literal}} braces and {n}", std::set<std::string>{"n"}, "{literal} braces and Sam"},
      {"{n} and {x}", std::set<std::string>{"n", "x"}, std::nullopt},  // x not given
      {"broken {n", std::nullopt, std::nullopt},
      {"stray } brace", std::nullopt, std::nullopt},
  };
  const QuipValues values{{"n", "Sam"}, {"old", "Jo"}};
  for (const auto& c : cases) {
    EXPECT_EQ(template_names(c.tpl), c.names) << c.tpl;
    EXPECT_EQ(fill_template(c.tpl, values), c.filled) << c.tpl;
    // Where fill_template gives nothing, _fill returns the template as written: "{n} and {x}"
    // comes back whole, with {n} not filled in either.
    EXPECT_EQ(_fill(c.tpl, values), c.filled.value_or(c.tpl)) << c.tpl;
  }
  // A value that itself looks like a placeholder is put in as it is.
  EXPECT_EQ(fill_template("{n}!", {{"n", "{old}"}}), "{old}!");
}

TEST_F(Commentary, BuiltInPoolsHaveTheirSizesAndOnlyAllowedPlaceholders) {
  // Exact sizes, so a line added or removed must be matched here. The repeat test further down
  // also counts on everyone_right having 12.
  const std::map<std::string, std::size_t> banter_sizes{
      {"everyone_right", 12}, {"everyone_wrong", 14},   {"solo_correct", 16},     {"fast_answer", 14},
      {"streak", 14},         {"lead_change", 21},      {"photo_finish", 12},     {"extending_lead", 15},
      {"halfway", 10},        {"final_question", 10},   {"wipeout_banked", 14},   {"wipeout_banked_big", 10},
      {"wipeout_survived", 10}, {"guesswho_first_clue", 8}, {"guesswho_got_it", 8}, {"guesswho_nobody", 5},
      {"potato_loser", 12},   {"race_win", 12},         {"race_loss", 14}};
  const std::map<std::string, std::size_t> caption_sizes{
      {"CAP_CHAMPION", 49}, {"CAP_RUNNERUP", 28}, {"CAP_CLOSE", 28},  {"CAP_MARGIN", 26},     {"CAP_UPSET", 32},
      {"CAP_LIE", 30},      {"CAP_DRAW", 30},     {"CAP_NUMBER", 30}, {"CAP_CONFIDENT", 27}, {"CAP_STREAK", 26},
      {"CAP_SPOON", 26},    {"CAP_TOTAL", 24},    {"TIEBREAK_LINES", 6}};

  auto check = [](const QuipPools& pools, const std::map<std::string, std::size_t>& sizes,
                  const std::map<std::string, std::set<std::string>>& allowed) {
    // Equal counts plus every listed name found means no unlisted pool exists. A failed ASSERT
    // leaves only this lambda, so the second check call still runs.
    ASSERT_EQ(pools.size(), sizes.size());
    for (const auto& [name, size] : sizes) {
      ASSERT_TRUE(pools.count(name)) << name;
      const auto& lines = pools.at(name);
      EXPECT_EQ(lines.size(), size) << name;
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << name << " repeats a line";
      for (const auto& line : lines) {
        auto names = template_names(line);
        ASSERT_TRUE(names) << name << ": " << line;
        for (const auto& n : *names) EXPECT_TRUE(allowed.at(name).count(n)) << name << ": {" << n << "} in " << line;
      }
    }
  };
  check(banter_pools(), banter_sizes, BANTER_PLACEHOLDERS());
  check(caption_pools(), caption_sizes, QUIP_PLACEHOLDERS());

  // The lines that set the tone are there word for word.
  auto has = [](const std::vector<std::string>& pool, const std::string& line) {
    return std::find(pool.begin(), pool.end(), line) != pool.end();
  };
  const std::pair<const char*, const char*> banter_examples[] = {
      {"lead_change", "{n} takes the lead. {old} is taking it well, considering."},
      {"everyone_wrong", "Nobody got that. Collective failure is a kind of togetherness."},
      {"fast_answer", "{n} answered in {secs} seconds. Suspiciously quick."},
      {"photo_finish", "{m} between {a} and {b}. Nobody breathe."},
      {"potato_loser", "The potato found {n}, as potatoes do."},
      {"race_loss", "{n} loses {stake} on the horses. As is tradition."},
  };
  for (const auto& [event, line] : banter_examples) EXPECT_TRUE(has(banter_pools().at(event), line)) << line;
  const std::pair<const char*, const char*> caption_examples[] = {
      {"CAP_CHAMPION", "{n} wins. Everyone else played for second. Bravely."},
      {"CAP_RUNNERUP", "So close, {n}. Second place: the best of the rest."},
      {"CAP_CLOSE", "{a} edged {b} by {m}. Rivalries have started over less."},
      {"CAP_MARGIN", "By {m}. {a} treated this like a solo project."},
      {"CAP_UPSET", "{n} climbed from {a} to {b}. Somebody check the receipts."},
      {"CAP_LIE", "{n} lied with such confidence we almost gave them a loan."},
      {"CAP_DRAW", "A masterpiece. Art critics are baffled, and so are we."},
      {"CAP_NUMBER", "Off by {off}. Somewhere, a maths teacher felt a sudden chill."},
      {"CAP_CONFIDENT", "The whole room said \u201c{w}\u201d. The whole room needs a lie-down."},
      {"CAP_STREAK", "{c} in a row. Show-off. (We're taking notes.)"},
      {"CAP_SPOON", "Somebody has to finish last, and {n} volunteered with gusto."},
      {"CAP_TOTAL", "The room racked up {t} points. Somebody frame the receipt."},
      {"TIEBREAK_LINES", "We have a TIE! Release the Dice of Destiny! 🎲"},
  };
  for (const auto& [pool, line] : caption_examples) EXPECT_TRUE(has(caption_pool(pool), line)) << line;
}

TEST_F(Commentary, LevelsDecideHowOftenAnOrdinaryEventSpeaks) {
  Banter b;
  int lively = 0, occasional = 0, off = 0, always_occasional = 0;
  // At 2000 tries a chance of 0.9 gives about 1800 and 0.45 about 900; the bounds below allow 100
  // either way, far more than chance usually strays. The pools hold far fewer lines than that, so
  // they refill many times on the way.
  for (int i = 0; i < 2000; ++i) {
    if (b.line("everyone_wrong", "lively", false, {})) ++lively;
    if (b.line("everyone_wrong", "occasional", false, {})) ++occasional;
    if (b.line("everyone_wrong", "off", true, {})) ++off;
    // photo_finish speaks on each call even at "occasional" and unforced. It needs a, b and m,
    // since a line with a missing value would be silent and spoil the count.
    if (b.line("photo_finish", "occasional", false, {{"a", "A"}, {"b", "B"}, {"m", "5"}})) ++always_occasional;
  }
  EXPECT_GT(lively, 1700);  // about 9 in 10
  EXPECT_LT(lively, 1900);
  EXPECT_GT(occasional, 800);  // about 45 in 100
  EXPECT_LT(occasional, 1000);
  EXPECT_EQ(off, 0);  // not even when forced
  EXPECT_EQ(always_occasional, 2000);
  // An unknown level reads as "occasional"; an event with no lines is silent.
  EXPECT_EQ(level_chance("raucous"), level_chance("occasional"));
  EXPECT_FALSE(b.line("no_such_event", "lively", true, {}));
}

TEST_F(Commentary, NoLineRepeatsInARoomUntilThePoolRunsDry) {
  Banter room_a, room_b;
  std::set<std::string> heard;
  for (int i = 0; i < 12; ++i) {
    auto line = room_a.line("everyone_right", "lively", true, {});
    ASSERT_TRUE(line);
    EXPECT_TRUE(heard.insert(*line).second) << "repeated: " << *line;
  }
  EXPECT_EQ(heard.size(), 12u);
  EXPECT_EQ(room_a.used("everyone_right").size(), 12u);
  // The 13th starts the pool again; the other room has all 12 still fresh.
  EXPECT_TRUE(room_a.line("everyone_right", "lively", true, {}));
  // The dry pool's list of used lines is cleared before the new pick is noted, leaving 1 rather
  // than 13.
  EXPECT_EQ(room_a.used("everyone_right").size(), 1u);
  EXPECT_TRUE(room_b.used("everyone_right").empty());
}

TEST_F(Commentary, ALineMissingAValueStaysSilentButCountsAsUsed) {
  QuipPools pools{{"solo_correct", {"Only {n} knew.", "Only {n} knew, {x}."}}};
  Banter b(&pools);
  int said = 0, silent = 0;
  // No line repeats within two calls, so each is drawn once in either order: one fills and one
  // cannot, whatever the seed.
  for (int i = 0; i < 2; ++i) (b.line("solo_correct", "lively", true, {{"n", "Sam"}}) ? said : silent)++;
  EXPECT_EQ(said, 1);
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(b.used("solo_correct").size(), 2u);
}

TEST_F(Commentary, SayKeepsQuietDuringAQuestionAndWhilePaused) {
  ScriptedRoom s;
  s.room->settings["banter"] = "lively";
  // The event is forced and has all its values, so the silence below can come only from the
  // question or the pause.
  const QuipValues v{{"a", "A"}, {"b", "B"}, {"m", "10"}};
  s.room->state = "question";
  EXPECT_FALSE(say(*s.room, "photo_finish", true, v));
  s.room->state = "reveal";
  s.room->game->paused = true;
  EXPECT_FALSE(say(*s.room, "photo_finish", true, v));
  s.room->game->paused = false;
  auto line = say(*s.room, "photo_finish", true, v);
  ASSERT_TRUE(line);
  auto sent = s.host->last("banter");
  EXPECT_EQ(sent["text"], *line);
  EXPECT_EQ(sent["event"], "photo_finish");
  EXPECT_EQ(s.host->count("banter"), 1u);
}

// ---- after a reveal ----

class AfterReveal : public Commentary {
 protected:
  ScriptedRoom s;
  void SetUp() override {
    Commentary::SetUp();
    s.room->game->order = Json::array();
    // Empty objects will do because only the number of questions matters to these checks: ten puts
    // halfway at 5.
    for (int i = 0; i < 10; ++i) s.room->game->order.push_back(Json::object());
    s.room->game->index = 0;
  }
  // Gives player i, in the order added, the entry newest[i], then runs the checks; the entries
  // must go in first because the checks read the back of each history. There must be no more
  // entries than players, as the index is not checked.
  void reveal(std::vector<Json> newest) {
    for (std::size_t i = 0; i < newest.size(); ++i) s.room->players[i]->history.push_back(newest[i]);
    banter_after_question(*s.room);
  }
};

TEST_F(AfterReveal, ALeadChangeIsAnnouncedAtOccasionalButNotWhenOff) {
  auto& ann = s.add("Ann", 900);
  auto& bob = s.add("Bob", 0);
  // Five seconds is too slow for a fast-answer line, and the first leader is recorded without an
  // announcement because nobody is overtaken.
  reveal({entry(true, true, 5.0), entry(true, false)});
  EXPECT_EQ(s.room->banter_leader, ann.pid);
  auto first = s.banter_events();
  EXPECT_EQ(std::count(first.begin(), first.end(), "lead_change"), 0);  // nobody led before

  s.host->forget();
  bob.score = 2500;  // Bob overtakes, 1600 clear: no photo finish, no runaway lead
  s.room->game->index = 1;
  reveal({entry(true, false), entry(true, true, 5.0)});
  auto events = s.banter_events();
  ASSERT_NE(std::find(events.begin(), events.end(), "lead_change"), events.end());
  const auto lead = s.host->of_type("banter");
  auto it = std::find_if(lead.begin(), lead.end(), [](const Json& m) { return m["event"] == "lead_change"; });
  EXPECT_NE(it->at("text").get<std::string>().find("Bob"), std::string::npos);
  EXPECT_EQ(s.room->banter_leader, bob.pid);

  // Ann comes back to the top with the level off: nothing at all is said.
  s.host->forget();
  s.room->settings["banter"] = "off";
  // Ann's 5000 now tops Bob's 2500, yet the stored leader below stays Bob: with the level off the
  // function stops before it updates it.
  ann.score = 5000;
  s.room->game->index = 2;
  reveal({entry(true, true), entry(true, false)});
  EXPECT_EQ(s.host->count("banter"), 0u);
  EXPECT_EQ(s.room->banter_leader, bob.pid);  // the checks were skipped
}

TEST_F(AfterReveal, AnOldLeaderWhoLeftIsCalledTheOldLeader) {
  auto& ann = s.add("Ann", 900);
  s.add("Bob", 1000);
  s.add("Cy", 0);
  // Set by hand to skip an earlier reveal. Bob's 1000 beats Ann's 900, and since she is gone the
  // {old} placeholder gets a general phrase instead of her name.
  s.room->banter_leader = ann.pid;
  ann.connected = false;
  reveal({entry(false, false), entry(true, true), entry(true, false)});
  auto lines = s.host->of_type("banter");
  auto it = std::find_if(lines.begin(), lines.end(), [](const Json& m) { return m["event"] == "lead_change"; });
  ASSERT_NE(it, lines.end());
  const std::string text = it->at("text");
  EXPECT_NE(text.find("Bob"), std::string::npos) << text;
  EXPECT_NE(text.find("the old leader"), std::string::npos) << text;
  EXPECT_EQ(text.find("Ann"), std::string::npos) << text;
}

TEST_F(AfterReveal, WhoGotItDecidesTheRoomLine) {
  // How many tried matters as well as how many were right. One right answer earns solo_correct
  // among three tries but nothing among two, and a sole answerer who is right does not make
  // everyone_right. Those who did not answer are left out of everyone_wrong.
  struct {
    const char* what;
    std::vector<std::pair<bool, bool>> answers;  // answered, right
    const char* event;                            // nullptr: none of the three
  } cases[] = {
      {"all three right", {{true, true}, {true, true}, {true, true}}, "everyone_right"},
      {"one answered and was right", {{true, true}, {false, false}, {false, false}}, nullptr},
      {"all who tried were wrong", {{true, false}, {false, false}, {true, false}}, "everyone_wrong"},
      {"one right of three", {{true, true}, {true, false}, {true, false}}, "solo_correct"},
      {"one right of two tried", {{true, true}, {true, false}, {false, false}}, nullptr},
  };
  for (const auto& c : cases) {
    ScriptedRoom fresh;
    fresh.room->settings["banter"] = "lively";
    for (const char* n : {"Ann", "Bob", "Cy"}) fresh.add(n, 0);
    for (std::size_t i = 0; i < 3; ++i)
      fresh.room->players[i]->history.push_back(entry(c.answers[i].first, c.answers[i].second, 9.0));
    // Forcing every line through: "lively" speaks 9 in 10, so try a few seeds.
    std::set<std::string> heard;
    // At 9 in 10, eight silent runs in a row are a chance of about 1 in 100 million, and fixed
    // seeds make the outcome the same each time.
    for (int seed = 0; seed < 8; ++seed) {
      runtime::seed_rng(seed);
      fresh.host->forget();
      banter_after_question(*fresh.room);
      for (const auto& e : fresh.banter_events()) heard.insert(e);
    }
    // All three events are tested in each case, so a wrong extra line fails too. The null check
    // comes first because a std::string cannot be built from nullptr.
    for (const char* e : {"everyone_right", "everyone_wrong", "solo_correct"})
      EXPECT_EQ(heard.count(e), c.event && std::string(c.event) == e ? 1u : 0u) << c.what << ": " << e;
  }
}

TEST_F(AfterReveal, FastAnswersStreaksAndTheGapAtTheTop) {
  s.room->settings["banter"] = "lively";
  auto& ann = s.add("Ann", 1100);
  auto& bob = s.add("Bob", 1000);
  ann.streak = 3;
  bob.streak = 2;
  // In range on its own, but Bob's 0.5 s is quicker, and only the quickest right answer is
  // considered; there is no falling back to Ann's.
  s.room->players[0]->history.push_back(entry(true, true, 2.34));
  s.room->players[1]->history.push_back(entry(true, true, 0.5));  // too quick to be believed: not remarked on
  std::set<std::string> heard;
  std::vector<Json> fast;
  for (int seed = 0; seed < 8; ++seed) {
    runtime::seed_rng(seed);
    s.host->forget();
    banter_after_question(*s.room);
    for (const auto& m : s.host->of_type("banter")) {
      heard.insert(m["event"].get<std::string>());
      if (m["event"] == "fast_answer") fast.push_back(m);
    }
  }
  // Bob's 0.5 s is the quickest right answer and lies outside 0.8 to 3.0 s.
  EXPECT_FALSE(heard.count("fast_answer"));
  EXPECT_TRUE(heard.count("streak"));
  EXPECT_TRUE(heard.count("photo_finish"));  // 100 apart
  EXPECT_FALSE(heard.count("extending_lead"));

  // Edits the entries in place so the same reveal is judged again. Bob's 2.34 prints as 2.3 and
  // Ann's 2.36 would print as 2.4, so the text shows whose time was used.
  s.room->players[1]->history.back()["secs"] = 2.34;
  s.room->players[0]->history.back()["secs"] = 2.36;
  fast.clear();
  for (int seed = 0; seed < 8; ++seed) {
    runtime::seed_rng(seed);
    s.host->forget();
    banter_after_question(*s.room);
    for (const auto& m : s.host->of_type("banter"))
      if (m["event"] == "fast_answer") fast.push_back(m);
  }
  ASSERT_FALSE(fast.empty());
  for (const auto& m : fast) {
    EXPECT_NE(m["text"].get<std::string>().find("Bob"), std::string::npos);
    EXPECT_NE(m["text"].get<std::string>().find("2.3"), std::string::npos);
  }
}

TEST_F(AfterReveal, HalfwayAndTheFinalQuestionAreAlwaysCalled) {
  s.add("Ann", 300);
  s.add("Bob", 100);
  // An ordinary event would speak here less than half the time, so exactly one line from a single
  // call shows these two skip the chance.
  s.room->settings["banter"] = "occasional";
  // Half of 10 is 5. The final-question line comes after the ninth reveal, when one question is
  // left; after the tenth nothing remains to announce.
  struct {
    int number;  // 1-based question just revealed, of 10
    const char* event;
  } cases[] = {{5, "halfway"}, {9, "final_question"}, {4, nullptr}, {10, nullptr}};
  for (const auto& c : cases) {
    s.host->forget();
    s.room->game->index = c.number - 1;
    reveal({entry(false, false), entry(false, false)});
    auto events = s.banter_events();
    for (const char* e : {"halfway", "final_question"})
      EXPECT_EQ(std::count(events.begin(), events.end(), e), c.event && std::string(c.event) == e ? 1 : 0)
          << "question " << c.number << ": " << e;
  }
}

}  // namespace
}  // namespace ploverly::testkit
