/*
 * Keeps a room's running log of notes within a fixed size, and condenses a player's record of
 * missed rounds into two counts and a sorted list.
 */
#include "server/game/away.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "server/runtime/clock.h"

namespace ploverly {

void live_note(Room& room, const std::string& kind, const std::string& text) {
  if (!room.live_log.is_array()) room.live_log = Json::array();
  room.live_log.push_back(Json{{"at", runtime::wall()}, {"kind", kind}, {"text", text}});
  const auto size = room.live_log.size();
  // Erasing the whole excess from the front keeps the newest entries: 301 notes lose one, and a
  // longer log comes down to 300 at once.
  if (size > LIVE_LOG_MAX)
    room.live_log.erase(room.live_log.begin(),
                        room.live_log.begin() + static_cast<std::ptrdiff_t>(size - LIVE_LOG_MAX));
}

Json away_summary(const Player& player) {
  int missed = 0;
  int par = 0;
  std::vector<int> indexes;
  if (player.away_questions.is_object()) {
    for (const auto& [key, outcome] : player.away_questions.items()) {
      ++missed;
      if (outcome.is_string() && outcome.get<std::string>() == "par") ++par;
      // Keys are round numbers written as text.
      int n = 0;
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
      // The whole key must be a number that fits an int. A key such as "12a" still counts as
      // missed but is left out of indexes, so that list can be shorter than the count.
      if (ec == std::errc() && end == key.data() + key.size()) indexes.push_back(n);
    }
  }
  // Sorting the numbers puts 9 before 10, which text order would not.
  std::sort(indexes.begin(), indexes.end());
  return Json{{"missed", missed}, {"par_questions", par}, {"indexes", indexes}};
}

}  // namespace ploverly
