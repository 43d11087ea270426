#pragma once
// The world Packwright's tests run in: a throw-away HOME (so the content
// folder is temporary) and a private X display for the windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/contentdirs.h"

extern char** environ;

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

/// Starts a private Xvfb for the process (once) and points DISPLAY at it.
inline void ensure_display() {
  static bool started = [] {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) return false;
    std::string number;
    for (char c; number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    static pid_t xvfb = pid;
    std::atexit([] {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    });
    return true;
  }();
  ASSERT_TRUE(started) << "Xvfb could not be started";
}

}  // namespace ploverly::designer::testkit
