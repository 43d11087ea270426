/*
 * Gathers memorable moments while a game runs and turns them into the cards of the closing reel.
 * The note functions append small tagged JSON records to the game's own list; build_highlights
 * later filters that list by tag and combines it with the final board and the players' streaks and
 * worst places. It therefore has to run while the room still holds the finished game. Captions
 * come from shared template pools through _cap, which avoids repeating a line within one reel.
 */
#include "server/game/highlights.h"

#include <algorithm>

#include "server/runtime/random.h"

namespace ploverly {

// ---- records ----

namespace {

// The list is created on the first record: whatever the field holds before that, if it is not an
// array, is replaced by an empty one.
void note(Room& room, Json record) {
  if (!room.game->highlights.is_array()) room.game->highlights = Json::array();
  room.game->highlights.push_back(std::move(record));
}

}  // namespace

void note_confident(Room& room, const std::string& question, const std::string& wrong_text,
                    const std::string& correct_text, int count) {
  // The "type" text is the key by which records() finds these entries again, so it has to match
  // the text build_highlights asks for.
  note(room, Json{{"type", "confident"},
                  {"question", question},
                  {"wrong_text", wrong_text},
                  {"correct_text", correct_text},
                  {"count", count}});
}

void note_number(Room& room, const std::string& name, const std::string& question, const std::string& guess,
                 const std::string& answer, const std::string& off) {
  // Guess, answer and distance arrive as finished text and go onto the card as they are; no
  // arithmetic is done on them later.
  note(room, Json{{"type", "number"},
                  {"name", name},
                  {"question", question},
                  {"guess", guess},
                  {"answer", answer},
                  {"off", off}});
}

void note_lie(Room& room, const std::string& name, const std::string& text, const std::string& prompt,
              const std::string& truth, int count) {
  note(room, Json{{"type", "lie"},
                  {"name", name},
                  {"text", text},
                  {"prompt", prompt},
                  {"truth", truth},
                  {"count", count}});
}

void note_draw(Room& room, const std::string& name, const std::string& prompt, const std::string& img, int count) {
  note(room, Json{{"type", "draw"}, {"name", name}, {"prompt", prompt}, {"img", img}, {"count", count}});
}

void note_reveal(Room& room, const std::string& name, double pct, const std::string& answer) {
  note(room, Json{{"type", "reveal"}, {"name", name}, {"pct", pct}, {"answer", answer}});
}

// ---- formatting ----

std::string _ordinal(long long n) {
  // The remainder of a negative number is negative in C++, so adding the modulus and reducing
  // again brings it into range: -1 gives 99 here and 9 below.
  const long long m100 = ((n % 100) + 100) % 100;
  const long long m10 = ((n % 10) + 10) % 10;
  const char* suffix = "th";
  // Numbers ending in 11, 12 or 13 keep "th" despite their last digit: 112 gives 12 and stays
  // "112th", while 121 gives 21 and becomes "121st".
  if (m100 < 10 || m100 > 20) {
    if (m10 == 1)
      suffix = "st";
    else if (m10 == 2)
      suffix = "nd";
    else if (m10 == 3)
      suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string _thousands(long long n) {
  // The sign is cut from the text rather than by negating the number, which would overflow for the
  // smallest long long. It also keeps the minus out of the digit count below.
  std::string digits = std::to_string(n);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  const std::size_t len = digits.size();
  for (std::size_t i = 0; i < len; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before index 1 (six left) and index 4 (three left), giving 1,234,567. The i > 0 test stops
    // 123456 from starting with a comma.
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return sign + out;
}

// Tries the pool in random order and takes the first line whose filled text is not in `used`, then
// records it there. Comparing filled text rather than templates also catches two templates that
// come out alike. An empty pool gives an empty caption and marks nothing.
std::string _cap(std::set<std::string>& used, const std::vector<std::string>& pool, const QuipValues& values) {
  if (pool.empty()) return "";
  // Shuffled as a copy, because the pool is shared and constant.
  std::vector<std::string> order = pool;
  std::shuffle(order.begin(), order.end(), runtime::rng());
  std::string chosen;
  bool found = false;
  for (const auto& tpl : order) {
    std::string text = _fill(tpl, values);
    if (!used.count(text)) {
      chosen = std::move(text);
      found = true;
      break;
    }
  }
  // Every line has been used already, so one is repeated rather than leaving the card without a
  // caption.
  if (!found) chosen = _fill(order.front(), values);
  used.insert(chosen);
  return chosen;
}

// ---- the reel ----

namespace {

// Missing and null fields become empty text, and values that are not strings are written as JSON,
// so a number 12 reads "12".
std::string text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Fractions are cut toward zero (99.9 gives 99); missing or non-numeric values count as 0, text
// such as "12" included.
long long number_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number()) return static_cast<long long>(it->get<double>());
  return 0;
}

std::string points(long long score) { return _thousands(score) + " points"; }

std::string quoted(const std::string& s) { return "\u201C" + s + "\u201D"; }

Json card(const char* type, const char* title, std::string headline, std::string sub, std::string caption) {
  return Json{{"type", type},
              {"title", title},
              {"headline", std::move(headline)},
              {"sub", std::move(sub)},
              {"caption", std::move(caption)}};
}

/// Records of one kind, in the order they were noted.
std::vector<const Json*> records(const Room& room, const char* type) {
  // The pointers lead into the game's own list, so they hold only as long as nothing is appended
  // to it and the game is not dropped.
  std::vector<const Json*> out;
  if (!room.game->highlights.is_array()) return out;
  for (const auto& r : room.game->highlights)
    if (r.is_object() && text_of(r, "type") == type) out.push_back(&r);
  return out;
}

/// The record with the highest count, the first one on a tie.
const Json* most_counted(const std::vector<const Json*>& recs) {
  const Json* best = nullptr;
  // The strict comparison keeps the earlier record on a tie: counts 2, 3, 3 choose the second one.
  for (const Json* r : recs)
    if (!best || number_of(*r, "count") > number_of(*best, "count")) best = r;
  return best;
}

const Json* any_of(const std::vector<const Json*>& recs) {
  // Without this check the upper bound of the draw would be -1 for an empty list.
  if (recs.empty()) return nullptr;
  return recs[static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(recs.size()) - 1))];
}

}  // namespace

// Cards are added in order of priority, since the cut at the end removes the last ones. The board
// must already be in final order, roll-off included, because places are read from row positions.
Json build_highlights(Room& room, const Json& board) {
  Json cards = Json::array();
  // Shared by every caption of this reel and discarded with it, so the next reel starts fresh.
  std::set<std::string> used;
  auto cap = [&](const char* pool, const QuipValues& values) { return _cap(used, caption_pool(pool), values); };

  std::vector<Json> rows;
  if (board.is_array())
    for (const auto& r : board)
      if (r.is_object()) rows.push_back(r);
  const std::size_t n = rows.size();

  if (n >= 1) {
    const Json& first = rows[0];
    cards.push_back(card("champion", "🏆 Tonight's Champion", text_of(first, "name"), points(number_of(first, "score")),
                         cap("CAP_CHAMPION", {{"n", text_of(first, "name")}})));
  }
  if (n >= 2) {
    const Json& first = rows[0];
    const Json& second = rows[1];
    const std::string a = text_of(first, "name"), b = text_of(second, "name");
    cards.push_back(card("runnerup", "🥈 So Very Nearly", b, points(number_of(second, "score")),
                         cap("CAP_RUNNERUP", {{"n", b}, {"w", a}})));
    // A tie settled by a roll-off has margin 0 and still gets the close card. At 1000 points
    // against 850 the margin of 150 is close too; against 849 it is a commanding win.
    const long long margin = number_of(first, "score") - number_of(second, "score");
    if (margin <= 150) {
      cards.push_back(card("close", "😬 Photo Finish", "Won by " + std::to_string(margin), a + " over " + b,
                           cap("CAP_CLOSE", {{"m", std::to_string(margin)}, {"a", a}, {"b", b}})));
    } else {
      cards.push_back(card("margin", "💪 Commanding Win", "By " + _thousands(margin), a + " ran away with it",
                           cap("CAP_MARGIN", {{"m", _thousands(margin)}, {"a", a}, {"b", b}})));
    }
  }

  // The biggest climb from a player's worst place to their final one.
  {
    const Json* best_row = nullptr;
    long long best_climb = 0, best_worst = 0, best_final = 0;
    for (std::size_t i = 0; i < n; ++i) {
      auto p = room.find_player(text_of(rows[i], "pid"));
      if (!p) continue;  // gone from the room: no comeback card for them
      const long long final_place = static_cast<long long>(i) + 1;
      // A worst rank of 0 or less counts as not recorded, and the final place stands in for it,
      // which makes the climb 0. Someone once 6th who ends at index 1 is 2nd, with a climb of 4.
      const long long worst = p->_worst_rank > 0 ? p->_worst_rank : final_place;
      const long long climb = worst - final_place;
      // Starting from 0 with a strict comparison, only a real climb counts, and equal climbs go to
      // the better placed player.
      if (climb > best_climb) {
        best_row = &rows[i];
        best_climb = climb;
        best_worst = worst;
        best_final = final_place;
      }
    }
    if (best_row && best_climb >= 1) {
      const std::string name = text_of(*best_row, "name");
      const std::string a = _ordinal(best_worst), b = _ordinal(best_final);
      cards.push_back(card("upset", "📈 Biggest Comeback", name, a + " → " + b,
                           cap("CAP_UPSET", {{"n", name}, {"a", a}, {"b", b}})));
    }
  }

  if (const Json* lie = most_counted(records(room, "lie"))) {
    const std::string t = text_of(*lie, "text"), who = text_of(*lie, "name");
    const std::string c = std::to_string(number_of(*lie, "count"));
    cards.push_back(card("lie", "🤥 Best Lie", quoted(t), "by " + who + " · fooled " + c,
                         cap("CAP_LIE", {{"t", t}, {"n", who}, {"c", c}})));
  }

  if (const Json* draw = most_counted(records(room, "draw"))) {
    const std::string who = text_of(*draw, "name"), prompt = text_of(*draw, "prompt");
    Json c = card("draw", "🎨 Masterpiece of the Night", who, quoted(prompt),
                  cap("CAP_DRAW", {{"p", prompt}, {"n", who}}));
    // Added separately because card() takes only text; the key is present even without a picture,
    // as null.
    c["img"] = draw->contains("img") ? (*draw)["img"] : Json();
    cards.push_back(std::move(c));
  }

  if (const Json* num = any_of(records(room, "number"))) {
    const std::string who = text_of(*num, "name"), guess = text_of(*num, "guess");
    const std::string ans = text_of(*num, "answer"), off = text_of(*num, "off");
    cards.push_back(card("number", "🔢 Wildest Guess", guess, who + " · answer was " + ans,
                         cap("CAP_NUMBER", {{"ans", ans}, {"n", who}, {"g", guess}, {"off", off}})));
  }

  if (const Json* conf = any_of(records(room, "confident"))) {
    const std::string wrong = text_of(*conf, "wrong_text"), right = text_of(*conf, "correct_text");
    const std::string c = std::to_string(number_of(*conf, "count"));
    cards.push_back(card("confident", "🤦 Collective Brain Fade", quoted(wrong) + "?!", "It was " + quoted(right),
                         cap("CAP_CONFIDENT", {{"c", c}, {"w", wrong}, {"r", right}})));
  }

  {
    const Player* hottest = nullptr;
    // The null and empty checks must come before the dereference. Players are taken from the room
    // rather than the board, and the first in room order wins a tie.
    for (const auto& p : room.players)
      if (p && p->_max_streak && (!hottest || *p->_max_streak > *hottest->_max_streak)) hottest = p.get();
    // A single right answer is no streak, so the card needs at least two in a row.
    if (hottest && *hottest->_max_streak >= 2) {
      const std::string c = std::to_string(*hottest->_max_streak);
      cards.push_back(card("streak", "🔥 Hottest Streak", hottest->name, c + " correct in a row",
                           cap("CAP_STREAK", {{"c", c}, {"n", hottest->name}})));
    }
  }

  // With only two rows the last one is the runner-up, who already has a card.
  if (n >= 3) {
    const Json& last = rows.back();
    cards.push_back(card("spoon", "🥄 Wooden Spoon", text_of(last, "name"), points(number_of(last, "score")),
                         cap("CAP_SPOON", {{"n", text_of(last, "name")}})));
  }

  // Negative scores lower the sum, and a total of 0 or less gets no card.
  long long total = 0;
  for (const auto& r : rows) total += number_of(r, "score");
  if (total > 0) {
    const std::string sub = "banked by " + std::to_string(n) + " player" + (n == 1 ? "" : "s");
    cards.push_back(card("total", "🎉 Team Effort", points(total), sub,
                         cap("CAP_TOTAL", {{"t", _thousands(total)}, {"p", std::to_string(n)}})));
  }

  // Trimmed from the back, so the team total and the wooden spoon are the first to go when many
  // records produced cards.
  if (cards.size() > MAX_HIGHLIGHTS) cards.erase(cards.begin() + MAX_HIGHLIGHTS, cards.end());
  return cards;
}

}  // namespace ploverly
