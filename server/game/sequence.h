#pragma once
// Game start and step sequencing: a host's "start" becomes a running game,
// and the plan is walked one step at a time. Also the two round
// announcements every bonus round uses: the overlay flash and the rules card.
#include <map>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double INTRO_SECS = 5.0;         ///< a rules card stays up this long
inline constexpr double COUNTDOWN_SECONDS = 3.0;
inline constexpr double TITLE_MAX_SECONDS = 14.0;  ///< opening titles never wait longer
inline constexpr int FLASH_MS = 1200;              ///< overlay flash length

/// Connected players a bonus round needs when its step comes.
extern const std::map<std::string, int> MIN_PLAYERS;
/// MIN_PLAYERS for a round name; 2 for a name not in the table.
int min_players(const std::string& round);

/// A round kind's fixed rules card.
struct RoundIntro {
  std::string title;
  std::string tagline;
  std::vector<std::string> rules;
};
extern const std::map<std::string, RoundIntro> ROUND_INTROS;

/// Start a new game (any state; a game in progress is replaced). Run as the
/// room's start_task.
runtime::awaitable<void> start_game(RoomPtr room);

/// Advance to the next playable step, or end the game. Only one advance runs
/// at a time; one arriving meanwhile is dropped.
runtime::awaitable<void> next_question(RoomPtr room);

/// Start the named bonus round if enough players are connected and it has
/// content; false when the step is to be skipped (also when the round
/// declined at its start).
runtime::awaitable<bool> maybe_start_bonus(RoomPtr room, std::string name);

/// True when the current step is the plan's last (or beyond).
bool is_last_step(const Room& room);

/// The overlay flash (host, then every connected player); nothing waits for
/// it. Off when the round_intros setting is off.
void round_intro(Room& room, const std::string& emoji, const std::string& title,
                 const std::string& sub = "");

/// The fixed rules card of `key` (ROUND_INTROS), then INTRO_SECS; a key
/// without a card returns at once. Stamps the round start (mark_round).
runtime::awaitable<void> announce_round(RoomPtr room, std::string key);
/// A rules card with the round's own texts, then INTRO_SECS; the round start
/// is stamped when the pause ends, also when it is cancelled.
runtime::awaitable<void> announce_round_custom(RoomPtr room, std::string key, std::string title,
                                               std::string tagline, std::vector<std::string> rules);

/// Reset every player for a new game (start_game's step 4; the per-round
/// state comes whole with the new game).
void reset_for_new_game(Room& room);

}  // namespace ploverly
