/*
 * Turns a room setting into a delay the clock can take.
 */
#include "server/game/timing.h"

#include "server/core/msg_fields.h"

namespace ploverly {

double setting_secs(const Room& room, const std::string& key, double dflt) {
  // The fallback is clamped too.
  return clamp_delay(msg::as_number(msg::field(room.settings, key.c_str())).value_or(dflt));
}

}  // namespace ploverly
