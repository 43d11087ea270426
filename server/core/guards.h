#pragma once
// Limits on what an untrusted client may do: rate buckets, miss counters
// with a growing delay, and the per-address tables behind them. Everything
// here runs on the server's loop and takes its time from the game clock.
#include <cstddef>
#include <string>
#include <unordered_map>

#include "server/core/connection.h"
#include "server/net/net_settings.h"

namespace ploverly {

/// The limits in force (the application sets them from its settings).
const net::SecurityLimits& security_limits();
void set_security_limits(const net::SecurityLimits& limits);

/// The client address of a socket ("1.2.3.4", "::1"), or empty when the peer
/// is not a network address (in-process test connections): those are not
/// limited per address.
std::string peer_address(const Connection& ws);
std::string peer_address(const std::string& peer);

/// A token bucket: `burst` at first, refilled at `per_sec`.
class RateBucket {
 public:
  /// Takes one token when there is one; whether it did.
  bool take(double burst, double per_sec);

 private:
  double tokens_ = -1;  // full on first use
  double at_ = 0;
};

/// Misses with a growing delay: `free_tries` misses cost nothing, after that
/// each miss blocks further tries for `delay`, doubled for every extra miss
/// (at most `max_delay`). Misses older than the limits' `forget_after` are
/// forgotten.
class MissCounter {
 public:
  bool blocked() const;
  void miss(int free_tries, double delay, double max_delay);
  void clear();
  int misses() const { return misses_; }

 private:
  int misses_ = 0;
  double last_ = 0;
  double blocked_until_ = 0;
};

/// What a room remembers against guessing and costly requests.
struct RoomGuard {
  double last_rescan = -1e18;   ///< monotonic
  double refusal_logged = -1e18;
};

/// What the server remembers about one client address.
struct AddressRecord {
  RateBucket rooms;
  MissCounter pins;
  MissCounter codes;
  double seen = 0;
  double refusal_logged = -1e18;  ///< monotonic; refusals are logged sparingly
};

/// Whether a refusal may be written to the log now: at most one every `gap`
/// seconds per `last` (so a flood of refused tries cannot flood the log).
bool refusal_loggable(double& last, double gap = 10.0);

/// The record for a client address (empty address: none). Old records are
/// dropped now and then so the table stays small.
AddressRecord* address_record(const std::string& address);
/// Forgets every address (tests; a new application).
void clear_address_records();

}  // namespace ploverly
