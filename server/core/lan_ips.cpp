#include "server/core/lan_ips.h"

#include <functional>
#include <memory>
#include <mutex>

#include "server/core/gamelog.h"
#include "server/core/lobby.h"
#include "server/core/rooms.h"
#include "server/runtime/clock.h"
#include "server/runtime/off_loop.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

// Loop thread only, like everything the server knows.
struct Kept {
  std::optional<AddressSource> source;  // none: the system's
  std::vector<std::string> ips;         // empty until a lookup came back
  double at = 0.0;                      // mono() of that lookup
  bool fixed = false;                   // tests: `ips` for good
  runtime::Task lookup;
};

Kept& kept() {
  static Kept k;
  return k;
}

AddressSource source_now() { return kept().source ? *kept().source : system_address_source(route_probe()); }

runtime::awaitable<void> lookup_task() {
  // Built before the wait, not inside its expression: temporaries there do
  // not live through the suspension reliably with every compiler.
  std::function<std::vector<std::string>()> work = [source = source_now()] { return all_ipv4(source); };
  std::vector<std::string> found = co_await runtime::run_off_loop(std::move(work), std::vector<std::string>{});
  Kept& k = kept();
  k.at = runtime::mono();
  if (found.empty() || found == k.ips) {
    if (k.ips.empty()) k.ips = std::move(found);
    co_return;
  }
  const bool had = !k.ips.empty();
  k.ips = std::move(found);
  if (!had) co_return;
  // The hosts in the lobby show the join address: give them the new one.
  for (const auto& room : ROOMS().snapshot())
    if (room->host && room->state == "lobby") push_lobby(room, false, true);
}

}  // namespace

std::vector<std::string> lan_ips() {
  Kept& k = kept();
  if (k.fixed) return k.ips;
  if (k.ips.empty() || runtime::mono() - k.at >= LAN_IPS_REFRESH_SECS) refresh_lan_ips();
  if (!k.ips.empty()) return k.ips;
  // Nothing looked up yet: the default route needs no name server.
  const AddressSource source = source_now();
  return all_ipv4(AddressSource{source.primary, nullptr});
}

void refresh_lan_ips() {
  Kept& k = kept();
  if (k.fixed || runtime::_pending_here(k.lookup) || !runtime::current_loop()) return;
  k.lookup = runtime::spawn(lookup_task(), "address lookup");
}

void set_lan_ip_source(std::optional<AddressSource> source) {
  Kept& k = kept();
  runtime::cancel_and_clear(k.lookup);
  k = Kept{};
  k.source = std::move(source);
}

void fix_lan_ips(std::vector<std::string> ips) {
  set_lan_ip_source(std::nullopt);
  kept().ips = std::move(ips);
  kept().fixed = true;
}

}  // namespace ploverly
