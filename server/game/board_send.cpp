/*
 * Sends each phone its own result message with the leaderboard pasted in as text. The constructor
 * serialises the rows and records each pid's position, which both send and place_of rely on, so
 * the board must already be in its final order. Later changes to the board are not picked up; a
 * new push needs a new sender.
 */
#include "server/game/board_send.h"

#include <memory>

#include "server/core/delivery.h"

namespace ploverly {

BoardSender::BoardSender(const Json& board) : rows_(board) {
  if (!board.is_array()) return;
  place_.reserve(board.size());
  // If a pid occurs twice, emplace keeps the first, higher row.
  for (std::size_t i = 0; i < board.size(); ++i)
    if (board[i].is_object()) place_.emplace(board[i].value("pid", ""), i);
}

int BoardSender::place_of(const std::string& pid) const {
  auto it = place_.find(pid);
  return it == place_.end() ? 0 : static_cast<int>(it->second) + 1;
}

void BoardSender::send(Player& player, Json personal,
                       const std::vector<std::pair<std::string, std::string_view>>& shared) const {
  if (!player.connected) return;
  std::optional<std::size_t> own;
  if (auto it = place_.find(player.pid); it != place_.end()) own = it->second;
  personal["racers"] = nullptr;  // holds its place for the splice
  if (rows_.cut()) personal["racers_total"] = rows_.size();
  const std::string racers = rows_.text_for(own);
  // members holds a view into racers, so that string must outlive the splice call.
  std::vector<std::pair<std::string, std::string_view>> members{{"racers", racers}};
  members.insert(members.end(), shared.begin(), shared.end());
  std::string text = splice_members(std::move(personal), members);
  _safe_send(player.ws, std::make_shared<const std::string>(std::move(text)));
}

}  // namespace ploverly
