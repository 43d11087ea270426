#pragma once
// The game log: the file "ploverly.log" in the content folder, written by
// the logger "ploverly.game", size-rotated, with timestamped game lines and
// structured event lines. Logging never throws: a line that cannot be
// written is dropped.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "server/core/msg_fields.h"
#include "server/runtime/log.h"

namespace ploverly {

/// Rotation: a file would pass this many bytes → rotate; older files kept.
inline constexpr std::size_t GAME_LOG_MAX_BYTES = 2'000'000;
inline constexpr std::size_t GAME_LOG_BACKUPS = 3;
inline constexpr const char* GAME_LOG_FILE = "ploverly.log";
/// Line layout: time, two spaces, level left-aligned in 7, two spaces, message.
inline constexpr const char* GAME_LOG_PATTERN = "%Y-%m-%d %H:%M:%S  %-7l  %v";

/// Attach the rotating file to the game logger, once: if it already has a
/// sink nothing happens. Creates the content folder if needed. Returns
/// whether the game logger has a file now; a failure leaves it without one.
bool setup_game_log();
/// The same, writing into `dir` (created if needed) instead of the content folder.
bool setup_game_log(const std::filesystem::path& dir);
/// Detach every sink from the game logger (tests, before pointing it elsewhere).
void reset_game_log_for_tests();
/// Write buffered lines to the file now.
void flush_game_log();

/// The start-up banner: a line of 62 "=" and "Ploverly <version> starting up"
/// ("?" when the version is empty).
void log_banner(const std::string& version);

namespace qnlog {

/// One name=value pair of an event line. Values are written as text;
/// booleans as true/false; text from outside has its control characters
/// replaced and is quoted when it holds a space or `=` (msg::log_value).
struct Field {
  template <typename V>
  Field(std::string_view n, const V& v) : name(n), value(render(v)) {}

  std::string name;
  std::string value;

 private:
  template <typename V>
  static std::string render(const V& v) {
    if constexpr (std::is_same_v<V, bool>)
      return v ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<V>)
      return fmt::format("{}", v);
    else
      return msg::log_value(fmt::format("{}", v));
  }
};

/// The text of an event line: the kind left-aligned in 22 characters, a
/// space, then the fields as name=value joined by single spaces.
std::string event_line(std::string_view kind, std::initializer_list<Field> fields);
/// Write an event line at info on the game log. Never throws.
void event(std::string_view kind, std::initializer_list<Field> fields = {});

}  // namespace qnlog

/// A game line at info level ({} placeholders). Never throws.
template <typename... Args>
void game_info(fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    game_log()->info(fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// A warning: on the game log and on the server log channel (the control
/// panel shows it). Never throws.
template <typename... Args>
void game_warn(fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    auto text = fmt::format(f, std::forward<Args>(args)...);
    game_log()->warn(text);
    server_log()->warn(text);
  } catch (...) {
  }
}

}  // namespace ploverly
