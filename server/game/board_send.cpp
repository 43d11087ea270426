#include "server/game/board_send.h"

#include <set>

#include "server/core/delivery.h"

namespace ploverly {

namespace {
// Stands in for the board in the personal part until it is spliced in.
constexpr const char* MARK = "\"racers\":\"\\u0000board\"";

// As every frame is written: bad UTF-8 in a name is replaced, never thrown.
std::string text_of(const Json& j) { return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace); }
}  // namespace

BoardSender::BoardSender(const Json& board) : board_(board) {
  if (board_.is_array() && board_.size() <= BOARD_FULL_MAX) text_ = text_of(board_);
}

int BoardSender::place_of(const std::string& pid) const {
  if (!board_.is_array()) return 0;
  for (std::size_t i = 0; i < board_.size(); ++i)
    if (board_[i].value("pid", "") == pid) return static_cast<int>(i) + 1;
  return 0;
}

void BoardSender::send(Player& player, Json personal) const {
  if (!player.connected) return;
  if (!board_.is_array() || board_.size() > BOARD_FULL_MAX) {
    Json cut = Json::array();
    if (board_.is_array()) {
      const int place = place_of(player.pid);
      std::set<std::size_t> rows;
      for (std::size_t i = 0; i < board_.size() && i < BOARD_CUT_TOP; ++i) rows.insert(i);
      if (place > 0) {
        const std::size_t me = static_cast<std::size_t>(place - 1);
        const std::size_t from = me >= BOARD_CUT_AROUND ? me - BOARD_CUT_AROUND : 0;
        for (std::size_t i = from; i < board_.size() && i <= me + BOARD_CUT_AROUND; ++i) rows.insert(i);
      }
      for (auto i : rows) cut.push_back(board_[i]);
    }
    personal["racers"] = std::move(cut);
    personal["racers_total"] = board_.is_array() ? board_.size() : 0;
    to_player(player, personal);
    return;
  }
  personal["racers"] = std::string("\x00", 1) + "board";
  std::string text = text_of(personal);
  const auto at = text.find(MARK);
  if (at == std::string::npos) {  // cannot happen; send it the plain way
    personal["racers"] = board_;
    to_player(player, personal);
    return;
  }
  text.replace(at, std::char_traits<char>::length(MARK), std::string("\"racers\":") + text_);
  _safe_send(player.ws, std::make_shared<const std::string>(std::move(text)));
}

}  // namespace ploverly
