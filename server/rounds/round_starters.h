#pragma once
// The table of bonus round starters. A starter takes the room, shows the
// round's rules card, sets its first phase, sends its messages, starts its
// timers and returns once the round is under way (true), or finds it cannot
// run after all and declines (false); the advance then moves on to the
// following step. A round that is not built yet has an empty slot, which
// declines.
#include <functional>
#include <string>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

using RoundStarter = std::function<runtime::awaitable<bool>(const RoomPtr&)>;

/// The starter for a round name; an empty function for a round not built
/// yet, nullptr for a name that is not a round.
const RoundStarter* round_starter(const std::string& name);

/// Put `starter` in a round's slot and return what was there (tests stand in
/// for rounds with it). A name that is not a round is ignored.
RoundStarter replace_round_starter(const std::string& name, RoundStarter starter);

}  // namespace ploverly
