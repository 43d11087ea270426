/*
 * Turns the current question and the answer map into one history entry per player, as text copied
 * out of the question, so an entry can be read without it. There are two passes: the first counts
 * the right answers, the second uses that count in each entry.
 */
#include "server/game/history.h"

#include <algorithm>
#include <cmath>

#include "server/core/msg_fields.h"

namespace ploverly {


void _record_history(Room& room, const Json& right_index) {
  const Json& q = room.game->current;
  const Json& opts = msg::field(q, "options");
  // Every check returns before anything is appended, so a question is recorded for all players or
  // for none.
  if (!opts.is_array() || opts.empty() || !right_index.is_number_integer()) return;
  const long long right = right_index.get<long long>();
  if (right < 0 || right >= static_cast<long long>(opts.size())) return;

  // The chosen option's index, or -1 when there is none.
  auto chosen_of = [&](const Json& a) -> long long {
    const Json& c = msg::field(a, "choice");
    if (!c.is_number_integer()) return -1;
    const long long v = c.get<long long>();
    return v >= 0 && v < static_cast<long long>(opts.size()) ? v : -1;
  };
  // Answers of people no longer in the room are left out. With three right answers, a player who
  // was right gets 2 in others_right and one who was wrong gets 3.
  int right_count = 0;
  for (const auto& [pid, a] : room.game->answers.items())
    if (room.find_player(pid) && chosen_of(a) == right) ++right_count;

  const msg::FieldIndex answer_of(room.game->answers);
  for (const auto& p : room.players) {
    const Json& a = answer_of[p->pid];
    const long long chosen = a.is_object() ? chosen_of(a) : -1;
    // Stays null without an answer time or a question start.
    Json secs;
    if (a.is_object() && room.game->q_start > 0 && msg::field(a, "t").is_number()) {
      const double s = std::max(0.0, a["t"].get<double>() - room.game->q_start);
      secs = std::round(s * 100.0) / 100.0;
    }
    // No valid choice is -1, which never equals right (0 or more), so silence counts as wrong.
    const bool is_right = chosen == right;
    p->history.push_back(Json{{"secs", secs},
                              {"others_right", std::max(0, right_count - (is_right ? 1 : 0))},
                              {"q", msg::as_text(msg::field(q, "text"))},
                              {"correct", msg::as_text(opts[right])},
                              {"yours", chosen >= 0 ? Json(msg::as_text(opts[static_cast<std::size_t>(chosen)])) : Json()},
                              {"right", is_right},
                              {"category", msg::as_text(msg::field(q, "category"))},
                              {"pack", msg::as_text(msg::field(q, "pack"))}});
    // The wager question is scored by its stakes and leaves streaks alone.
    if (room.game->wager.active) p->history.back()["wager"] = true;
  }
}

}  // namespace ploverly
