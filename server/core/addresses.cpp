/*
 * Collects the machine's IPv4 addresses from two operating system queries and merges them into one
 * display order. The argument-free all_ipv4() copies the probe, wraps both queries in an
 * AddressSource and hands it to the overload that filters, ranks and removes duplicates. Each
 * query reports failure as an absent or empty result, so a machine without a network still ends at
 * the loopback address. The probe is the only state kept between calls.
 */
#include "server/core/addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <tuple>

namespace ploverly {
namespace {

// Held only while g_probe is copied or replaced, not during the socket and resolver calls.
std::mutex g_probe_mutex;
std::string g_probe = DEFAULT_ROUTE_PROBE;

// substr() clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<std::string> udp_local_address(const std::string& probe) {
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_port = htons(80);
  // Accepts dotted IPv4 text only; a host name or an IPv6 probe ends here with no address.
  if (inet_pton(AF_INET, probe.c_str(), &dest.sin_addr) != 1) return std::nullopt;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  // Connecting a UDP socket sends nothing: it only makes the kernel choose
  // the interface that the route to `probe` leaves by.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dest), sizeof dest) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
      char text[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) && local.sin_addr.s_addr != 0) out = text;
    }
  }
  ::close(fd);
  return out;
}

std::vector<std::string> host_name_addresses() {
  std::vector<std::string> out;
  char name[256] = {};
  // One byte is held back so that a name filling the buffer still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0) return out;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) out.emplace_back(text);
  }
  ::freeaddrinfo(res);
  return out;
}

}  // namespace

AddressSource system_address_source(std::string probe) {
  return AddressSource{[probe] { return udp_local_address(probe); }, [] { return host_name_addresses(); }};
}

void set_route_probe(std::string probe) {
  std::lock_guard lock(g_probe_mutex);
  g_probe = std::move(probe);
}

int ipv4_rank(std::string_view addr) {
  if (starts_with(addr, "192.168.")) return 0;
  if (starts_with(addr, "10.")) return 1;
  if (starts_with(addr, "172.")) {
    // An unreadable second number counts as 0, which lands in "other 172.".
    std::string_view rest = addr.substr(4);
    int second = 0;
    auto dot = rest.find('.');
    auto part = rest.substr(0, dot);
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), second);
    if (ec != std::errc() || p != part.data() + part.size()) second = 0;
    return (second >= 16 && second <= 31) ? 2 : 6;
  }
  if (starts_with(addr, "169.254.") || starts_with(addr, "100.")) return 8;
  return 5;
}

std::vector<std::string> all_ipv4(const AddressSource& source) {
  std::optional<std::string> primary;
  try {
    if (source.primary) primary = source.primary();
  } catch (...) {
    primary.reset();
  }
  if (primary && (primary->empty() || starts_with(*primary, "127."))) primary.reset();

  std::vector<std::string> others;
  try {
    if (source.host_addresses) others = source.host_addresses();
  } catch (...) {
    others.clear();
  }
  std::erase_if(others, [&](const std::string& a) {
    return a.empty() || starts_with(a, "127.") || (primary && a == *primary);
  });
  std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
    return std::make_tuple(ipv4_rank(a), std::string_view(a)) < std::make_tuple(ipv4_rank(b), std::string_view(b));
  });
  // Resolvers list an address once per socket type; show it once.
  others.erase(std::unique(others.begin(), others.end()), others.end());

  std::vector<std::string> out;
  if (primary) out.push_back(*primary);
  out.insert(out.end(), others.begin(), others.end());
  if (out.empty()) out.emplace_back("127.0.0.1");
  return out;
}

std::string route_probe() {
  std::lock_guard lock(g_probe_mutex);
  return g_probe;
}

std::vector<std::string> all_ipv4() { return all_ipv4(system_address_source(route_probe())); }

}  // namespace ploverly
