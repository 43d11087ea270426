#pragma once
// The world Packwright's tests run in: a throw-away HOME (so the content
// folder is temporary) and a private X display for the windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/contentdirs.h"
#include "tests/support/xvfb_display.h"

namespace ploverly::designer::testkit {

namespace fs = std::filesystem;

/// A temporary HOME for the whole test process, removed at exit.
inline const fs::path& temp_home() {
  static const fs::path home = [] {
    std::string pattern = (fs::temp_directory_path() / "ploverly-designer-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    fs::path r(pattern);
    fs::create_directories(r / "home");
    ::setenv("HOME", (r / "home").c_str(), 1);
    content::reset_content_dir_for_tests();
    static fs::path to_remove = r;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(to_remove, ec);
    });
    return r / "home";
  }();
  return home;
}

/// A fresh folder under the temporary HOME's parent for one test's files.
inline fs::path scratch(const std::string& name) {
  fs::path dir = temp_home().parent_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline void write_file(const fs::path& f, const std::string& bytes) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A private X display for the windows.
inline void ensure_display() { ploverly::testkit::ensure_xvfb_display(); }

}  // namespace ploverly::designer::testkit
