/*
 * Keeps scores and their ledger in step and settles each round for players who were away. During a
 * round, mark_round stamps its start, note_answer measures against that stamp, and took_part
 * collects who answered. settle_round then reads that set at the close, sends the absent through
 * credit_away, and empties the set for the next round. Par credits go through award like other
 * points, under the source name plus "-par", so points_breakdown lists them as rows of their own.
 */
#include "server/game/ledger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/runtime/clock.h"

namespace ploverly {

const std::map<std::string, std::string> SOURCE_LABELS = {
    {"trivia", "Questions"},      {"wager", "Wager"},
    {"wipeout", "Wipeout"},       {"race", "Horse Race"},
    {"lie", "Lie Detector"},      {"draw", "Draw It"},
    {"number", "Guess the Number"}, {"reveal", "Slow Reveal"},
    {"music", "Name That Tune"},  {"potato", "Hot Potato"},
    {"fillin", "Fill in the Blank"}, {"binary", "Two-option rounds"},
    {"oddone", "Odd One Out"},    {"guesswho", "Guess Who"},
};

std::string source_label(const std::string& source) {
  auto it = SOURCE_LABELS.find(source);
  if (it != SOURCE_LABELS.end()) return it->second;
  // Title case: the first letter of every run of letters upper-case.
  std::string out = source;
  // A digit or sign ends a run of letters, so "round2go" becomes "Round2Go".
  bool in_word = false;
  for (char& c : out) {
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (letter)
      c = static_cast<char>(in_word ? std::tolower(static_cast<unsigned char>(c))
                                    : std::toupper(static_cast<unsigned char>(c)));
    in_word = letter;
  }
  return out;
}

// 2.5 gives 2 and 3.5 gives 4; NaN and infinities give 0.
long long round_half_even(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
  // The largest long long becomes 2^63 as a double, one more than the type holds, so the test
  // needs >= to keep the cast below in range.
  if (r >= static_cast<double>(std::numeric_limits<long long>::max())) return std::numeric_limits<long long>::max();
  if (r <= static_cast<double>(std::numeric_limits<long long>::min())) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

int award(Player& player, double points, const std::string& source) {
  if (!std::isfinite(points)) return 0;
  // Whole part only, and kept inside what a score can hold.
  double whole = std::trunc(points);
  // This int subtraction cannot overflow as long as the score is not negative, which the cut below
  // maintains: with a score of 30, a loss of 50 moves only -30.
  const double room_up = static_cast<double>(std::numeric_limits<int>::max() - player.score);
  whole = std::min(whole, room_up);
  if (whole < -player.score) whole = -player.score;
  const int moved = static_cast<int>(whole);
  if (moved == 0) return 0;
  // Score and ledger change together, by the amount really moved and not the amount asked for, or
  // their sums would drift apart.
  player.score += moved;
  player.ledger.emplace_back(source, moved);
  return moved;
}

std::string away_policy(const Room& room) {
  const std::string v = msg::lower(msg::trim(msg::as_text(msg::field(room.settings, "away_policy"))));
  for (const char* p : AWAY_POLICIES)
    if (v == p) return v;
  return "par";
}

// Before any round is settled, the length of the history stands in for `faced`, and 1 for an empty
// history. A score of 250 over 4 rounds is 62.5, which rounds to 62.
int par_value(const Player& player, const Room&) {
  int divisor = player.faced;
  if (divisor == 0) divisor = player.history.is_array() ? static_cast<int>(player.history.size()) : 0;
  divisor = std::max(divisor, 1);
  const long long v = round_half_even(static_cast<double>(player.score) / divisor);
  return static_cast<int>(std::clamp<long long>(v, 0, std::numeric_limits<int>::max()));
}

int par_allowance(const Room& room) {
  long long total = msg::as_int(msg::field(room.settings, "num_questions")).value_or(0);
  if (total == 0) total = 8;
  total = std::max<long long>(total, 1);
  // The fraction is dropped: 8 questions allow 2 par credits, 3 questions allow none, and 20 give
  // 5, cut to 3.
  const double share = std::trunc(static_cast<double>(total) * PAR_MAX_FRACTION);
  return static_cast<int>(std::clamp(share, 0.0, static_cast<double>(PAR_MAX_QUESTIONS)));
}

AwayCredit credit_away(Room& room, Player& player, int round_no, const std::string& source) {
  const std::string policy = away_policy(room);
  AwayCredit out;
  if (policy == "par") {
    // Counts the par outcomes already recorded for this player. One that came to 0 points is still
    // recorded as "par" and uses up the allowance.
    int used = 0;
    if (player.away_questions.is_object())
      for (const auto& [k, v] : player.away_questions.items())
        if (v.is_string() && v.get<std::string>() == "par") ++used;
    if (used < par_allowance(room)) {
      out.credited = award(player, par_value(player, room), source + "-par");
      out.policy = "par";
    } else {
      out.policy = "excused";
    }
  } else {
    // "excused" and "strict" both move no points here; they differ only in the outcome recorded
    // and shown.
    out.policy = policy;
  }
  if (!player.away_questions.is_object()) player.away_questions = Json::object();
  player.away_questions[std::to_string(round_no)] = out.policy;
  game_info("room {}: {} was away for q{} -> {} ({:+d})", room.code, msg::log_text(player.name), round_no,
            out.policy, out.credited);
  // Uses the plain source, without "-par", so the note names the round itself.
  const std::string label = source_label(source);
  if (out.credited != 0)
    live_note(room, "par",
              player.name + " missed the " + label + " round — credited " + std::to_string(out.credited) +
                  " at par");
  else
    live_note(room, "missed", player.name + " missed the " + label + " round — " + out.policy +
                                  ", no points either way");
  return out;
}

std::vector<AwayDecision> settle_round(Room& room, const std::string& source) {
  ++room.round_no;
  std::vector<AwayDecision> decisions;
  // Iterate over a copy: crediting never changes the player list, but a
  // copy keeps that true whatever the log and live note do.
  const auto players = room.players;
  for (const auto& p : players) {
    if (joined_this_step(room, *p)) continue;
    // Tested before presence, so somebody who answered and then dropped out gets no away credit.
    if (room.game->round_took_part.count(p->pid)) {
      ++p->faced;
      continue;
    }
    if (presence(*p) != "away" && !room.game->round_went_away.count(p->pid)) {
      // Merely unsteady players had the question and the clock.
      ++p->faced;
      continue;
    }
    // Credit comes before `faced` goes up, so the missed round does not lower the average: 200
    // points over 4 rounds earn 50, but over 5 would earn 40.
    AwayCredit c = credit_away(room, *p, room.round_no, source);
    ++p->faced;
    decisions.push_back({p->pid, p->name, c.policy, c.credited});
  }
  room.game->round_took_part.clear();
  room.game->round_went_away.clear();
  return decisions;
}

void took_part(Room& room, const std::vector<std::string>& pids) {
  for (const auto& pid : pids) room.game->round_took_part.insert(pid);
}

// Only the ids matter: a key counts whatever its value, and list items that are not strings are
// passed over.
void took_part(Room& room, const Json& answers) {
  if (answers.is_object()) {
    for (const auto& [pid, v] : answers.items()) room.game->round_took_part.insert(pid);
  } else if (answers.is_array()) {
    for (const auto& pid : answers)
      if (pid.is_string()) room.game->round_took_part.insert(pid.get<std::string>());
  }
}

void mark_round(Room& room, const std::string& kind) {
  room.game->round_start = runtime::mono();
  room.game->round_kind = kind;
}

void note_answer(Room& room, Player& player, const std::string& source) {
  const double now = runtime::mono();
  double base;
  if (source == "trivia")
    base = room.game->q_start;
  else if (room.game->round_start != 0.0)
    base = room.game->round_start;
  else if (room.game->q_start != 0.0)
    base = room.game->q_start;
  else
    base = now;
  const double secs = now - base;
  // Written as a negated range so that NaN is dropped too.
  if (!(secs >= 0.0 && secs <= NOTE_ANSWER_MAX_SECS)) return;
  player.speeds[source].push_back(std::nearbyint(secs * 100.0) / 100.0);
}

Json points_breakdown(const Player& player) {
  struct Row {
    std::string source;
    long long total;
    std::size_t first;
  };
  // Rows are created in order of first entry, which the stable sort relies on for ties. Entries
  // trivia 100, wager -50, trivia 50, lie 150 give trivia 150, lie 150, wager -50.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < player.ledger.size(); ++i) {
    // Named plainly, not as a structured binding: clang 14 cannot capture those.
    const auto& source = player.ledger[i].first;
    const auto pts = player.ledger[i].second;
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.source == source; });
    if (it == rows.end())
      rows.push_back({source, pts, i});
    else
      it->total += pts;
  }
  // Drops sources whose gains and losses cancel out; negative totals stay and sort last.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return r.total == 0; }), rows.end());
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
  Json out = Json::array();
  for (const auto& r : rows)
    out.push_back(Json{{"source", r.source}, {"label", source_label(r.source)}, {"points", r.total}});
  return out;
}

}  // namespace ploverly
