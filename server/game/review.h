#pragma once
// Each phone's personal review at the end of a game, and the rivalry card of
// the highlight reel.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// The review record of one player from their history: counts, accuracy,
/// fastest and average right answer, best streak, best and worst category,
/// the questions only they got right, the comparisons with the room (by the
/// final `board`, after any roll-off), points breakdown, timeline and
/// mistakes, with a verdict and a sign-off. Never fails: if something in it
/// goes wrong the failure is logged and a minimal record (asked, answered,
/// right, wrong, missed, accuracy, empty verdict, sign-off and mistakes)
/// comes back instead.
Json _build_review(const Player& player, const Room& room, const Json& board);

/// What every review of one game shares (the room's accuracy and fastest
/// answer, each player's place on the board), worked out once so that the
/// reviews of a whole room cost O(players), not O(players^2).
struct ReviewShared {
  ReviewShared(const Room& room, const Json& board);
  std::optional<long long> room_accuracy;
  std::optional<double> room_fastest;
  std::string room_fastest_who;
  std::unordered_map<std::string, std::size_t> row_of;  ///< pid -> first row on the board
};
/// The same review with the shared part given.
Json _build_review(const Player& player, const Room& room, const Json& board, const ReviewShared& shared);

/// The verdict line for the counts (the first matching rule, then the
/// "turning up" override for many missed questions).
std::string review_verdict(int entries, int answered, int wrong, int missed, int accuracy);

/// The longest run of consecutive right entries in a history.
int best_streak(const Json& history);

/// The reel card for a rivalry ({headline, caption}, as rivalry_from_season gives it):
/// {type "rivalry", title "⚔️ Rivalry Watch", headline, sub "", caption};
/// none when the line is missing or malformed.
std::optional<Json> rivalry_card(const Json& rivalry);
/// Put the rivalry card second in the reel (first in an empty reel).
void insert_rivalry_card(Json& reel, const Json& card);

/// The rivalry worth a card tonight, from a season object (as season_load
/// gives it) and tonight's final board: among the head-to-head records of
/// two players both on the board with at least 2 meetings, the heaviest
/// (streak × 10 + meetings; the first in file order on a tie), worded by its
/// streak: {headline, caption}, e.g. {"B 1–2 A", "…"}. None with fewer than
/// 2 rows or no such record.
std::optional<Json> rivalry_from_season(const Json& season, const Json& board);
/// The rivalry card for tonight's board from the season file (call after
/// the game has been recorded in it); none when there is no rivalry.
std::optional<Json> rivalry_card_for(const Json& board);

}  // namespace ploverly
