#pragma once
// Everything the server knows about one game room. Touched only on the event
// loop's thread, so nothing here is locked.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

/// A plan step: ("trivia", position in order) or ("bonus", round name).
struct PlanStep {
  std::string kind;
  Json payload;
};

struct Room {
  explicit Room(std::string code);

  std::string code;
  Socket host;
  RoomGuard guard;  ///< PIN misses, last rescan
  std::vector<Socket> spectators;
  Json highlights = Json::array();
  Json room_totals = Json::object();
  int games_played = 0;
  /// Every player, in join order. Use find_player / add_player / remove_player.
  std::vector<PlayerPtr> players;
  std::string state = "lobby";
  Json settings;
  Json order = Json::array();
  std::vector<std::string> recent_qids;
  std::map<std::string, std::set<std::string>> recent_extras;
  int index = -1;
  Json current;  ///< null when none
  Json answers = Json::object();
  Json removed = Json::object();
  double q_start = 0.0;
  Task timer_task;
  Task reveal_task;
  std::string host_token;
  runtime::Event skip_wait;
  int waiters = 0;
  double hold_extra = 0.0;
  std::optional<std::string> active_setup;
  std::string host_pin;
  Task empty_task;
  Task host_gone_task;
  Json last_over;  ///< null when none
  Json reveal_queue = Json::array();
  Json reveal_q;
  Json reveal_answers = Json::object();
  std::optional<double> reveal_started;
  int gen = 0;
  bool paused = false;
  std::optional<double> paused_remaining;
  bool allow_adult_effective = false;
  /// The room's commentary picker, made on first use (room_banter()).
  std::shared_ptr<Banter> banter;
  std::optional<std::string> banter_leader;
  double host_last_seen;
  /// When the room's host page last went away (monotonic); far in the past
  /// for a room whose host never left.
  double host_gone_at = -1e18;
  bool host_seen_logos = false;
  Task trickle_task;
  Task hold_task;
  double hold_spent = 0.0;
  std::optional<std::string> hold_last;  ///< id of the player held for last time
  bool hold_showing = false;
  double round_start = 0.0;
  std::string round_kind;
  Json live_log = Json::array();
  int round_no = 0;
  std::set<std::string> round_took_part;
  std::set<std::string> round_went_away;
  bool lobby_dirty = false;
  std::string lobby_state = "lobby";
  Task lobby_task;
  std::string host_tab = "unknown";
  Json guesswho_queue = Json::array();
  Json guesswho_item;
  Json guesswho_answers = Json::object();
  std::optional<double> guesswho_started;
  Json fillin_plan = Json::array();
  int fillin_i = -1;
  bool fillin_done = false;
  Json fill_subs = Json::object();
  Json fill_votes = Json::object();
  bool wager_active = false;
  Json wager_q;
  Json wager_stakes = Json::object();
  Json number_q;
  Json number_guesses = Json::object();
  Json lie_q;
  Json lie_subs = Json::object();
  Json lie_picks = Json::object();
  Json lie_decoys = Json::object();
  Json draw_prompt;
  Json draw_subs = Json::object();
  Json draw_votes = Json::object();
  std::vector<PlanStep> plan;
  std::vector<std::string> plan_shortfalls;
  std::shared_ptr<runtime::Event> titles_done;  ///< present only while titles play
  Task start_task;
  int step = -1;
  bool _advancing = false;  ///< a step advance is under way
  Json race_horses = Json::array();
  Json race_ticks = Json::array();
  int race_winner = -1;
  int race_tick_ms;
  Json oddone_queue = Json::array();
  Json oddone_item;
  Json oddone_answers = Json::object();
  Json wipeout_queue = Json::array();
  Json wipeout_ladder;
  int wipeout_rung = 0;
  Json wipeout_pot = Json::object();
  Json wipeout_out = Json::object();
  Json wipeout_answers = Json::object();
  Json binary_queue = Json::array();
  Json binary_item;
  Json binary_answers = Json::object();
  Json race_bets = Json::object();
  Json race_odds = Json::array();
  Json race_order = Json::array();  ///< runner numbers in finishing order
  Json wager_queue = Json::array();
  Json number_queue = Json::array();
  Json lie_queue = Json::array();
  Json draw_queue = Json::array();
  int race_left = 0;
  int potato_left = 0;
  int music_left = 0;
  std::vector<std::string> music_tracks;
  Json music_answers = Json::object();
  int music_correct = 0;
  Json music_options = Json::array();
  bool stream_music = false;
  Json music_at;  ///< null when none
  bool stream_moments = false;
  bool stream_gifs = false;
  std::optional<std::string> potato_holder;
  Task potato_fuse_task;
  Task potato_hold_task;
  Task potato_watch_task;
  int potato_penalty = 500;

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
/// the current question.
std::vector<PlayerPtr> answering_players(const Room& room);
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
