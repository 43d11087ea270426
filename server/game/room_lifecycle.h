#pragma once
// The end of a game's timers and the end of a room.
#include "server/core/room.h"

namespace ploverly {

/// Cancel, when set, the room's timer_task, reveal_task, the three hot
/// potato tasks and a pending hold, ignoring errors, and set each to none.
void cancel_game_tasks(Room& room);

/// Close a room for good: event "room.closed" (room, state, players =
/// connected count), cancel every game task (cancel_game_tasks) and
/// host_gone_task, tell every connected player {"type":"host_left"}, remove
/// it from ROOMS.
void close_room(const RoomPtr& room);

}  // namespace ploverly
