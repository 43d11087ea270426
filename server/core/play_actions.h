#pragma once
// What a bound phone may send: one entry per message type. The fields are
// read and converted here; a value that cannot be converted drops the message.
#include <functional>
#include <string>

#include "server/core/play_conn.h"

namespace ploverly {

struct PlayContext {
  PlayBinding& b;  ///< bound; an action may unbind it ("leave")
  const Socket& ws;
  const Json& msg;
};

using PlayAction = std::function<runtime::awaitable<void>(PlayContext)>;

/// The action for a bound phone's message type, or nullptr (ignored).
const PlayAction* find_play_action(const std::string& type);

/// "leave": between games the player is removed, during a game only marked
/// not connected; the socket is told "left" and unbound.
void player_leave(PlayBinding& b, const Socket& ws);

}  // namespace ploverly
