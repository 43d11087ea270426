#pragma once
// One phone in a room.
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/core/connection.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Presence thresholds (seconds of silence since the last message).
inline constexpr double UNSTEADY_AFTER = 5.0;
inline constexpr double AWAY_AFTER = 12.0;

struct Player {
  Player(std::string pid, std::string name, int age, Socket ws, Json avatar);

  std::string pid;               ///< 8 URL-safe characters; never changes
  std::string name;
  int age = 0;                   ///< 0..120, 0 when not given
  Socket ws;                     ///< current socket; none after leaving
  Json avatar;                   ///< {photo} or {bg, body, face, hat} or {}
  std::string token;             ///< rejoin token (16 chars; 22 after a reclaim)
  int score = 0;
  int streak = 0;
  std::optional<std::string> category;
  std::vector<std::string> picked_packs;       ///< at most 2
  std::vector<std::string> picked_categories;  ///< at most 3
  std::optional<int> joined_mid;               ///< question index joined during
  std::optional<int> joined_step;              ///< plan step joined during
  std::optional<int> team;                     ///< 0..3
  std::optional<std::string> victory_clip;     ///< audio data URL
  bool connected = true;
  std::optional<double> dropped_at;            ///< wall clock
  double last_beat;                            ///< wall clock
  std::optional<double> rtt_ms;
  std::optional<std::string> prev_token;
  bool beats = false;
  std::string presence_said = "here";
  std::optional<double> away_since;            ///< wall clock
  std::map<std::string, std::vector<double>> speeds;
  int drops = 0;
  bool team_pinned = false;
  bool seen_logos = false;
  std::set<std::string> seen_photos;
  Json away_questions = Json::object();
  int faced = 0;
  Json lifelines = Json{{"5050", true}};
  Json history = Json::array();
  std::vector<std::pair<std::string, int>> ledger;

  // Added during play (absent until first set).
  std::optional<int> _max_streak;
  int _best_rank = 999;
  int _worst_rank = 1;
  std::optional<double> _last_react;  ///< monotonic

  /// The lobby's view of this player: pid, name, score, category, connected,
  /// avatar, team, team_pinned.
  Json public_view() const;
};

/// "here", "unsteady" or "away" (by connection and the time since the last beat).
std::string presence(const Player& p);
/// The same at wall-clock time `now` (one reading of the clock for a whole room).
std::string presence(const Player& p, double now);

}  // namespace ploverly
