#include "server/core/gamelog.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>


namespace ploverly {

namespace {

/// Level names as the log file shows them ("WARNING" is the widest, 7).
class UpperLevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const char* name = "INFO";
    switch (msg.level) {
      case spdlog::level::trace: name = "TRACE"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = "INFO"; break;
      case spdlog::level::warn: name = "WARNING"; break;
      case spdlog::level::err: name = "ERROR"; break;
      case spdlog::level::critical: name = "CRITICAL"; break;
      default: break;
    }
    fmt::format_to(std::back_inserter(dest), "{:<7}", name);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<UpperLevelFlag>();
  }
};

/// A size-rotated file: before a line would take the file past the limit,
/// "name.2" moves to "name.3", "name.1" to "name.2", the file to "name.1",
/// and a fresh file is started. The file is not rotated on open.
class RotatingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(std::filesystem::path path, std::size_t max_bytes, std::size_t backups)
      : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    file_.open(path_.string(), false);
    size_ = file_.size();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A name or text with a line break in it must not start a line of its
    // own: the file is one entry per line, and no other control character
    // (escape, backspace, NUL) reaches the file either. The final newline is
    // the pattern's.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == '\n' || c == '\r') line[i] = ' ';
      else if (c < 0x20 || c == 0x7F) line[i] = '?';
    }
    if (size_ > 0 && size_ + line.size() > max_bytes_) rotate();
    file_.write(line);
    size_ += line.size();
  }
  void flush_() override { file_.flush(); }

 private:
  std::filesystem::path numbered(std::size_t n) const {
    return std::filesystem::path(path_.string() + "." + std::to_string(n));
  }

  void rotate() {
    file_.close();
    std::error_code ec;
    std::filesystem::remove(numbered(backups_), ec);
    for (std::size_t n = backups_; n > 1; --n) {
      if (std::filesystem::exists(numbered(n - 1), ec))
        std::filesystem::rename(numbered(n - 1), numbered(n), ec);
    }
    std::filesystem::rename(path_, numbered(1), ec);
    // If the rename failed the old file is reopened for appending rather than
    // truncated: a line is never worth losing the log for.
    file_.open(path_.string(), false);
    size_ = file_.size();
  }

  std::filesystem::path path_;
  std::size_t max_bytes_;
  std::size_t backups_;
  spdlog::details::file_helper file_;
  std::size_t size_ = 0;
};

}  // namespace

bool setup_game_log(const std::filesystem::path& dir) {
  try {
    auto log = game_log();
    if (!log->sinks().empty()) return true;
    std::filesystem::create_directories(dir);
    auto sink = std::make_shared<RotatingFileSink>(dir / GAME_LOG_FILE, GAME_LOG_MAX_BYTES,
                                                   GAME_LOG_BACKUPS);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S  %*  %v");
    sink->set_formatter(std::move(formatter));
    log->sinks().push_back(sink);
    log->set_level(spdlog::level::info);
    // Few lines, and people read the file while the server runs.
    log->flush_on(spdlog::level::info);
    // An unwritable line is dropped without a word.
    log->set_error_handler([](const std::string&) {});
    return true;
  } catch (...) {
    return false;
  }
}

void reset_game_log_for_tests() {
  try {
    game_log()->flush();
    game_log()->sinks().clear();
  } catch (...) {
  }
}

void flush_game_log() {
  try {
    game_log()->flush();
  } catch (...) {
  }
}

void log_banner(const std::string& version) {
  try {
    game_log()->info(std::string(62, '='));
    game_log()->info(fmt::format("Ploverly {} starting up", version.empty() ? "?" : version));
  } catch (...) {
  }
}

namespace qnlog {

std::string event_line(std::string_view kind, std::initializer_list<Field> fields) {
  std::string line = fmt::format("{:<22}", kind);
  for (const auto& f : fields) {
    line += ' ';
    line += f.name;
    line += '=';
    line += f.value;
  }
  return line;
}

void event(std::string_view kind, std::initializer_list<Field> fields) {
  try {
    game_log()->info(event_line(kind, fields));
  } catch (...) {
  }
}

}  // namespace qnlog

}  // namespace ploverly
