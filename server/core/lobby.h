#pragma once
// The lobby: the room's whole current truth for every screen (players, packs,
// categories, settings, teams, and each phone's own choices), sent complete
// every time and coalesced so a burst of joins costs one send per screen.
// Also the teams: the four fixed team colours, dealing players into teams,
// the host's manual placement and the team totals.
#include <array>
#include <optional>
#include <string>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// One of the four fixed teams.
struct TeamInfo {
  const char* name;
  const char* emoji;
  const char* color;
};

/// Red, Blue, Green, Gold, in team-number order. Colours and emoji never change.
inline constexpr std::array<TeamInfo, 4> TEAMS{{
    {"Red", "\U0001F534", "#ff5c6c"},
    {"Blue", "\U0001F535", "#4da6ff"},
    {"Green", "\U0001F7E2", "#3de0a0"},
    {"Gold", "\U0001F7E1", "#ffc94d"},
}};

/// Lobby requests within this many seconds become one send.
inline constexpr double LOBBY_COALESCE = 0.2;

/// Longest host-given team name, in characters.
inline constexpr std::size_t TEAM_NAME_MAX = 24;

/// The number of teams in play: the room's `team_count` clamped to 2..4
/// (2 when the setting cannot be read as a whole number).
int teams_in_play(const Room& room);

/// {name, emoji, color} of team `team` (taken mod 4). With a room, the name
/// is the host's name for that team when `team_names` has a non-blank entry
/// there (trimmed, cut to 24 characters).
Json team_meta(int team, const Room* room = nullptr);

/// Deal the teams. Team mode off: everyone's team becomes none (pins kept).
/// Otherwise players pinned to a team in play stay; everyone else is
/// unpinned and dealt, in join order, to the team with fewest players
/// (lowest number on a tie). Connected or not, every player counts.
void assign_teams(Room& room);

/// The host places a player: `team` null releases the player back to the
/// deal; otherwise it must read as a whole number in 0..n-1 and pins the
/// player there. Deals again. Returns whether anything was done (false for
/// an unknown pid or an unusable team).
bool set_team(Room& room, const std::string& pid, const Json& team);

/// The host's "set_team" without a pid: unpin everyone and deal again.
void release_all_teams(Room& room);

/// Per team in play, {id, name, emoji, color, score, members}, highest score
/// first (equal scores keep team order). Empty when team mode is off.
Json team_standings(const Room& room);

/// The lobby as the host receives it (photos included, pack logos left out).
/// Its `players` lists every player of the room, connected or not, in join
/// order, each with `away`: true while the player's presence is "away" (the
/// phone dropped, or has gone silent). Phones list connected players only.
Json lobby_for_host(Room& room, bool resume = false);

/// The lobby as one phone receives it: the shared fields with photos turned
/// into `haspic` markers, then that player's own fields.
Json lobby_for_player(Room& room, const Player& player);

/// The text a phone's lobby is sent as: the shared fields serialised once per
/// send and the player's own spliced on. Up to LIST_FULL_MAX connected players
/// it reads as lobby_for_player; above that `players` is cut to the top rows,
/// the player's own row and its neighbours, with `players_total` after it.
std::string _phone_lobby_text(Room& room, const Player& player);

/// Ask for a lobby send. `resume` or `host_only` send to the host at once
/// (these answer one reconnecting host). Otherwise the request is coalesced:
/// a flusher sends LOBBY_COALESCE seconds later, to every screen, or to the
/// host only when the room's state changed within the window. With no event
/// loop running the lobby is sent at once.
void push_lobby(const RoomPtr& room, bool resume = false, bool host_only = false);
/// The same for a room known by reference. Coalescing needs the room's shared
/// pointer, which comes from ROOMS(); a room that is not the one registered
/// under its code is sent to at once instead.
void push_lobby(Room& room, bool resume = false, bool host_only = false);

/// Build and send the lobby now: the host's copy, then (unless host_only)
/// every connected player's own copy in join order, then make sure the
/// picture trickle runs.
void _send_lobby(Room& room, bool resume = false, bool host_only = false);

/// The room's flusher: every LOBBY_COALESCE seconds, send what is owed, until
/// a window passes with nothing owed. Clears `lobby_task` when it ends.
runtime::awaitable<void> _lobby_flusher(RoomPtr room);

}  // namespace ploverly
