#pragma once
// The host's commands: one entry per message type, each run guarded by the
// host connection (a failure answers the host with a generic error).
#include <functional>
#include <string>

#include "server/core/connection.h"
#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// What an action sees: the room, the host socket the message came on, and
/// the message (an object; fields may have any type).
struct HostContext {
  const RoomPtr& room;
  const Socket& ws;
  const Json& msg;
};

using HostAction = std::function<runtime::awaitable<void>(HostContext)>;

/// The action for a message type, or nullptr for a type the host may not send.
const HostAction* find_host_action(const std::string& type);

}  // namespace ploverly
