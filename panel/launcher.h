#pragma once
// What the control panel needs around the server thread: the log lines
// crossing from the server thread to the window, the join addresses, the
// preferences file and the first-run marker.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "server/runtime/json.h"

namespace ploverly::panel {

inline constexpr unsigned short DEFAULT_PORT = 8000;

/// A thread-safe queue of log lines, bounded: a line that does not fit is dropped.
class LogQueue {
 public:
  explicit LogQueue(std::size_t limit = 5000) : limit_(limit) {}
  /// False (and the line dropped) when the queue is full.
  bool push(std::string line);
  /// Everything queued so far, oldest first.
  std::vector<std::string> drain();

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
  std::size_t limit_;
};

/// A log sink that formats each record as "HH:MM:SS  message" (local time)
/// and queues it; it never throws into the logger. With `below`, only records
/// of a lower level are taken (the game log's warnings also reach the server
/// log, and must show once).
class QueueLogHandler final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit QueueLogHandler(std::shared_ptr<LogQueue> queue,
                           spdlog::level::level_enum below = spdlog::level::n_levels);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  std::shared_ptr<LogQueue> queue_;
  spdlog::level::level_enum below_;
};

/// The address phones on the same network should use: the first LAN address,
/// or "127.0.0.1" when there is none.
std::string local_ip();
std::string local_ip(const std::vector<std::string>& lan);

/// "SCHEME://ADDRESS:PORT/play".
std::string join_address(bool https, const std::string& address, unsigned short port);
/// "SCHEME://localhost:PORT/host".
std::string host_address(bool https, unsigned short port);
/// Join addresses for up to 4 LAN addresses after the first.
std::vector<std::string> alternative_addresses(bool https, const std::vector<std::string>& lan, unsigned short port);

/// "panel_prefs.json" in the content folder (or ".ploverly_panel.json" in the
/// home folder when the content folder cannot be determined), read afresh on
/// every lookup; a missing or unreadable file reads as empty.
class Prefs {
 public:
  explicit Prefs(std::optional<std::filesystem::path> file = std::nullopt);
  Json read() const;
  bool get_bool(const std::string& key, bool fallback) const;
  /// Reads the object, sets the key and writes it back; a failure is ignored.
  void set(const std::string& key, const Json& value) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

/// The first-run marker ".pl_setup_done" in the program's folder.
std::filesystem::path setup_marker();
bool setup_done();
/// Writes "done" to the marker; a failure is ignored.
void mark_setup_done();

}  // namespace ploverly::panel
