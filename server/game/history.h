#pragma once
// Each player's record of the game's questions, which the commentary, the
// highlights and the personal review read.
#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Append every player's history entry for the current question
/// (`right_index` is the right option). Called by the reveal.
void _record_history(Room& room, const Json& right_index);

}  // namespace ploverly
