/*
 * Keeps the request limits and what is remembered about each client address, and decides whether a
 * further try is allowed. A socket's peer text is reduced to a plain address, which is the key of
 * the address table; the record found there carries the buckets and counters that callers then
 * question. The tables are function-local statics without a lock, so calls must stay on the
 * server's loop.
 */
#include "server/core/guards.h"

#include <algorithm>
#include <cmath>

#include <arpa/inet.h>

#include "server/runtime/clock.h"

namespace ploverly {

namespace {

net::SecurityLimits& limits_store() {
  static net::SecurityLimits limits;
  return limits;
}

std::unordered_map<std::string, AddressRecord>& records() {
  static std::unordered_map<std::string, AddressRecord> table;
  return table;
}

// Past this many remembered addresses, those not seen for a while go.
constexpr std::size_t RECORDS_BEFORE_PRUNE = 4096;

}  // namespace

const net::SecurityLimits& security_limits() { return limits_store(); }
void set_security_limits(const net::SecurityLimits& limits) { limits_store() = limits; }

std::string peer_address(const std::string& peer) {
  // "address:port", with IPv6 addresses as they are ("::1:51234").
  const auto colon = peer.rfind(':');
  if (colon == std::string::npos) return {};
  // Cutting at the last colon keeps the colons of an IPv6 address: "::1:51234" gives "::1".
  std::string addr = peer.substr(0, colon);
  if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') addr = addr.substr(1, addr.size() - 2);
  unsigned char raw[16];
  if (inet_pton(AF_INET, addr.c_str(), raw) == 1) return addr;
  if (inet_pton(AF_INET6, addr.c_str(), raw) != 1) return {};
  // An IPv4 client seen through an IPv6 socket is the same client.
  static const unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN] = {};
  if (std::equal(MAPPED, MAPPED + 12, raw)) {
    inet_ntop(AF_INET, raw + 12, text, sizeof text);
  } else {
    // Writing the parsed bytes back as text gives one spelling per address, so different notations
    // share one record.
    inet_ntop(AF_INET6, raw, text, sizeof text);
  }
  return text;
}

std::string peer_address(const Connection& ws) { return peer_address(ws.peer()); }

bool RateBucket::take(double burst, double per_sec) {
  const double now = runtime::mono();
  if (tokens_ < 0) {
    tokens_ = burst;
  } else {
    // Time since the last call buys tokens, up to burst: at 0.5 per second, an empty bucket grants
    // again after 2 seconds.
    tokens_ = std::min(burst, tokens_ + std::max(0.0, now - at_) * per_sec);
  }
  at_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

bool MissCounter::blocked() const { return runtime::mono() < blocked_until_; }

void MissCounter::miss(int free_tries, double delay, double max_delay) {
  const double now = runtime::mono();
  // The count restarts only when the gap since the previous miss exceeds forget_after, so steady
  // misses keep adding up.
  if (misses_ > 0 && now - last_ > security_limits().forget_after) misses_ = 0;
  last_ = now;
  ++misses_;
  if (misses_ <= free_tries) return;
  // With 3 free tries, a delay of 2 and a maximum of 60, the 4th miss blocks for 2 seconds, the
  // 5th for 4, the 6th for 8 and the 9th for 60 instead of 64. The cap of 30 bounds the doubling
  // however many misses follow.
  const int extra = std::min(misses_ - free_tries - 1, 30);
  blocked_until_ = now + std::min(max_delay, delay * std::ldexp(1.0, extra));
}

void MissCounter::clear() {
  misses_ = 0;
  blocked_until_ = 0;
}

AddressRecord* address_record(const std::string& address) {
  if (address.empty()) return nullptr;
  auto& table = records();
  const double now = runtime::mono();
  // Only a new address arriving at a full table pays for the scan. Records seen recently stay, so
  // the table can still grow past the threshold.
  if (table.size() >= RECORDS_BEFORE_PRUNE && !table.count(address)) {
    const double forget = security_limits().forget_after;
    for (auto it = table.begin(); it != table.end();)
      it = now - it->second.seen > forget ? table.erase(it) : std::next(it);
  }
  AddressRecord& r = table[address];
  r.seen = now;
  // Later inserts leave this pointer valid, but a later prune or clear can erase the record, so
  // don't keep it.
  return &r;
}

void clear_address_records() { records().clear(); }

bool refusal_loggable(double& last, double gap) {
  const double now = runtime::mono();
  if (now - last < gap) return false;
  // Refused calls leave the time alone, so a steady flood still gets one line per gap.
  last = now;
  return true;
}

}  // namespace ploverly
