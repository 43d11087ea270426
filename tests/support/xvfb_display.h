#pragma once
// A private X display for the desktop tests: one Xvfb per test process,
// stopped when the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace ploverly::testkit {

/// Starts a private Xvfb for the process (once) and points DISPLAY at it.
inline void ensure_xvfb_display() {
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
    // Xvfb writes the number and then a line break: read both before the
    // pipe closes, or its second write fails and it gives up.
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

}  // namespace ploverly::testkit
