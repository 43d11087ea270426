#pragma once
// The machine's IPv4 addresses, best LAN address first: the join address the
// big screen shows and the control panel offers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploverly {

/// Public address used only to make the system pick its outgoing interface
/// (a UDP "connect" sends nothing).
inline constexpr const char* DEFAULT_ROUTE_PROBE = "8.8.8.8";

/// Where the addresses come from; injectable so the ordering can be tested.
struct AddressSource {
  /// Local address of the interface the default route leaves by, or none.
  std::function<std::optional<std::string>()> primary;
  /// Every IPv4 address that resolving the machine's own host name yields.
  std::function<std::vector<std::string>()> host_addresses;
};

/// The operating system's answers (a UDP socket towards `probe`, port 80,
/// and the host name's IPv4 addresses). Failures give none / an empty list.
AddressSource system_address_source(std::string probe);

/// Changes the probe address used by all_ipv4() without arguments.
void set_route_probe(std::string probe);
/// The probe address in use.
std::string route_probe();

/// Sort rank of an address that is not the primary: "192.168." 0, "10." 1,
/// "172.16."-"172.31." 2, other "172." 6, "169.254." and "100." 8, others 5.
int ipv4_rank(std::string_view addr);

/// The primary address (unless it starts with "127."), then the others
/// (without "127." ones and the primary) ordered by (rank, text); when that is
/// empty, just "127.0.0.1". Recomputed on every call.
std::vector<std::string> all_ipv4(const AddressSource& source);
/// The same with the operating system's addresses. Resolves the host name,
/// which may block for seconds: never call it on the loop (lan_ips() is the
/// loop's way to the addresses).
std::vector<std::string> all_ipv4();

}  // namespace ploverly
