#pragma once
// The big screen's WebSocket ("/ws/host"): the handshake that resumes,
// adopts or opens a room, the host's commands, and what happens when the
// host page goes away (the room is held for a grace period, then reaped if
// nobody is left).
#include <cstddef>
#include <optional>
#include <string>

#include "server/core/connection.h"
#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// How long the server waits for the host's first message, seconds.
inline constexpr double HOST_FIRST_MESSAGE_SECS = 6.0;
/// How long a room is held after its host's socket drops, seconds.
inline constexpr double HOST_GRACE_SECONDS = 180.0;
/// Largest extra hold one "extend_reveal" can ask for, seconds.
inline constexpr double MAX_REVEAL_HOLD = 8.0;
/// Relayed media must be shorter than these many characters.
inline constexpr std::size_t MUSIC_CLIP_LIMIT = 12'000'000;
inline constexpr std::size_t MOMENT_AUDIO_LIMIT = 3'000'000;
inline constexpr std::size_t MOMENT_GIF_LIMIT = 6'000'000;
/// Most track names kept from "music_tracks", and their longest name.
inline constexpr std::size_t MAX_MUSIC_TRACKS = 200;
inline constexpr std::size_t MUSIC_TRACK_NAME_MAX = 80;
/// Limits of the now-playing position (`music_at`).
inline constexpr std::size_t MUSIC_AT_URL_MAX = 400;
inline constexpr std::size_t MUSIC_AT_NAME_MAX = 80;
/// What the host is told when one of its actions fails.
inline constexpr const char* HOST_ACTION_FAILED = "Something went wrong handling that action.";
/// What a host page is told when its device has opened too many rooms.
inline constexpr const char* TOO_MANY_ROOMS =
    "Too many new games were opened from this device. Wait a minute, then reload the page.";
/// What the host is told when it asks for a rescan again too soon.
inline constexpr const char* RESCAN_TOO_SOON = "The packs were reloaded a moment ago. Try again in a few seconds.";

/// The whole life of one host socket: handshake, messages until it closes,
/// then the host-drop steps. Returns when the socket is finished with.
runtime::awaitable<void> host_endpoint(Socket ws);

/// The handshake for a first message (none after a timeout, a disconnect or
/// an unreadable frame): resume by token, else adopt an orphaned room, else
/// open a new one. Binds the room to `ws` and sends `welcome`. Returns the
/// room, or none when `welcome` could not be sent (the room is then left
/// host-less with its grace timer running).
runtime::awaitable<RoomPtr> host_handshake(const Socket& ws, const std::optional<Json>& first);

/// Handle one host message (already known to be an object) for `room`,
/// guarded: a failing action is logged and answered with HOST_ACTION_FAILED.
/// The arguments must outlive the call: await it directly.
runtime::awaitable<void> handle_host_message(const RoomPtr& room, const Socket& ws, const Json& msg);

/// The host-drop steps for `ws` closing. Ignored when a newer socket has
/// taken over as the room's host.
void host_disconnected(const RoomPtr& room, const Socket& ws);

/// Cancel any running host grace timer of the room and start a new one.
void start_host_grace(const RoomPtr& room);

/// For a server started again on a new loop: the timers a room's drop steps
/// started on the old loop died with it. Every room without a live host page
/// gets a fresh grace timer (a host socket left dead is dropped first), and a
/// game with nobody connected gets its empty-room hold again, so every room
/// can still be resumed, adopted and reaped.
void rearm_room_timers();

/// The grace timer: after HOST_GRACE_SECONDS, renew while a player is
/// connected, otherwise close the room (unless a host came back).
runtime::awaitable<void> _host_grace_timer(RoomPtr room);

}  // namespace ploverly
