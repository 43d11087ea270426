#pragma once
// Result messages to the phones carry the whole leaderboard as `racers`.
// The board is serialised once per push and spliced into each phone's small
// personal message, so the work grows with the number of phones, not with its
// square; above LIST_FULL_MAX players a phone gets a cut list instead (the
// top rows, its own row and its neighbours) with the full count.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/core/player.h"
#include "server/core/shared_list.h"
#include "server/runtime/json.h"

namespace ploverly {

class BoardSender {
 public:
  explicit BoardSender(const Json& board);
  /// Send `personal` to the player (only while connected) with `racers` set
  /// to the board (or the player's cut of it, plus `racers_total`), and each
  /// of `shared` (key, JSON text serialised once for every phone) after it.
  void send(Player& player, Json personal,
            const std::vector<std::pair<std::string, std::string_view>>& shared = {}) const;
  /// The player's 1-based place on the board (0 when not on it).
  int place_of(const std::string& pid) const;

 private:
  SharedList rows_;
  std::unordered_map<std::string, std::size_t> place_;  ///< pid -> row
};

}  // namespace ploverly
