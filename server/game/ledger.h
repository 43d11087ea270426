#pragma once
// Every point a player gains or loses moves through award(), which records
// where it came from, so a score always equals the sum of its ledger. The
// away policy settles, at every round's close, the players who could not
// answer: credited at their own average ("par", within a small allowance),
// or simply excused.
#include <map>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/game/away.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Display label of each point source; a source not listed shows as its own
/// text in title case ("trivia-par" → "Trivia-Par").
extern const std::map<std::string, std::string> SOURCE_LABELS;
/// The label for a source (see SOURCE_LABELS).
std::string source_label(const std::string& source);

inline constexpr const char* AWAY_POLICIES[] = {"par", "excused", "strict"};
inline constexpr int PAR_MAX_QUESTIONS = 3;
inline constexpr double PAR_MAX_FRACTION = 0.25;
/// Answer times outside 0..this many seconds are not recorded.
inline constexpr double NOTE_ANSWER_MAX_SECS = 600.0;

/// Move `points` (whole part) onto the player's score under `source`. A loss
/// is cut so the score never goes below 0; nothing is recorded when the
/// amount comes to 0. Returns the points actually moved.
int award(Player& player, double points, const std::string& source);

/// The room's away policy: "par", "excused" or "strict" (anything else: "par").
std::string away_policy(const Room& room);
/// The player's average per settled round, rounded half to even, at least 0.
int par_value(const Player& player, const Room& room);
/// How many missed rounds a game may credit at par: a quarter of
/// num_questions (8 when 0 or missing), 0..PAR_MAX_QUESTIONS.
int par_allowance(const Room& room);

struct AwayCredit {
  std::string policy;  ///< the outcome recorded: "par", "excused" or "strict"
  int credited = 0;
};
/// Settle one missed round for one player by the room's policy: records the
/// outcome in away_questions under `round_no`, logs it and adds a live note.
AwayCredit credit_away(Room& room, Player& player, int round_no, const std::string& source);

struct AwayDecision {
  std::string pid;
  std::string name;
  std::string policy;
  int credited = 0;
};
/// Close a round for the away policy: counts the round in every player's
/// `faced` (except those who joined during the current question), credits
/// those who were away for it and got no answer in, and empties the round's
/// took-part and went-away sets. Returns one decision per away player settled.
std::vector<AwayDecision> settle_round(Room& room, const std::string& source);

/// Record who got an answer in during this round (call before settle_round).
void took_part(Room& room, const std::vector<std::string>& pids);
/// The same for a round's answer map (player id → anything) or a list of ids.
void took_part(Room& room, const Json& answers);

/// Stamp the start of a round (the rules cards call this).
void mark_round(Room& room, const std::string& kind);
/// Record how long the player took to answer, for the live view: measured
/// from q_start for "trivia", otherwise from the round's stamp (q_start when
/// no round was stamped, or now). Times outside 0..600 s are dropped.
void note_answer(Room& room, Player& player, const std::string& source);

/// Per-source totals of the ledger, largest first (ties in order of first
/// entry), zero totals left out: [{source, label, points}].
Json points_breakdown(const Player& player);

/// Round half to even (the game's rounding everywhere).
long long round_half_even(double v);

}  // namespace ploverly
