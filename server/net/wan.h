#pragma once
// The public-address lookup behind "/api/wan" (online mode): asked of public
// what-is-my-address services on a worker thread, remembered for WAN_TTL.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly::net {

/// How long a found public address is answered from memory, seconds.
inline constexpr double WAN_TTL = 120.0;

/// The last public address found (none at first) and when (wall seconds).
/// Touched only on the server's loop.
struct WanState {
  std::optional<std::string> ip;
  double at = 0.0;
};
WanState& _WAN();

/// A blocking lookup; runs on a worker thread and must touch nothing shared.
using WanLookup = std::function<std::optional<std::string>()>;

/// Asks each service in turn (each within `timeout_secs`); the first
/// non-empty "ip" (trimmed) of a JSON object answer wins. Never throws.
WanLookup http_wan_lookup(std::vector<std::string> services, double timeout_secs);
/// The trimmed "ip" of a service's answer, or none.
std::optional<std::string> parse_wan_answer(std::string_view body);

/// Replaces the lookup (the application sets it from its settings; tests
/// inject their own). Call on the loop's thread.
void set_wan_lookup(WanLookup lookup);

/// The answer to "/api/wan": {"ip", "cached"}. A remembered address younger
/// than WAN_TTL is answered without a lookup unless `fresh`; otherwise the
/// lookup runs off the loop and its result is stored back on the loop.
runtime::awaitable<Json> wan_answer(bool fresh);

/// Runs `work` on a new worker thread and resumes on the calling loop with
/// its result; a `work` that throws gives none.
runtime::awaitable<std::optional<std::string>> run_off_loop(WanLookup work);

}  // namespace ploverly::net
