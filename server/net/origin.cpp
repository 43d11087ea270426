#include "server/net/origin.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "server/net/wan.h"

namespace ploverly::net {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A normalised address literal, or empty when `text` is not one.
std::string address_literal(std::string_view text) {
  std::string s(text);
  unsigned char raw[16];
  char out[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, s.c_str(), raw) == 1) return s;
  if (inet_pton(AF_INET6, s.c_str(), raw) != 1) return {};
  static const unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(MAPPED, MAPPED + 12, raw))
    inet_ntop(AF_INET, raw + 12, out, sizeof out);
  else
    inet_ntop(AF_INET6, raw, out, sizeof out);
  return out;
}

// The interfaces' addresses, read again at most every couple of seconds (a
// laptop that changes network is followed almost at once).
std::set<std::string> interface_addresses() {
  static std::mutex mutex;
  static std::set<std::string> cached;
  static std::chrono::steady_clock::time_point at{};
  std::lock_guard lock(mutex);
  auto now = std::chrono::steady_clock::now();
  if (!cached.empty() && now - at < std::chrono::seconds(2)) return cached;
  std::set<std::string> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr) continue;
      char text[INET6_ADDRSTRLEN] = {};
      if (i->ifa_addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
      else if (i->ifa_addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
      else
        continue;
      found.insert(text);
    }
    freeifaddrs(list);
  }
  cached = std::move(found);
  at = now;
  return cached;
}

std::string machine_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return lower(name);
}

bool own_name(const std::string& host) {
  if (host == "localhost") return true;
  const std::string me = machine_name();
  return !me.empty() && (host == me || host == me + ".local");
}

}  // namespace

bool is_local_address(std::string_view ip) {
  const std::string a = address_literal(ip);
  if (a.empty()) return false;
  if (a.rfind("127.", 0) == 0 || a == "::1") return true;
  return interface_addresses().count(a) > 0;
}

std::string host_part(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
  }
  // A bare IPv6 address has several colons and no port.
  if (std::count(authority.begin(), authority.end(), ':') > 1) return std::string(authority);
  return std::string(authority.substr(0, authority.find(':')));
}

bool is_own_host_header(std::string_view host) {
  std::string h = lower(host_part(host));
  if (!h.empty() && h.back() == '.') h.pop_back();  // "localhost." is localhost
  if (h.empty()) return false;
  // An address literal cannot be rebound: whoever typed it talks to it.
  if (!address_literal(h).empty()) return true;
  return own_name(h);
}

bool is_own_origin(std::string_view origin, unsigned short port) {
  std::string o = lower(origin);
  unsigned short default_port = 0;
  if (o.rfind("http://", 0) == 0) {
    o = o.substr(7);
    default_port = 80;
  } else if (o.rfind("https://", 0) == 0) {
    o = o.substr(8);
    default_port = 443;
  } else {
    return false;  // "null" (a sandboxed or local file page) and anything else
  }
  if (o.find('/') != std::string::npos) return false;
  const std::string host = host_part(o);
  if (host.empty()) return false;
  // The port: what follows the host (after "]" for IPv6).
  std::string rest = o.substr(o.front() == '[' ? o.find(']') + 1 : host.size());
  unsigned long p = default_port;
  if (!rest.empty()) {
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
    p = std::stoul(rest.substr(1));
  }
  if (p != port) return false;
  if (own_name(host)) return true;
  if (address_literal(host).empty()) return false;
  if (is_local_address(host)) return true;
  // In online mode the page may come through the public address.
  const auto& wan = _WAN().ip;
  return wan && address_literal(*wan) == address_literal(host);
}

}  // namespace ploverly::net
