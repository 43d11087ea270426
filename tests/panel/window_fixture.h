/*
 * Gives a test a live control panel in its own Tcl interpreter, with dialogs and opened pages or
 * folders written to lists the test can read. SetUp readies the display and the app, then open()
 * builds the interpreter, the hooks and the window in that order, and close() takes them down in
 * reverse. Timers and queued events need the Tcl loop, so a test presses a widget, runs pump or
 * pump_until, and then checks the lists or the widgets.
 */
#pragma once
// A control panel window on the private display, its dialogs and the pages it
// would open recorded instead of shown.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/control_panel.h"
#include "tests/panel/panel_env.h"
#include "tests/panel/screenshot.h"
#include "tests/panel/wire_client.h"

namespace ploverly::testkit {

struct Dialog {
  std::string kind, title, text;
};

class PanelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_display();
    app = &the_app();
    panel::mark_setup_done();
    open();
  }
  void TearDown() override { close(); }

  /// A new window in a new interpreter, as at a program start.
  void open() {
    tcl = std::make_unique<desktop::Tcl>();
    panel::PanelHooks hooks;
    // Makes one recorder per dialog kind; `kind` is kept as a pointer, so pass string literals.
    auto record = [this](const char* kind) {
      return [this, kind](const std::string& t, const std::string& m) { dialogs.push_back({kind, t, m}); };
    };
    hooks.error = record("error");
    hooks.warning = record("warning");
    hooks.info = record("info");
    hooks.ask = [this](const std::string& t, const std::string& m) {
      dialogs.push_back({"ask", t, m});
      // Read when the question is asked, so a test can set `answer` after the window is open.
      return answer;
    };
    hooks.open_url = [this](const std::string& url) {
      opened.push_back(url);
      return std::string();
    };
    hooks.open_folder = [this](const std::filesystem::path& f) {
      opened.push_back(f.string());
      return std::string();
    };
    // The window takes the interpreter by reference, so `tcl` must outlive it.
    window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
    (*tcl)({"set", "ploverly_port", free_port()});
    pump(0.1);
  }
  void close() {
    // Lets a test close the window itself; TearDown's second call then does nothing.
    if (!window) return;
    window->stop();
    EXPECT_TRUE(window->wait_stopped(10));
    window.reset();
    tcl.reset();
  }

  void pump(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    tcl->run_until([&] { return std::chrono::steady_clock::now() > until; });
  }
  // The condition runs repeatedly and once more at the end, so it should have no side effects.
  // Running out of time returns false.
  bool pump_until(const std::function<bool()>& cond, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    tcl->run_until([&] { return cond() || std::chrono::steady_clock::now() > until; });
    return cond();
  }
  bool exists(const std::string& widget) { return (*tcl)({"winfo", "exists", widget}) == "1"; }
  std::string text_of(const std::string& widget) { return (*tcl)({widget, "cget", "-text"}); }
  void press(const std::string& widget) { (*tcl)({widget, "invoke"}); }
  /// The window's close button, as the window manager would press it.
  void close_button() { (*tcl)({"eval", (*tcl)({"wm", "protocol", ".", "WM_DELETE_WINDOW"})}); }

  void screenshot(const std::string& name) {
    pump(0.3);
    std::filesystem::path dir = std::filesystem::path(PLOVERLY_SOURCE_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(save_screenshot(*tcl, ".", dir / ("panel-" + name + ".png")), "");
  }

  const net::App* app = nullptr;
  std::unique_ptr<desktop::Tcl> tcl;
  std::unique_ptr<panel::ControlPanel> window;
  std::vector<Dialog> dialogs;
  std::vector<std::string> opened;
  bool answer = true;
};

}  // namespace ploverly::testkit
