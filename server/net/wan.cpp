/*
 * Finds the public address by asking web services in turn, and remembers the last one found.
 * wan_answer replies from memory while that address is young enough; otherwise it joins the lookup
 * under way or spawns wan_lookup_task, which runs the installed lookup on a worker thread, stores
 * the result back on the loop and then wakes the waiters. The remembered address, the lookup and
 * the current flight are statics without a lock, so they belong to the loop's thread.
 */
#include "server/runtime/json_reader.h"
#include "server/net/wan.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>


#include "server/runtime/clock.h"
#include "server/runtime/event.h"
#include "server/runtime/log.h"
#include "server/runtime/off_loop.h"
#include "server/runtime/task.h"

namespace ploverly::net {

namespace {

WanLookup& lookup_slot() {
  static WanLookup lookup;
  return lookup;
}

constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;

// curl hands over the body piece by piece. Returning fewer bytes than it gave makes the transfer
// fail, so an oversized answer ends as an error in ask, not as a cut-off body.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  std::size_t n = size * count;
  // An answer bigger than any address reply is not one; stop reading it.
  if (out->size() + n > MAX_ANSWER_BYTES) return 0;
  out->append(data, n);
  return n;
}

std::optional<std::string> ask(const std::string& url, double timeout_secs) {
  static std::once_flag curl_ready;
  // Lookups run on worker threads, so the global set-up is guarded to happen once even if two
  // arrive together.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::nullopt;
  std::string body;
  long ms = static_cast<long>(timeout_secs * 1000);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, ms);
  // Keeps curl from using signals for its time-outs, which would be unsound with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Ploverly");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for an error page too, so the status has to be checked separately.
  if (status < 200 || status >= 300) return std::nullopt;
  return parse_wan_answer(body);
}

}  // namespace

WanState& _WAN() {
  static WanState state;
  return state;
}

std::optional<std::string> parse_wan_answer(std::string_view body) {
  // An answer from the internet: a small object, read within small limits.
  const Json doc =
      read_json(body, JsonLimits{.max_bytes = 64 * 1024, .max_depth = 16, .max_members = 256, .max_items = 256}).value;
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("ip");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  const std::string& raw = it->get_ref<const std::string&>();
  auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  auto last = raw.find_last_not_of(" \t\r\n");
  // For " ab\n" first is 1 and last is 2, so two characters are kept. The text is not checked to
  // be an address.
  return raw.substr(first, last - first + 1);
}

WanLookup http_wan_lookup(std::vector<std::string> services, double timeout_secs) {
  return [services = std::move(services), timeout_secs]() -> std::optional<std::string> {
    for (auto& url : services) {
      try {
        if (auto ip = ask(url, timeout_secs)) return ip;
      } catch (...) {
        // A service that fails is skipped.
      }
    }
    return std::nullopt;
  };
}

void set_wan_lookup(WanLookup lookup) { lookup_slot() = std::move(lookup); }

runtime::awaitable<std::optional<std::string>> run_off_loop(WanLookup work) {
  co_return co_await runtime::run_off_loop<std::optional<std::string>>(std::move(work), std::nullopt);
}

namespace {

// The lookup under way, if any: one at a time, and every request that comes
// in meanwhile shares its answer instead of starting a thread of its own.
struct WanFlight {
  runtime::Task task;
  runtime::Event done;
};
std::shared_ptr<WanFlight>& wan_flight() {
  static std::shared_ptr<WanFlight> flight;
  return flight;
}

runtime::awaitable<void> wan_lookup_task(std::shared_ptr<WanFlight> flight) {
  auto found = co_await run_off_loop(lookup_slot());
  WanState& wan = _WAN();
  if (found) {
    wan.ip = *found;
    wan.at = runtime::wall();
  } else {
    server_log()->info("public address lookup found nothing");
  }
  // Set last, so that waiters wake to the stored address.
  flight->done.set();
}

}  // namespace

runtime::awaitable<Json> wan_answer(bool fresh) {
  WanState& wan = _WAN();
  if (!fresh && wan.ip && runtime::wall() - wan.at < WAN_TTL) co_return Json{{"ip", *wan.ip}, {"cached", true}};
  auto& slot = wan_flight();
  // A lookup left by a loop that has stopped never finishes: start anew.
  if (!slot || !runtime::_pending_here(slot->task)) {
    slot = std::make_shared<WanFlight>();
    slot->task = runtime::spawn(wan_lookup_task(slot), "public address lookup");
  }
  // Own reference: a later request may replace the slot while this one waits.
  auto flight = slot;
  // Without a task nothing would set the event, so there is no wait.
  if (flight->task) co_await flight->done.wait();
  Json answer;
  // After a failed lookup this is still the older address, if there was one.
  answer["ip"] = wan.ip ? Json(*wan.ip) : Json(nullptr);
  answer["cached"] = false;
  co_return answer;
}

}  // namespace ploverly::net
