#pragma once
// The world the panel tests run in: a throw-away HOME (so the content folder
// is temporary), a program folder of its own (so the first-run marker never
// lands in the source tree) that shows the real pages, the one application
// of the process, and a private X display for the windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/xvfb_display.h"
#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "server/net/application.h"

extern char** environ;

namespace ploverly::testkit {

namespace fs = std::filesystem;

inline const fs::path& temp_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "ploverly-panel-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    fs::path r(pattern);
    fs::create_directories(r / "home");
    ::setenv("HOME", (r / "home").c_str(), 1);
    // No test asks the publisher's feed: a test that wants a feed serves its own.
    ::setenv("PLOVERLY_UPDATE_URL", "", 1);
    content::reset_content_dir_for_tests();
    // The pages come from the source tree; everything the program writes
    // beside itself stays here.
    fs::path source = content::BUNDLE();
    fs::create_directories(r / "app");
    fs::create_directory_symlink(source / "web", r / "app" / "web");
    fs::create_directory_symlink(source / "content_defaults", r / "app" / "content_defaults");
    content::set_bundle_for_tests(r / "app");
    // Certificates and keys made by the tests go with the process.
    static fs::path to_remove = r;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(to_remove, ec);
    });
    return r;
  }();
  return root;
}

inline const net::App& the_app() {
  temp_root();
  static std::unique_ptr<net::App> app = [] {
    net::NetSettings s;
    s.wan_services = {};  // never reach out to the internet from a test
    return net::create_app(s);
  }();
  return *app;
}

/// Starts a private Xvfb for the process (once) and points DISPLAY at it.
inline void ensure_display() { ensure_xvfb_display(); }

}  // namespace ploverly::testkit
