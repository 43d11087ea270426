#pragma once
// Everything the server knows about one game room. Touched only on the event
// loop's thread, so nothing here is locked.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/game.h"
#include "server/core/guards.h"
#include "server/core/player.h"
#include "server/runtime/event.h"
#include "server/runtime/json.h"
#include "server/runtime/task.h"

namespace ploverly {

using PlayerPtr = std::shared_ptr<Player>;
using runtime::Task;
class Banter;  // the room's commentary picker (server/game/commentary.h)

/// The room's phases. "lobby" and "over" are the between-games states.
bool between_games(const std::string& state);

struct Room {
  explicit Room(std::string code);

  std::string code;
  Socket host;
  RoomGuard guard;  ///< PIN misses, last rescan
  std::vector<Socket> spectators;
  Json room_totals = Json::object();
  /// The night's record for the live view (the newest entries), and the
  /// number of rounds settled in this room: both outlive a game, so a missed
  /// round of one game is never taken for one of the next.
  Json live_log = Json::array();
  int round_no = 0;
  int games_played = 0;
  /// Every player, in join order. Use find_player / add_player / remove_player.
  std::vector<PlayerPtr> players;
  std::string state = "lobby";
  Json settings;
  /// The game being played, or the empty one between games. Never null:
  /// start_game puts a new one here, drop_game an empty one.
  GamePtr game = std::make_shared<Game>();
  std::vector<std::string> recent_qids;
  std::map<std::string, std::set<std::string>> recent_extras;
  std::string host_token;
  std::optional<std::string> active_setup;
  std::string host_pin;
  Task empty_task;
  Task host_gone_task;
  Json last_over;  ///< null when none
  int gen = 0;
  /// The room's commentary picker, made on first use (room_banter()).
  std::shared_ptr<Banter> banter;
  std::optional<std::string> banter_leader;
  double host_last_seen;
  /// When the room's host page last went away (monotonic); far in the past
  /// for a room whose host never left.
  double host_gone_at = -1e18;
  bool host_seen_logos = false;
  Task trickle_task;
  double hold_spent = 0.0;
  std::optional<std::string> hold_last;  ///< id of the player held for last time
  bool lobby_dirty = false;
  std::string lobby_state = "lobby";
  Task lobby_task;
  std::string host_tab = "unknown";
  std::shared_ptr<runtime::Event> titles_done;  ///< present only while titles play
  Task start_task;
  int race_tick_ms;
  std::vector<std::string> music_tracks;
  bool stream_music = false;
  bool stream_moments = false;
  bool stream_gifs = false;
  int potato_penalty = 500;

  /// True while `g` is the game this room plays: a task of a game that was
  /// dropped or replaced must do nothing when it wakes.
  bool plays(const Game* g) const { return g && game.get() == g && !g->dropped; }
  bool plays(const GamePtr& g) const { return plays(g.get()); }

  // ---- players ----
  PlayerPtr find_player(const std::string& pid) const;
  /// Adds at the end of the join order (replacing a player with the same pid in place).
  void add_player(PlayerPtr p);
  /// Removes and returns the player, or none.
  PlayerPtr remove_player(const std::string& pid);

 private:
  // pid -> position in `players`. Every phone message looks its player up,
  // so this must not walk the list. Each hit is checked against the list, and
  // an index that no longer matches the list's length is rebuilt, so a list
  // edited directly (tests do) costs one rebuild, not a wrong answer.
  mutable std::unordered_map<std::string, std::size_t> player_index_;
  std::size_t index_position(const std::string& pid) const;
};

/// Tick length of the horse race, milliseconds.
inline constexpr int RACE_TICK_MS = 1100;

using RoomPtr = std::shared_ptr<Room>;

/// Connected players, in join order.
std::vector<PlayerPtr> connected_players(const Room& room);
/// Players whose presence is not "away", in join order.
std::vector<PlayerPtr> present_players(const Room& room);
/// Players expected to answer now: connected, "here", and not joined during
/// the step being played.
std::vector<PlayerPtr> answering_players(const Room& room);
/// Whether the player joined during the step being played (and is excused from it).
bool joined_this_step(const Room& room, const Player& p);
/// Whether one player is among answering_players (at wall-clock time `now`).
bool counts_as_answering(const Room& room, const Player& p, double now);
bool counts_as_answering(const Room& room, const Player& p);
/// How many players answering_players and connected_players would list,
/// without building the lists (called for every answer in a big room).
std::size_t count_answering(const Room& room);
std::size_t count_connected(const Room& room);

/// A yes/no setting of the room as the settings message may write it (true,
/// 1, "on", ...); `if_absent` when the room has no value for it.
bool setting_on(const Room& room, const char* key, bool if_absent = false);

/// Room code alphabet: capitals without I and O, digits 2-9.
inline constexpr const char* CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

}  // namespace ploverly
