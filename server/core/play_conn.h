#pragma once
// A phone's WebSocket ("/ws/play"). The socket starts unbound; a join or a
// rejoin binds it to a player of a room, and from then on every message is
// dispatched as that player. A phone that drops keeps its place and can be
// reclaimed by token, or failing that by name.
#include <cstddef>
#include <string>

#include "server/core/connection.h"
#include "server/core/guards.h"
#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Longest player name, in characters; the name used when none is given.
inline constexpr std::size_t PLAYER_NAME_MAX = 16;
inline constexpr const char* DEFAULT_PLAYER_NAME = "Player";
inline constexpr int MAX_PLAYER_AGE = 120;
/// Most packs and categories a phone may pick.
inline constexpr std::size_t MAX_PICKED_PACKS = 2;
inline constexpr std::size_t MAX_PICKED_CATEGORIES = 3;
/// Longest victory clip, in characters of its audio data URL.
inline constexpr std::size_t MAX_VICTORY_CLIP = 400000;
/// Reactions: cut to this many characters, at most one per REACT_GAP seconds.
inline constexpr std::size_t REACT_MAX_CHARS = 8;
inline constexpr double REACT_GAP = 0.35;

/// What a phone's refusals say.
inline constexpr const char* NO_SUCH_GAME = "No game with that code.";
inline constexpr const char* GAME_ENDED = "That game has ended.";
inline constexpr const char* REJOIN_REFUSED = "Couldn't rejoin — start fresh.";
inline constexpr const char* GAME_FULL = "This game is full.";
inline constexpr const char* TOO_MANY_TRIES = "Too many tries with codes that don't exist. Wait a moment, then try again.";

/// Whether `emoji` is one of the accepted reactions.
bool is_reaction(const std::string& emoji);

/// The (room, player) a phone socket acts as; both empty while unbound.
struct PlayBinding {
  RoomPtr room;
  PlayerPtr player;
  /// Limits of this socket, kept across joins: room codes that did not
  /// exist, and the messages it had relayed to the host.
  MissCounter code_misses;
  RateBucket relays;
  bool bound() const { return room && player; }
  void clear() {
    room = nullptr;
    player = nullptr;
  }
};

/// The whole life of one phone socket: messages until it closes, then the
/// drop steps for the player it was bound to. Returns when finished.
runtime::awaitable<void> play_endpoint(Socket ws);

/// Handle one message (an object) from a phone socket, updating its binding.
/// `b`, `ws` and `msg` must outlive the call: await it directly.
runtime::awaitable<void> handle_play_message(PlayBinding& b, const Socket& ws, const Json& msg);

/// The drop steps for a bound socket that closed. Ignored when the player has
/// moved to a newer socket or is no longer in the room.
void player_dropped(PlayBinding& b, const Socket& ws);

/// The category ids open to a player: `enabled_categories_for` the room's
/// youngest player, its adult setting and the player's first two packs.
std::vector<std::string> open_categories(const Room& room, const Player& player);

}  // namespace ploverly
