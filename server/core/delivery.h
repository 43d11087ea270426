#pragma once
// Every message from the server to a screen goes through these sends. They
// never raise into game code (a dead or missing socket just loses the
// message), keep pictures out of the frequent messages, and deliver pictures
// one per message through a per-room trickle.
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/core/connection.h"
#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Host messages whose JSON text is at least this many characters are logged.
inline constexpr std::size_t BIG_PAYLOAD = 65536;

/// A message built for each phone of a big room goes out this many phones
/// per turn of the event loop, so that one push to a thousand phones never
/// holds up every other screen and room for its whole length.
inline constexpr std::size_t SEND_CHUNK = 128;

/// Send one message on a socket (none: nothing). Every failure is swallowed;
/// returns whether the socket accepted it.
bool _safe_send(const Socket& ws, const Json& msg);
/// The same with a message already serialised (broadcasts serialise once).
bool _safe_send(const Socket& ws, const std::shared_ptr<const std::string>& text);

/// Send to the room's current host page (nothing when there is none). Logs
/// "payload.big ..." for messages of BIG_PAYLOAD characters or more, tracks
/// each player's best and worst leaderboard place from a `leaderboard` list,
/// and echoes lobby, leaderboard and game-over news to scoreboard screens.
/// Returns whether the host's socket accepted it.
bool to_host(Room& room, const Json& msg);

/// A phone's message passed on to the host (signals, reactions): dropped
/// while the host has a backlog, so a phone can never make the server cut
/// off the big screen. Returns whether it was sent.
bool relay_to_host(Room& room, const Json& msg);

/// Send to one player, only while the player is `connected`.
bool to_player(Player& player, const Json& msg);

/// Send to every connected player; the message is serialised once and the
/// same buffer goes to every phone.
void to_all_players(Room& room, const Json& msg);

/// Scoreboard echo: called by to_host for messages that carry a leaderboard
/// or are "lobby", "game_over" or a new "question". Pushes a fresh scoreboard to the room's
/// open scoreboard screens.
/// What sends the scoreboards their snapshot (installed with the game).
void set_scoreboard_push(void (*push)(Room&));
void echo_to_scoreboards(Room& room, const Json& msg);

/// Answer a screen's "need_logo": that pack's logo as "pack_logo" {id, logo}
/// on `ws`, when the pack exists and has one, and the socket has fewer than
/// `max_backlog` bytes waiting to go out.
void send_pack_logo(const Socket& ws, const std::string& id,
                    std::size_t max_backlog = std::numeric_limits<std::size_t>::max());

/// A lobby player entry for a phone: the avatar's photo replaced by the
/// `haspic` marker. An entry without a photo comes back unchanged.
Json _trim_player(const Json& entry, const Player* recipient = nullptr);

/// The avatar without `photo`, plus `haspic` true when it had one; an avatar
/// without a photo unchanged; anything that is not a map becomes {}.
Json _light_avatar(const Json& avatar);

/// Pack entries without `logo`, each with `haslogo` true when it had one.
/// Anything that is not a list becomes [].
Json _logoless(const Json& packs);

/// Every loaded pack's logo, as (pack id, logo), in pack table order.
std::vector<std::pair<std::string, Json>> _pack_logos();

/// Make sure the room's picture trickle runs (cheap; call after every lobby
/// send). Starts a new task unless the recorded one is pending on the running
/// loop; with no loop running, leaves no task.
void ensure_trickle(const RoomPtr& room);
/// The same for a room known by reference: it must be the room registered
/// under its code (the task keeps the room alive through the registry's
/// pointer); otherwise nothing happens.
void ensure_trickle(Room& room);

/// The trickle itself: passes over the host and the players sending each
/// pack logo ("pack_logo") and each photo ("avatar") not yet delivered, one
/// per message, yielding after each, until a pass sends nothing.
runtime::awaitable<void> _trickle_pictures(RoomPtr room);

}  // namespace ploverly
