#include "server/runtime/log.h"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace ploverly {

std::shared_ptr<spdlog::logger> server_log() {
  static std::shared_ptr<spdlog::logger> log = [] {
    auto l = spdlog::get("ploverly.server");
    if (!l) {
      l = std::make_shared<spdlog::logger>(
          "ploverly.server", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
      l->set_pattern("%Y-%m-%d %H:%M:%S  %-7l  %v");
      spdlog::register_logger(l);
    }
    return l;
  }();
  return log;
}

std::shared_ptr<spdlog::logger> game_log() {
  // Starts with no sink at all (lines go nowhere) until the game log file is
  // attached; it is never passed on to the console.
  static std::shared_ptr<spdlog::logger> log = [] {
    auto l = spdlog::get("ploverly.game");
    if (!l) {
      l = std::make_shared<spdlog::logger>("ploverly.game");
      l->set_level(spdlog::level::info);
      spdlog::register_logger(l);
    }
    return l;
  }();
  return log;
}

}  // namespace ploverly
