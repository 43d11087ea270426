/*
 * Feeds the server and game loggers into one shared queue for as long as a LogCapture lives. An
 * early capture waits in g_started, guarded by g_mutex, until take_log_capture() moves it to its
 * new owner.
 */
#include "panel/log_capture.h"

#include <algorithm>
#include <mutex>

#include "server/runtime/log.h"

namespace ploverly::panel {

namespace {

std::mutex g_mutex;
std::unique_ptr<LogCapture> g_started;

void detach(const std::shared_ptr<spdlog::logger>& logger, const std::shared_ptr<QueueLogHandler>& sink) {
  auto& sinks = logger->sinks();
  // Removes nothing when the sink was never attached, so the destructor also works without
  // add_game_log().
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

}  // namespace

LogCapture::LogCapture()
    : server_sink_(std::make_shared<QueueLogHandler>(queue_)),
      // Game warnings are written to the server channel as well: taken there.
      game_sink_(std::make_shared<QueueLogHandler>(queue_, spdlog::level::warn)) {
  server_log()->sinks().push_back(server_sink_);
  server_log()->set_level(spdlog::level::info);
}

LogCapture::~LogCapture() {
  detach(server_log(), server_sink_);
  detach(game_log(), game_sink_);
}

void LogCapture::add_game_log() {
  auto& sinks = game_log()->sinks();
  // Calling this again must not attach the sink twice, or each line would be queued twice.
  if (std::find(sinks.begin(), sinks.end(), game_sink_) == sinks.end()) sinks.push_back(game_sink_);
}

void start_log_capture() {
  std::lock_guard lock(g_mutex);
  if (!g_started) g_started = std::make_unique<LogCapture>();
}

std::unique_ptr<LogCapture> take_log_capture() {
  std::lock_guard lock(g_mutex);
  // The move leaves g_started empty, so a second call makes a fresh capture.
  if (g_started) return std::move(g_started);
  return std::make_unique<LogCapture>();
}

}  // namespace ploverly::panel
