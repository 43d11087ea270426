// The Packwright program as it is started: its window appears on the display
// with its title, and it prepares the content folder's layout.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/designer/designer_env.h"

namespace ploverly::designer {
namespace {

namespace tk = testkit;

// The UTF-8 title of every top-level window on the display that is shown.
std::vector<std::string> window_titles(Display* d) {
  std::vector<std::string> titles;
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Window root_return, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return titles;
  for (unsigned i = 0; i < n; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (XGetWindowProperty(d, children[i], net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &value) ==
            Success &&
        value) {
      titles.emplace_back(reinterpret_cast<char*>(value), items);
      XFree(value);
    }
  }
  if (children) XFree(children);
  return titles;
}

TEST(Program, OpensItsWindowAndPreparesTheContentFolder) {
  tk::temp_home();
  tk::ensure_display();
  std::filesystem::remove_all(content::CONTENT_DIR());
  const char* argv[] = {PACKWRIGHT_PROGRAM, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, PACKWRIGHT_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  bool shown = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       !shown && std::chrono::steady_clock::now() < until;) {
    for (const auto& t : window_titles(d)) shown = shown || t == "Ploverly — Packwright";
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The layout is made while the window is built; give it that moment.
  const char* layout[] = {"packs", "moments/game-over", "animations/player-joins", "music"};
  auto made = [&] {
    return std::all_of(std::begin(layout), std::end(layout),
                       [](const char* sub) { return std::filesystem::is_directory(content::CONTENT_DIR() / sub); });
  };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !made() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int status = 0;
  const bool still_running = ::waitpid(pid, &status, WNOHANG) == 0;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  XCloseDisplay(d);
  EXPECT_TRUE(shown) << "no window titled “Ploverly — Packwright” appeared";
  EXPECT_TRUE(still_running) << "Packwright ended on its own";
  for (const char* sub : layout)
    EXPECT_TRUE(std::filesystem::is_directory(content::CONTENT_DIR() / sub)) << sub;
  // It writes no READ ME and copies no defaults: that is the server's job.
  EXPECT_FALSE(std::filesystem::exists(content::CONTENT_DIR() / "READ ME.txt"));
}

}  // namespace
}  // namespace ploverly::designer
