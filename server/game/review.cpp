/*
 * Builds the end-of-game summary for a player and picks the rivalry line for the highlight reel. A
 * player's history is first read into entries that absorb missing or mistyped fields, and the
 * counts, streak, categories and remarks are worked out from those. Figures about the whole room
 * are gathered once in ReviewShared, which can serve the reviews of all its players. An exception
 * while a review is being built is logged and answered with a smaller review. The rivalry part
 * works separately: it searches the season's head-to-head records for two players on tonight's
 * board and words the weightiest record.
 */
#include "server/game/review.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/packs.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/commentary.h"
#include "server/game/ledger.h"
#include "server/game/season.h"
#include "server/runtime/random.h"

namespace ploverly {

namespace {

// One history item with its types checked. An empty `secs` means the answer was not timed, which
// differs from zero seconds. `raw` points into the history it was read from, so an entry must not
// outlive that JSON.
struct Entry {
  bool answered = false;
  bool right = false;
  bool wager = false;
  std::optional<double> secs;
  long long others_right = 0;
  const Json* raw = nullptr;
};

Entry read_entry(const Json& e) {
  Entry out;
  out.raw = &e;
  // An item that is not an object stays in the list as an unanswered entry, so it still counts as
  // asked.
  if (!e.is_object()) return out;
  auto yours = e.find("yours");
  out.answered = yours != e.end() && !yours->is_null();
  auto right = e.find("right");
  // Being right requires an answer: with "yours" missing or null, a stored "right" of true is
  // ignored.
  out.right = out.answered && right != e.end() && right->is_boolean() && right->get<bool>();
  auto wager = e.find("wager");
  out.wager = wager != e.end() && wager->is_boolean() && wager->get<bool>();
  auto secs = e.find("secs");
  if (secs != e.end() && secs->is_number()) out.secs = secs->get<double>();
  auto others = e.find("others_right");
  if (others != e.end() && others->is_number()) out.others_right = others->get<long long>();
  return out;
}

std::vector<Entry> read_history(const Json& history) {
  std::vector<Entry> out;
  if (!history.is_array()) return out;
  for (const auto& e : history) out.push_back(read_entry(e));
  return out;
}

// Looks the key up with find because indexing a const Json requires the key to be there.
Json field_or_null(const Json& e, const char* key) {
  if (!e.is_object()) return Json();
  auto it = e.find(key);
  return it == e.end() ? Json() : *it;
}

// Falls back to the id itself when the category is unknown or has no usable name.
std::string category_name(const std::string& id) {
  const Json& cats = content::CATEGORIES();
  if (cats.is_object()) {
    auto it = cats.find(id);
    if (it != cats.end() && it->is_object()) {
      auto name = it->find("name");
      if (name != it->end() && name->is_string() && !name->get<std::string>().empty()) return name->get<std::string>();
    }
  }
  return id;
}

// Scales by ten, rounds to a whole number and scales back: 4.26 becomes 42.6, then 43, then 4.3.
double one_decimal(double v) { return static_cast<double>(round_half_even(v * 10.0)) / 10.0; }

struct Counts {
  int asked = 0, answered = 0, right = 0, wrong = 0, missed = 0, accuracy = 0;
};

Counts count(const std::vector<Entry>& entries) {
  Counts c;
  c.asked = static_cast<int>(entries.size());
  for (const auto& e : entries) {
    if (!e.answered) continue;
    ++c.answered;
    if (e.right) ++c.right;
  }
  // Wrong and missed are derived, so right and wrong add up to answered, and answered and missed
  // to asked. Accuracy is measured over the answered questions: 10 asked, 8 answered and 6 right
  // give 2 wrong, 2 missed and an accuracy of 75.
  c.wrong = c.answered - c.right;
  c.missed = c.asked - c.answered;
  c.accuracy = c.answered ? static_cast<int>(round_half_even(100.0 * c.right / c.answered)) : 0;
  return c;
}

long long row_score(const Json& row) {
  if (!row.is_object()) return 0;
  auto it = row.find("score");
  if (it == row.end() || !it->is_number()) return 0;
  // A fractional score is cut towards zero, not rounded.
  return it->is_number_integer() ? it->get<long long>() : static_cast<long long>(it->get<double>());
}

std::string row_pid(const Json& row) {
  if (!row.is_object()) return "";
  auto it = row.find("pid");
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

// Exceptions are left to _build_review, which turns them into the smaller review. `shared` should
// be made from the same board, because its row_of holds row numbers in it.
Json full_review(const Player& player, const Room& room, const Json& board, const ReviewShared& shared) {
  const auto entries = read_history(player.history);
  const Counts c = count(entries);
  const int n_entries = c.asked;

  // Fastest and average over the right answers that were timed.
  std::optional<double> fastest;
  double sum = 0.0;
  int timed = 0;
  for (const auto& e : entries)
    if (e.right && e.secs) {
      if (!fastest || *e.secs < *fastest) fastest = e.secs;
      sum += *e.secs;
      ++timed;
    }
  std::optional<double> avg_secs;
  // Only the average is rounded; the fastest time is reported as stored. Times of 2.0, 3.5 and 4.0
  // seconds average 3.17 and show as 3.2.
  if (timed) avg_secs = one_decimal(sum / timed);

  const int streak = best_streak(player.history);

  // Categories answered at least twice, best first.
  struct Cat {
    std::string id;
    int right = 0, total = 0;
  };
  std::vector<Cat> cats;
  for (const auto& e : entries) {
    if (!e.answered) continue;
    Json cid = field_or_null(*e.raw, "category");
    // Answers without a usable category are gathered under "?".
    std::string id = cid.is_string() && !cid.get<std::string>().empty() ? cid.get<std::string>() : "?";
    auto it = std::find_if(cats.begin(), cats.end(), [&](const Cat& k) { return k.id == id; });
    if (it == cats.end()) {
      cats.push_back({id, 0, 0});
      it = cats.end() - 1;
    }
    ++it->total;
    if (e.right) ++it->right;
  }
  cats.erase(std::remove_if(cats.begin(), cats.end(), [](const Cat& k) { return k.total < 2; }), cats.end());
  // Multiplying crosswise avoids rounding: 3 of 4 against 2 of 3 compares 9 with 8, so 3 of 4
  // comes first. For 4 of 4 against 2 of 2 both products are 8, and the larger number right
  // decides. Full ties keep the order in which the categories were first answered.
  std::stable_sort(cats.begin(), cats.end(), [](const Cat& a, const Cat& b) {
    // right/total compared without division, then right.
    const long long lhs = static_cast<long long>(a.right) * b.total, rhs = static_cast<long long>(b.right) * a.total;
    if (lhs != rhs) return lhs > rhs;
    return a.right > b.right;
  });
  auto cat_json = [](const Cat& k) { return Json{{"name", category_name(k.id)}, {"right", k.right}, {"of", k.total}}; };
  Json best_category = cats.empty() ? Json() : cat_json(cats.front());
  // With a single category the worst would be the same as the best, so it is left null.
  Json worst_category = cats.size() >= 2 ? cat_json(cats.back()) : Json();

  Json solo = Json::array();
  int solo_count = 0;
  for (const auto& e : entries)
    if (e.right && e.others_right == 0) {
      ++solo_count;
      // The count covers every such question, but only the first three texts are listed.
      if (solo.size() < 3) solo.push_back(field_or_null(*e.raw, "q"));
    }

  // Where the player finished, by the final board.
  const std::size_t players = board.is_array() ? board.size() : 0;
  // Stays 0 for a player who is not on the board, which skips the remarks about places and sends a
  // null place.
  int place = 0;
  long long score = player.score;
  long long next_score = score;
  bool has_next = false;
  // The bound check keeps a row number taken from a longer board from reading past the end of this
  // one.
  if (auto at = shared.row_of.find(player.pid); at != shared.row_of.end() && at->second < players) {
    const std::size_t i = at->second;
    place = static_cast<int>(i) + 1;
    score = row_score(board[i]);
    if (i + 1 < players) {
      has_next = true;
      next_score = row_score(board[i + 1]);
    }
  }
  // Row 0 is taken as the winner and the row below as the next player, so the board must be sorted
  // best first. With no board the player's own score stands in and the gap to the leader is 0.
  const long long winner_score = players ? row_score(board[0]) : score;
  const long long behind_leader = std::max(0LL, winner_score - score);
  const long long ahead_of_next = has_next ? score - next_score : 0;

  // The verdict and the sign-off.
  std::string verdict = review_verdict(n_entries, c.answered, c.wrong, c.missed, c.accuracy);
  // The first matching rule wins, so remarks about the finishing place come before those about
  // style of play. A winner needs a lead of 501 for the first line; exactly 500 gets the second.
  // The lines for second and last need at least three players, so the loser of a two-player game
  // falls through to the later rules.
  std::string signoff;
  if (place == 1 && players > 1 && ahead_of_next > 500)
    signoff = "Top of the pile. Try to be gracious about it for at least a minute.";
  else if (place == 1 && players > 1)
    signoff = "Won it by a whisker. Say nothing and let them wonder.";
  else if (place == 2 && players > 2)
    signoff = fmt::format("Second by {}. That'll keep you up tonight.", behind_leader);
  else if (place > 0 && static_cast<std::size_t>(place) == players && players > 2)
    signoff = "Last. Somebody has to hold the wooden spoon, and you volunteered.";
  else if (streak >= 5)
    signoff = fmt::format("A run of {} without a wrong answer. Peaked beautifully.", streak);
  else if (c.missed > n_entries / 3)
    signoff = "Quite a lot of silence from your corner there.";
  else if (avg_secs && *avg_secs < 4.0)
    signoff = "Quick on the buzzer. Not always right, but quick.";
  else if (solo_count > 0)
    signoff = "You got one nobody else did. Hold onto that.";
  else
    signoff = "A respectable night's work. Nobody's writing home, but respectable.";

  Json timeline = Json::array();
  Json mistakes = Json::array();
  // The timeline has one item per history entry, unanswered ones included, so its length equals
  // "asked". Mistakes take only the questions answered wrongly.
  for (const auto& e : entries) {
    timeline.push_back(Json{{"right", e.right},
                            {"secs", e.secs ? Json(*e.secs) : Json()},
                            {"others", e.others_right}});
    if (e.answered && !e.right)
      mistakes.push_back(Json{{"q", field_or_null(*e.raw, "q")},
                              {"correct", field_or_null(*e.raw, "correct")},
                              {"yours", field_or_null(*e.raw, "yours")}});
  }

  Json r = Json::object();
  r["signoff"] = signoff;
  r["verdict"] = verdict;
  r["asked"] = c.asked;
  r["answered"] = c.answered;
  r["right"] = c.right;
  r["wrong"] = c.wrong;
  r["missed"] = c.missed;
  r["accuracy"] = c.accuracy;
  r["fastest"] = fastest ? Json(*fastest) : Json();
  r["avg_secs"] = avg_secs ? Json(*avg_secs) : Json();
  r["best_streak"] = streak;
  r["best_category"] = best_category;
  r["worst_category"] = worst_category;
  r["solo"] = solo;
  r["solo_count"] = solo_count;
  r["place"] = place ? Json(place) : Json();
  r["players"] = players;
  r["score"] = score;
  r["winner_score"] = winner_score;
  r["behind_leader"] = behind_leader;
  r["ahead_of_next"] = ahead_of_next;
  r["party_points"] = nullptr;
  // This key is left out, not set to null, when the game's order is missing or empty.
  if (room.game->order.is_array() && !room.game->order.empty()) r["trivia_right"] = c.right;
  r["room_accuracy"] = shared.room_accuracy ? Json(*shared.room_accuracy) : Json();
  r["room_fastest"] =
      shared.room_fastest ? Json{{"secs", *shared.room_fastest}, {"who", shared.room_fastest_who}} : Json();
  r["breakdown"] = points_breakdown(player);
  r["timeline"] = std::move(timeline);
  r["mistakes"] = std::move(mistakes);
  return r;
}

// What a phone gets when its review could not be made.
Json minimal_review(const Player& player) {
  // Stays all zeros if reading the history throws, so unreadable history alone does not stop this
  // fallback from returning a review.
  Counts c;
  try {
    c = count(read_history(player.history));
  } catch (...) {
  }
  return Json{{"asked", c.asked},     {"answered", c.answered}, {"right", c.right},
              {"wrong", c.wrong},     {"missed", c.missed},     {"accuracy", c.accuracy},
              {"verdict", ""},        {"signoff", ""},          {"mistakes", Json::array()}};
}

}  // namespace

// Each player's percentage weighs the same, however many questions they answered: 1 of 1 and 5 of
// 10 average to 75. Players who answered nothing are left out, and if nobody answered the room's
// accuracy stays empty.
ReviewShared::ReviewShared(const Room& room, const Json& board) {
  double acc_sum = 0.0;
  int acc_players = 0;
  for (const auto& p : room.players) {
    if (!p) continue;
    const auto theirs = read_history(p->history);
    const Counts pc = count(theirs);
    if (pc.answered > 0) {
      acc_sum += 100.0 * pc.right / pc.answered;
      ++acc_players;
    }
    // Only a strictly faster time takes over, so a tie stays with the player who comes first in
    // the room's list.
    for (const auto& e : theirs)
      if (e.right && e.secs && (!room_fastest || *e.secs < *room_fastest)) {
        room_fastest = e.secs;
        room_fastest_who = p->name;
      }
  }
  if (acc_players) room_accuracy = round_half_even(acc_sum / acc_players);
  // emplace keeps the first row stored for an id, so a repeated id does not move a player to a
  // lower place.
  if (board.is_array())
    for (std::size_t i = 0; i < board.size(); ++i) row_of.emplace(row_pid(board[i]), i);
}

std::string review_verdict(int entries, int answered, int wrong, int missed, int accuracy) {
  std::string v;
  if (answered == 0)
    return "You watched. That's a choice.";  // nobody can say they skipped "half"
  // Tested before the percentages because accuracy is rounded: 299 right out of 300 comes out as
  // 100 yet still has one wrong.
  if (wrong == 0)
    v = "Not one wrong. Insufferable.";
  else if (accuracy >= 80)
    v = "Very nearly flawless. Very nearly.";
  else if (accuracy >= 60)
    v = "Solidly above average. Nobody writes songs about that.";
  else if (accuracy >= 40)
    v = "A game of two halves, mostly the second one.";
  else if (accuracy >= 20)
    v = "You were there. Physically.";
  else
    v = "Bold strategy. Did not pay off.";
  // Replaces whichever grade was chosen above. Out of 12 questions, 4 missed are enough; out of 5,
  // a third is only 1, so the minimum of 2 applies.
  if (missed >= 1 && missed >= std::max(2, entries / 3))
    v = "Half the battle is turning up. You did the other half.";
  return v;
}

// The same run the reveals counted live (the streak bonus, the commentary and
// the highlight card): right trivia answers in a row, ended by a wrong one; a
// question left unanswered and the wager question neither add to it nor end it.
int best_streak(const Json& history) {
  // For right, right, unanswered, right, wrong, right, the run goes 1, 2, 2, 3, 0, 1 and the
  // result is 3.
  int best = 0, run = 0;
  for (const auto& e : read_history(history)) {
    if (e.wager || !e.answered) continue;
    run = e.right ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Reads every player's history on each call. To build reviews for a whole room, make one
// ReviewShared and use the other overload.
Json _build_review(const Player& player, const Room& room, const Json& board) {
  std::optional<ReviewShared> shared;
  try {
    // Built inside an optional so that a failure here is caught and logged apart from one in the
    // player's own review.
    shared.emplace(room, board);
  } catch (...) {
  }
  if (shared) return _build_review(player, room, board, *shared);
  game_warn("couldn't build the end-of-game summary for {}: the room's figures failed", msg::log_text(player.name));
  return minimal_review(player);
}

Json _build_review(const Player& player, const Room& room, const Json& board, const ReviewShared& shared) {
  try {
    return full_review(player, room, board, shared);
  } catch (const std::exception& e) {
    game_warn("couldn't build the end-of-game summary for {}: {}", msg::log_text(player.name), e.what());
  } catch (...) {
    game_warn("couldn't build the end-of-game summary for {}: unknown error", msg::log_text(player.name));
  }
  return minimal_review(player);
}

std::optional<Json> rivalry_card(const Json& rivalry) {
  if (!rivalry.is_object()) return std::nullopt;
  auto headline = rivalry.find("headline");
  auto caption = rivalry.find("caption");
  // A card needs a headline, while a missing caption still leaves a card.
  if (headline == rivalry.end() || !headline->is_string()) return std::nullopt;
  return Json{{"type", "rivalry"},
              {"title", "⚔️ Rivalry Watch"},
              {"headline", *headline},
              {"sub", ""},
              {"caption", caption != rivalry.end() && caption->is_string() ? *caption : Json("")}};
}

// The card goes in second, behind the reel's opening card, or first when the reel is empty.
// Anything that is not a list is discarded and a new reel started.
void insert_rivalry_card(Json& reel, const Json& card) {
  if (!reel.is_array()) reel = Json::array();
  const std::size_t at = std::min<std::size_t>(1, reel.size());
  reel.insert(reel.begin() + static_cast<std::ptrdiff_t>(at), card);
}

// ---- the rivalry ----

namespace {

// Picks the set by the length of the run: 4 or more, 2 to 3, or less. The placeholders must be
// among those rivalry_from_season fills: holder, other, streak, hwin and owin.
const std::vector<std::string>& rivalry_captions(long long streak) {
  static const std::vector<std::string> long_run{
      "{holder} has now beaten {other} {streak} games in a row. This is bordering on bullying.",
      "{streak} straight wins for {holder} over {other}. {other} may need a new hobby.",
      "{holder} over {other} again. That's {streak} in a row. Somebody call it a dynasty.",
      "{other} has lost to {holder} {streak} times running. Hope springs eternal.",
      "{streak} in a row for {holder}. {other} is starting to take it personally.",
      "{holder} {hwin}, {other} {owin}, and a run of {streak}. One-sided is putting it kindly.",
      "Another win for {holder} over {other}: {streak} on the trot. {other}, your moment will come. Probably.",
  };
  static const std::vector<std::string> brewing{
      "That's {streak} in a row for {holder} over {other}. A rivalry is officially brewing.",
      "{holder} has the edge on {other}: {streak} wins running. {other} will want revenge.",
      "{streak} straight for {holder} against {other}. Things are getting spicy.",
      "{holder} leads {other} {hwin}–{owin} and has won the last {streak}. Watch this space.",
      "{other} keeps finishing behind {holder}. {streak} in a row now. Rematch, anyone?",
  };
  static const std::vector<std::string> even{
      "The {holder}–{other} saga continues. Currently {hwin}–{owin}. Grab popcorn.",
      "{holder} takes this round against {other}. It's {hwin}–{owin} overall.",
      "{holder} and {other} meet again, and {holder} wins this time. {hwin}–{owin}.",
      "Honours even-ish: {holder} {hwin}, {other} {owin}. The rivalry rolls on.",
      "{holder} strikes back against {other}. {hwin}–{owin}, and counting.",
  };
  if (streak >= 4) return long_run;
  if (streak >= 2) return brewing;
  return even;
}

// Fractions are cut towards zero, and anything that is not a number counts as 0.
long long whole_of(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number()) return static_cast<long long>(v.get<double>());
  return 0;
}

std::string text_or(const Json& obj, const std::string& key, const std::string& fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string() || it->get<std::string>().empty()) return fallback;
  return it->get<std::string>();
}

/// The two players of a head-to-head record, by its `names` (a name may
/// itself hold "|", so the key is split only when there is nothing else).
std::vector<std::string> record_players(const std::string& key, const Json& rec) {
  // Gives exactly two keys or none, which the caller checks. Without two names, the key "x|y"
  // yields x and y, but "x|y|z" yields nothing because the split would be ambiguous.
  std::vector<std::string> out;
  static const Json none;
  auto found = rec.find("names");
  const Json& names = found != rec.end() ? *found : none;
  if (names.is_object())
    for (auto it = names.begin(); it != names.end(); ++it) out.push_back(it.key());
  if (out.size() == 2) return out;
  out.clear();
  if (std::count(key.begin(), key.end(), '|') == 1) {
    const auto bar = key.find('|');
    out = {key.substr(0, bar), key.substr(bar + 1)};
  }
  return out;
}

}  // namespace

std::optional<Json> rivalry_from_season(const Json& season, const Json& board) {
  if (!board.is_array() || board.size() < 2 || !season.is_object()) return std::nullopt;
  // Names on the board are turned into season keys, since the records are matched by key and not
  // by display name.
  std::set<std::string> tonight;
  for (const auto& row : board)
    if (row.is_object()) tonight.insert(season_player_key(text_or(row, "name", "")));

  auto h2h = season.find("h2h");
  if (h2h == season.end() || !h2h->is_object()) return std::nullopt;
  const Json* best = nullptr;
  long long best_weight = 0;
  for (auto it = h2h->begin(); it != h2h->end(); ++it) {
    const Json& rec = it.value();
    if (!rec.is_object()) continue;
    const auto pair = record_players(it.key(), rec);
    if (pair.size() != 2 || !tonight.count(pair[0]) || !tonight.count(pair[1])) continue;
    long long total = 0;
    auto wins = rec.find("wins");
    if (wins != rec.end() && wins->is_object())
      for (const auto& w : *wins) total += whole_of(w);
    // A pair needs at least two recorded wins between them to count as a rivalry.
    if (total < 2) continue;
    // A run weighs ten times as much as a win: 3 in a row over 5 wins scores 35 and beats a run of
    // 1 over 20 wins, which scores 30. On equal weight the record met first stays.
    const long long weight = whole_of(rec.value("streak", Json(0))) * 10 + total;
    if (!best || weight > best_weight) {
      best = &rec;
      best_weight = weight;
    }
  }
  if (!best) return std::nullopt;

  const Json& rec = *best;
  // Missing or mistyped parts become empty objects, so the lookups below need no further checks.
  const Json names = rec.contains("names") && rec["names"].is_object() ? rec["names"] : Json::object();
  const Json wins = rec.contains("wins") && rec["wins"].is_object() ? rec["wins"] : Json::object();
  auto display = [&](const std::string& key) { return text_or(names, key, key); };

  std::string holder_key, holder, other_key, other;
  // The streak holder is stored as a key and needs its display name looked up, whereas the last
  // winner is used as the name itself and its key is worked out from it. With neither, the key
  // stays empty and the holder's wins count as 0.
  if (rec.contains("streak_holder") && rec["streak_holder"].is_string() &&
      !rec["streak_holder"].get<std::string>().empty()) {
    holder_key = rec["streak_holder"].get<std::string>();
    holder = display(holder_key);
  } else if (auto w = text_or(rec, "last_winner", ""); !w.empty()) {
    holder = w;
    holder_key = season_player_key(w);
  } else {
    holder = "Someone";
  }
  // The other player is the first one in the wins who is not the holder. If only the holder is
  // listed there, the last loser's name is used instead.
  for (auto it = wins.begin(); it != wins.end(); ++it)
    if (it.key() != holder_key) {
      other_key = it.key();
      other = display(other_key);
      break;
    }
  if (other.empty()) {
    other = text_or(rec, "last_loser", "someone");
    other_key = season_player_key(other);
  }
  const long long hwin = holder_key.empty() ? 0 : whole_of(wins.value(holder_key, Json(0)));
  const long long owin = whole_of(wins.value(other_key, Json(0)));
  const long long streak = whole_of(rec.value("streak", Json(0)));

  const QuipValues values{{"holder", holder},
                          {"other", other},
                          {"streak", std::to_string(streak)},
                          {"hwin", std::to_string(hwin)},
                          {"owin", std::to_string(owin)}};
  // A run of 4 or more shows just the two names; a shorter one shows the tally between them, such
  // as 3–2.
  const std::string headline = streak >= 4 ? holder + " vs " + other
                                           : holder + " " + std::to_string(hwin) + "\u2013" + std::to_string(owin) +
                                                 " " + other;
  const auto& captions = rivalry_captions(streak);
  const std::string& tpl =
      captions[static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(captions.size()) - 1))];
  return Json{{"headline", headline}, {"caption", _fill(tpl, values)}};
}

std::optional<Json> rivalry_card_for(const Json& board) {
  auto line = rivalry_from_season(season_load(), board);
  if (!line) return std::nullopt;
  return rivalry_card(*line);
}

}  // namespace ploverly
