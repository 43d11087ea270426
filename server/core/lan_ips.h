#pragma once
// The join addresses the big screen shows, looked up off the loop and kept:
// resolving the machine's own name can stall for seconds on a network whose
// name server is out of reach, and every room would stall with it.
#include <optional>
#include <string>
#include <vector>

#include "server/core/addresses.h"

namespace ploverly {

/// How old the kept addresses may get before a lookup starts again, seconds.
inline constexpr double LAN_IPS_REFRESH_SECS = 60.0;

/// The addresses as last looked up (all_ipv4's order); never blocks. Before
/// the first lookup is back: the default route's address alone (no name
/// lookup), else "127.0.0.1". Starts a lookup when the kept list is older
/// than LAN_IPS_REFRESH_SECS.
std::vector<std::string> lan_ips();

/// Starts a lookup off the loop now, unless one is under way. When its list
/// differs from the kept one, every host in the lobby is sent the lobby
/// again. Without a running loop, nothing happens.
void refresh_lan_ips();

/// Tests: where the addresses come from (none: the operating system), and
/// everything kept forgotten.
void set_lan_ip_source(std::optional<AddressSource> source);
/// Tests: always answer `ips` and never look anything up, until the next
/// set_lan_ip_source().
void fix_lan_ips(std::vector<std::string> ips);

}  // namespace ploverly
