#pragma once
// Result messages to the phones carry the whole leaderboard as `racers`.
// The board is serialised once per push and spliced into each phone's small
// personal message, so the work grows with the number of phones, not with its
// square; above BOARD_FULL_MAX players a phone gets a cut list instead (the
// top rows, its own row and its neighbours) with the full count.
#include <cstddef>
#include <memory>
#include <string>

#include "server/core/player.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Rooms up to this many players send every phone the whole board.
inline constexpr std::size_t BOARD_FULL_MAX = 50;
/// Rows of a cut list: the top rows, and neighbours either side of the phone's own.
inline constexpr std::size_t BOARD_CUT_TOP = 10;
inline constexpr std::size_t BOARD_CUT_AROUND = 2;

class BoardSender {
 public:
  explicit BoardSender(const Json& board);
  /// Send `personal` to the player (only while connected) with `racers` set
  /// to the board (or the player's cut of it, plus `racers_total`).
  void send(Player& player, Json personal) const;
  /// The player's 1-based place on the board (0 when not on it).
  int place_of(const std::string& pid) const;

 private:
  const Json& board_;
  std::string text_;  ///< the whole board, serialised once (small rooms)
};

}  // namespace ploverly
