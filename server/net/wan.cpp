#include "server/net/wan.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "server/runtime/clock.h"
#include "server/runtime/log.h"

namespace ploverly::net {
namespace asio = boost::asio;

namespace {

WanLookup& lookup_slot() {
  static WanLookup lookup;
  return lookup;
}

constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;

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
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::nullopt;
  std::string body;
  long ms = static_cast<long>(timeout_secs * 1000);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Ploverly");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return std::nullopt;
  return parse_wan_answer(body);
}

}  // namespace

WanState& _WAN() {
  static WanState state;
  return state;
}

std::optional<std::string> parse_wan_answer(std::string_view body) {
  Json doc = Json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("ip");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  const std::string& raw = it->get_ref<const std::string&>();
  auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  auto last = raw.find_last_not_of(" \t\r\n");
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
  // The worker only ever touches this shared box, never the loop: a server
  // stopped (and its loop gone) while a lookup runs leaves the worker
  // writing into a box nobody reads, instead of posting into a dead loop.
  struct Box {
    std::mutex mutex;
    bool done = false;
    std::optional<std::string> result;
  };
  auto box = std::make_shared<Box>();
  std::thread([work = std::move(work), box]() mutable {
    std::optional<std::string> result;
    try {
      if (work) result = work();
    } catch (...) {
      result.reset();
    }
    std::lock_guard lock(box->mutex);
    box->result = std::move(result);
    box->done = true;
  }).detach();
  // The loop looks in on it now and then (on the real clock: the lookup's
  // time-outs are real ones).
  asio::steady_timer look(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard lock(box->mutex);
      if (box->done) co_return std::move(box->result);
    }
    look.expires_after(std::chrono::milliseconds(20));
    co_await look.async_wait(asio::use_awaitable);
  }
}

runtime::awaitable<Json> wan_answer(bool fresh) {
  WanState& wan = _WAN();
  if (!fresh && wan.ip && runtime::wall() - wan.at < WAN_TTL) co_return Json{{"ip", *wan.ip}, {"cached", true}};
  auto found = co_await run_off_loop(lookup_slot());
  if (found) {
    wan.ip = *found;
    wan.at = runtime::wall();
  } else {
    server_log()->info("public address lookup found nothing");
  }
  Json answer;
  answer["ip"] = wan.ip ? Json(*wan.ip) : Json(nullptr);
  answer["cached"] = false;
  co_return answer;
}

}  // namespace ploverly::net
