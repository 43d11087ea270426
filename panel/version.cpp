#include "panel/version.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "server/runtime/json_reader.h"

namespace ploverly::panel {

namespace {

constexpr std::size_t MAX_FEED_BYTES = 256 * 1024;
constexpr const char* FAILED = "Couldn't check for updates: ";

std::mutex& trust_mutex() {
  static std::mutex m;
  return m;
}
std::string& trusted_file() {
  static std::string file;
  return file;
}

std::string trimmed(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

std::optional<std::string> text_field(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_web_address(const std::string& url) {
  std::string head;
  for (char c : url.substr(0, 8)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("https://", 0) == 0 || head.rfind("http://", 0) == 0;
}

struct Body {
  std::string text;
  bool too_big = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t n = size * count;
  if (body->text.size() + n > MAX_FEED_BYTES) {
    body->too_big = true;
    return 0;  // a feed is a few lines; stop reading anything bigger
  }
  body->text.append(data, n);
  return n;
}

// What went wrong, as a person would put it.
std::string describe(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "this computer doesn't seem to be online (the update server's name couldn't be looked up).";
    case CURLE_COULDNT_CONNECT:
      return "the update server couldn't be reached.";
    case CURLE_OPERATION_TIMEDOUT:
      return "the update server didn't answer in time.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "the update server's security certificate couldn't be verified.";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "the feed's address must start with https://.";
    default:
      return std::string(curl_easy_strerror(rc)) + ".";
  }
}

}  // namespace

std::vector<unsigned long long> parse_version(std::string_view text) {
  constexpr auto MAX = std::numeric_limits<unsigned long long>::max();
  std::vector<unsigned long long> parts;
  std::size_t i = 0;
  while (i < text.size() && parts.size() < 4) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    unsigned long long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      unsigned digit = static_cast<unsigned>(text[i] - '0');
      n = n > (MAX - digit) / 10 ? MAX : n * 10 + digit;
    }
    parts.push_back(n);
  }
  if (parts.empty()) parts.push_back(0);
  return parts;
}

bool is_newer(std::string_view candidate, std::string_view current) {
  return parse_version(current) < parse_version(candidate);
}

std::optional<std::string> update_feed_address() {
  const char* set = std::getenv("PLOVERLY_UPDATE_URL");
  if (!set) return std::string(PUBLISHER_FEED);
  if (!*set) return std::nullopt;
  return std::string(set);
}

Json UpdateResult::to_json() const {
  auto or_null = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j;
  j["ok"] = ok;
  j["update_available"] = update_available;
  j["current"] = current;
  j["latest"] = or_null(latest);
  j["url"] = or_null(url);
  j["notes"] = or_null(notes);
  j["mandatory"] = mandatory;
  j["error"] = or_null(error);
  return j;
}

UpdateResult read_feed(std::string_view body, const std::string& current) {
  UpdateResult r;
  r.current = current;
  // The feed comes from the internet: it is read within small limits.
  static constexpr JsonLimits FEED_LIMITS{.max_bytes = 64 * 1024, .max_depth = 8, .max_members = 64, .max_items = 256};
  JsonRead read = read_json(body, FEED_LIMITS);
  if (!read.ok()) {
    r.error = std::string(FAILED) + "the feed's answer is not valid JSON.";
    return r;
  }
  Json doc = std::move(read.value);
  auto version = doc.is_object() ? text_field(doc, "version") : std::nullopt;
  if (!version || trimmed(*version).empty()) {
    r.error = "Manifest had no version field.";
    return r;
  }
  r.ok = true;
  r.latest = trimmed(*version);
  r.url = text_field(doc, "url");
  if (r.url && !is_web_address(*r.url)) r.url.reset();
  r.notes = text_field(doc, "notes");
  auto mandatory = doc.find("mandatory");
  r.mandatory = mandatory != doc.end() && mandatory->is_boolean() && mandatory->get<bool>();
  r.update_available = is_newer(*r.latest, current);
  return r;
}

UpdateResult check_for_update(const std::string& current, const std::optional<std::string>& address,
                              double time_limit) {
  UpdateResult r;
  r.current = current;
  if (!address || address->empty()) {
    r.error = "Update checking is not configured.";
    return r;
  }
  try {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
      r.error = std::string(FAILED) + "the network library could not start.";
      return r;
    }
    std::string trust;
    {
      std::lock_guard lock(trust_mutex());
      trust = trusted_file();
    }
    Body body;
    const std::string agent = "Ploverly/" + current;
    const long ms = std::max(1L, static_cast<long>(time_limit * 1000));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address->c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(c);
    if (body.too_big) {
      r.error = std::string(FAILED) + "the feed's answer is far too big to be a feed.";
      return r;
    }
    if (rc != CURLE_OK) {
      r.error = std::string(FAILED) + describe(rc);
      return r;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
      r.error = std::string(FAILED) + "the feed answered with status " + std::to_string(status) + ".";
      return r;
    }
    return read_feed(body.text, current);
  } catch (const std::exception& e) {
    r.error = std::string(FAILED) + e.what();
  } catch (...) {
    r.error = std::string(FAILED) + "an unexpected failure.";
  }
  return r;
}

void trust_certificates_for_tests(const std::filesystem::path& file) {
  std::lock_guard lock(trust_mutex());
  trusted_file() = file.string();
}

}  // namespace ploverly::panel
