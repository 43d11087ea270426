/*
 * Gives each content test its own directory under /tmp: setup points HOME and the program folder
 * into it, and teardown restores HOME, resets the folder settings and deletes the tree. HOME,
 * those settings and the server log's sinks belong to the whole process, so tests using them must
 * not overlap within one process. The file helpers pass raw bytes for exact comparison, and the
 * log collector works by scope.
 */
#pragma once
// A throw-away HOME and program folder for content tests, so no test ever
// touches the real home folder or the shipped packs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "content/appdirs.h"
#include "content/contentdirs.h"

namespace ploverly::content::testkit {

namespace fs = std::filesystem;

inline void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ploverly-content-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    home = root / "home";
    bundle = root / "bundle";
    fs::create_directories(home);
    fs::create_directories(bundle / "web" / "static");
    // The optional keeps an unset HOME apart from an empty one, so teardown can restore either.
    if (const char* h = std::getenv("HOME")) old_home = h;
    ::setenv("HOME", home.c_str(), 1);
    reset_content_dir_for_tests();
    set_bundle_for_tests(bundle);
  }
  void TearDown() override {
    if (old_home)
      ::setenv("HOME", old_home->c_str(), 1);
    else
      ::unsetenv("HOME");
    reset_content_dir_for_tests();
    set_bundle_for_tests({});
    std::error_code ec;
    // Gives the owner back any rights a test removed from root itself, which could block the
    // deletion. The error code keeps both calls from throwing.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  fs::path content() const { return home / "Ploverly"; }

  fs::path root, home, bundle;
  std::optional<std::string> old_home;
};

}  // namespace ploverly::content::testkit

#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "server/runtime/log.h"

namespace ploverly::content::testkit {

/// Collects what the server log channel receives while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    sink_->set_pattern("%l %v");
    server_log()->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = server_log()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const { return out_.str(); }

 private:
  // Declared before sink_, which writes into it by reference, so the stream is built first and
  // destroyed last.
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace ploverly::content::testkit
