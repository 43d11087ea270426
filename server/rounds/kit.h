#pragma once
// The round kit: the frame every round runs in. A round opens its phases
// here and says only what is its own: what each screen is sent while the
// phase is open, which moves it takes, and what closing the phase does. The
// kit keeps the phase on the game, runs its clock as a task of the game (so
// a restart, a halt or a new game silences it with no check in the round),
// counts the moves, closes early through the hold rules once everyone who
// can move has moved, shows the result and waits on it, and brings a
// returning big screen or phone back to whatever is up.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

using PhaseClose = std::function<runtime::awaitable<void>(const RoomPtr&)>;

/// One phase of a round as the round declares it.
struct RoundPhase {
  std::string state;  ///< the room state while it is open
  double secs = 0.0;  ///< its clock; 0 when the round ends the phase itself
  /// The big screen's message for the phase with `left` seconds to go.
  std::function<Json(const Room&, double left)> host_view;
  /// A phone's message for the phase with `left` seconds to go, with that
  /// player's own move so far. None: the phone is sent the host's view.
  std::function<Json(const Room&, const Player&, double left)> player_view;
  /// What closing the phase does (its clock ran out, or everyone moved).
  PhaseClose close;
  /// Whether moves close the phase early once everyone expected has moved.
  bool closes_early = true;
  /// Whether everyone the phase waits for has moved, for a phase that waits
  /// for only some of the players. None: every answering player, counted by
  /// the kit.
  std::function<bool(const Room&)> all_in;
  /// Whether an early close waits once for a phone that went quiet.
  bool holds = true;
  /// Filled in by the kit.
  double opened = 0.0;

  double time_left() const;
};

/// A round kind as the step walker and the kit know it: one entry a round.
struct RoundSpec {
  std::string key;        ///< the plan's round name
  int min_players = 2;    ///< connected players its step needs
  const char* flash_emoji = nullptr;  ///< the overlay flash, none when null
  const char* flash_title = "";
  const char* flash_sub = "";
  /// Whether the plan left content for this step.
  std::function<bool(const Room&)> ready;
  /// Take this step's content from the game's queues.
  std::function<void(Room&)> take;
  /// Show the card and open the first phase; false when it declined.
  std::function<runtime::awaitable<bool>(RoomPtr)> start;
  /// States of its phases and results, with the label a returning host sees.
  std::map<std::string, std::string> labels;

  // ---- what the quizmaster's live view shows of it ----
  /// The moves in for what runs now (pid -> move), or none.
  std::function<const Json*(const Room&)> live_answers;
  /// What is on the big screen: {text, options, answer, tally}, or null.
  std::function<Json(const Room&)> live_question;
  /// For a round with no right answer to tally, what the view says instead.
  const char* live_note = nullptr;
};

/// Every round kind, by key. A round adds itself with add_round.
const std::map<std::string, RoundSpec>& round_table();
/// Put `spec` in the table (replacing one with the same key).
void add_round(RoundSpec spec);
/// Take `key` out of the table (tests that add a round of their own).
void remove_round(const std::string& key);
/// The entry of `key`, or none.
const RoundSpec* find_round(const std::string& key);

namespace kit {

/// Open `phase`: set the room state, send every screen its view, arm the
/// phase clock (a task of the game) and start counting moves.
void open_phase(const RoomPtr& room, RoundPhase phase);
/// The open phase when the room is in `state`, else none.
RoundPhase* phase_in(const Room& room, const std::string& state);
/// End the open phase: its clock and a hold for it stop. The round's close
/// calls this first; a second call finds nothing open and returns false.
bool end_phase(Room& room, const std::string& state);

/// Count `player`'s move in the open phase (their first only); true when it
/// was their first.
bool count_move(Room& room, const Player& player);
/// Close the open phase early if everyone expected has moved (holding once
/// for a quiet phone, Part of the hold rules). Call after every move.
runtime::awaitable<void> maybe_close(const RoomPtr& room);
/// The same after a kick, a drop or a return: the room is counted again.
runtime::awaitable<void> recheck(const RoomPtr& room);

/// Put a result screen up: the host's message to the big screen, each
/// connected phone its own part (sent with the board by the caller's
/// sender), and remember them for a screen that comes back.
void remember_result(Room& room, const std::string& state, const Json& host_msg, bool waits_for_next,
                     bool racers = true);
void remember_phone_result(Room& room, const Player& player, const Json& personal);

/// Wait on the result screen (auto-advance and the host's "next" as every
/// result does), then `then` if the room is still on it in the same game.
void after_result(const RoomPtr& room, const std::string& state, double secs,
                  std::function<runtime::awaitable<void>(RoomPtr)> then);

/// Bring a returning big screen back to the open phase or result; false
/// when no round screen is up.
bool resync_host(const RoomPtr& room);
/// The same for a returning phone.
bool resync_player(const RoomPtr& room, const PlayerPtr& player);

/// The live view's tally of `answers`: for each of `n` options, how many
/// moves chose it by `field` (only whole numbers in range count).
Json live_tally(const Json& answers, std::size_t n, const char* field = "choice");
/// A multiple-choice item as the live view shows it: its options, its text
/// (or `fallback_text`), its answer and the tally of `answers`; null when
/// there is no item.
Json live_item(const Json& item, const Json& answers, const char* fallback_text);

/// Whether the host's auto-advance is on (absent = on).
bool auto_advance(const Room& room);

}  // namespace kit
}  // namespace ploverly
