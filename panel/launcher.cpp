/*
 * Carries log lines to the window and keeps the panel's addresses, preferences and first-run
 * marker. QueueLogHandler formats a record and pushes it to a LogQueue, which its reader empties
 * with drain(). Prefs holds just a path: a lookup parses the file again, and set() rewrites it
 * whole. Preference lookups fall back to a default when the file cannot be used.
 */
#include "panel/launcher.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "server/core/addresses.h"
#include "server/runtime/json_reader.h"

namespace ploverly::panel {
namespace fs = std::filesystem;

bool LogQueue::push(std::string line) {
  std::lock_guard lock(mutex_);
  // The new line is refused and the older ones stay: with a limit of 5000, the 5001st push returns
  // false until drain() makes room.
  if (lines_.size() >= limit_) return false;
  lines_.push_back(std::move(line));
  return true;
}

std::vector<std::string> LogQueue::drain() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  lines_.clear();
  return out;
}

QueueLogHandler::QueueLogHandler(std::shared_ptr<LogQueue> queue, spdlog::level::level_enum below)
    : queue_(std::move(queue)), below_(below) {}

void QueueLogHandler::sink_it_(const spdlog::details::log_msg& msg) {
  // The bound itself is excluded: with warn, info passes and warn does not. The default, n_levels,
  // lies above every real level and so filters nothing.
  if (msg.level >= below_) return;
  try {
    std::time_t t = std::chrono::system_clock::to_time_t(msg.time);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    queue_->push(std::string(stamp) + "  " + std::string(msg.payload.data(), msg.payload.size()));
  } catch (...) {
    // A line that cannot be queued is dropped; logging never raises.
  }
}

std::string local_ip(const std::vector<std::string>& lan) { return lan.empty() ? "127.0.0.1" : lan.front(); }
std::string local_ip() { return local_ip(all_ipv4()); }

std::string join_address(bool https, const std::string& address, unsigned short port) {
  return std::string(https ? "https" : "http") + "://" + address + ":" + std::to_string(port) + "/play";
}

std::string host_address(bool https, unsigned short port) {
  return std::string(https ? "https" : "http") + "://localhost:" + std::to_string(port) + "/host";
}

std::vector<std::string> alternative_addresses(bool https, const std::vector<std::string>& lan, unsigned short port) {
  std::vector<std::string> out;
  // Index 0 is skipped because local_ip() already gives it. With six addresses, those at 1 to 4
  // are returned and the sixth is left out; with none or one, the list is empty.
  for (std::size_t i = 1; i < lan.size() && out.size() < 4; ++i) out.push_back(join_address(https, lan[i], port));
  return out;
}

Prefs::Prefs(std::optional<fs::path> file) {
  if (file) {
    file_ = *file;
    return;
  }
  try {
    file_ = content::CONTENT_DIR() / "panel_prefs.json";
  } catch (...) {
    const char* home = std::getenv("HOME");
    file_ = fs::path(home ? home : ".") / ".ploverly_panel.json";
  }
}

Json Prefs::read() const {
  try {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return Json::object();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json v = read_json(text, CONTENT_FILE_LIMITS).value;
    // Valid JSON of another kind, such as a list, also reads as empty, so callers can rely on
    // looking up and assigning keys.
    return v.is_object() ? v : Json::object();
  } catch (...) {
    return Json::object();
  }
}

bool Prefs::get_bool(const std::string& key, bool fallback) const {
  Json v = read();
  auto it = v.find(key);
  // A value of another type counts as absent: a stored 1 gives the fallback, not true.
  return it != v.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void Prefs::set(const std::string& key, const Json& value) const {
  try {
    Json v = read();
    v[key] = value;
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    // The new text goes to a file beside the real one and is renamed over it only when complete,
    // so a failed write leaves the old preferences in place.
    fs::path tmp = file_;
    tmp += ".part";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << v.dump(1);
      // Closed before the check, because buffered text may fail only when it is flushed.
      out.close();
      if (!out) return;
    }
    fs::rename(tmp, file_, ec);
  } catch (...) {
  }
}

fs::path setup_marker() { return content::APPDIR() / ".pl_setup_done"; }

bool setup_done() {
  std::error_code ec;
  return fs::exists(setup_marker(), ec);
}

void mark_setup_done() {
  try {
    std::ofstream out(setup_marker(), std::ios::binary | std::ios::trunc);
    out << "done";
  } catch (...) {
  }
}

}  // namespace ploverly::panel
