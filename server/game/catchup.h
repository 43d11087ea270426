#pragma once
// Bringing a screen that came back to the room's current screen.
#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// A host that resumed or adopted a room: the lobby (mid-game as a resume, to
/// the host only, so the phones stay where they are), the last results after
/// a game, and "host_resumed" during a game. Replaying an open question is
/// the trivia cycle's part and joins here when that cycle exists.
runtime::awaitable<void> resync_host(const RoomPtr& room);

}  // namespace ploverly
