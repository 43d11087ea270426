#pragma once
// The end of a game's timers and the end of a room.
#include "server/core/room.h"

namespace ploverly {

/// Cancel every task of the game being played (its clocks, waits, holds and
/// the advances running in its tasks), ignoring errors. The game stays.
void cancel_game_tasks(Room& room);

/// Let the game go whole: take a hold notice down, cancel every task of the
/// game and put an empty game in its place. Restart, game over and a halt end
/// a game this way; start_game begins one this way.
void drop_game(Room& room);

/// Close a room for good: event "room.closed" (room, state, players =
/// connected count), cancel every game task (cancel_game_tasks) and
/// host_gone_task, tell every connected player {"type":"host_left"}, remove
/// it from ROOMS.
void close_room(const RoomPtr& room);

}  // namespace ploverly
