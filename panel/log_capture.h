#pragma once
// What the panel's log shows, caught from the moment the program starts: the
// server log channel (the HTTP server's lines and the game server's
// warnings, such as the pack load notes written while the content loads,
// before any window exists) and the game log's lines (joins, drops, games).
#include <memory>

#include "panel/launcher.h"

namespace ploverly::panel {

class LogCapture {
 public:
  /// Attaches a queue sink to the server channel and sets it to information
  /// level.
  LogCapture();
  /// Detaches the sinks.
  ~LogCapture();
  /// Also takes the game log's lines below warning level. Called once the
  /// application exists: the game log's file must be attached first, as the
  /// game log is set up only while it has no sink.
  void add_game_log();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::shared_ptr<LogQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<LogQueue> queue_ = std::make_shared<LogQueue>();
  std::shared_ptr<QueueLogHandler> server_sink_, game_sink_;
};

/// Starts catching before the application is made (the program's first
/// step); the next control panel takes the capture over with what it holds.
void start_log_capture();
/// The capture started by start_log_capture(), handed over once; a new one
/// when none was started.
std::unique_ptr<LogCapture> take_log_capture();

}  // namespace ploverly::panel
