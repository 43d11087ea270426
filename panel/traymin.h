#pragma once
// Minimise-to-tray for one top-level window: with it enabled, closing or
// minimising the window hides it to a system-tray icon whose menu brings it
// back ("Open") or quits ("Exit"). A tray is never a reason to fail: where
// none can be used, the window minimises and closes as usual.
//
// The icon is a Tk widget (the freedesktop tray protocol through tktray), so
// it lives on the window's own event loop: its menu actions run there, and
// no thread of its own is needed.
#include <functional>
#include <memory>
#include <string>

#include "desktop/tcl.h"

namespace ploverly::panel {

class Tray {
 public:
  /// Paths of the icon and its menu (tests drive them).
  static constexpr const char* ICON = ".ploverly_tray";
  static constexpr const char* MENU = ".ploverly_tray_menu";

  /// `image`: the name of a Tk photo, or empty for the default picture.
  /// `on_quit` runs for "Exit" and for the close button while the tray is
  /// off; it answers whether the program is really quitting (a person may
  /// say no), and when empty the window is simply destroyed. `on_show` runs
  /// after the window is shown again.
  Tray(desktop::Tcl& tcl, std::string root, std::string title = "Ploverly", std::string image = {},
       std::function<bool()> on_quit = {}, std::function<void()> on_show = {});
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  /// True only when the tray support loads and a tray manager is running on
  /// the window's screen right now (loading alone proves nothing: on a
  /// machine without a desktop tray the icon would never appear).
  static bool available(desktop::Tcl& tcl);

  /// Turns minimise-to-tray on (only when available) or off; the resulting
  /// state. On: the close button and a minimise hide the window. Off: the
  /// close button quits, the minimise hook goes and any icon is stopped.
  bool enable(bool on);
  bool enabled() const { return enabled_; }
  bool hidden() const { return hidden_; }
  /// Whether the icon exists now.
  bool running() const;

  /// Not enabled (or no tray): minimise the window. Otherwise withdraw it
  /// and start the icon.
  void hide();
  /// Scheduled on the window's loop: restore the window, raise it, give it
  /// the focus, then run `on_show` (its failures ignored).
  void show();
  /// Creates the icon (one at most) with its "Open" / "Exit" menu; when it
  /// cannot be made, the window is brought back instead.
  void start();
  /// Removes the icon; failures are ignored.
  void stop();
  /// The menu's "Exit", on the window's loop: the quit operation, and the
  /// icon goes only when the program is quitting (a "no" keeps the hidden
  /// window reachable). A quit operation that fails destroys the window.
  void exit();

 private:
  void on_unmap(const std::string& widget);
  void restore();
  void fit_default_image();

  desktop::Tcl& tcl_;
  std::string root_, title_, image_;
  std::function<bool()> on_quit_;
  std::function<void()> on_show_;
  bool enabled_ = false;
  bool hidden_ = false;
  std::string hide_command_, quit_command_, open_command_, exit_command_, resize_command_, unmap_command_;
  int drawn_side_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The default icon picture as PNG: a 64×64 dark square with an amber
/// rounded frame and the letter "Q"; empty when it cannot be drawn.
std::string default_tray_png(int size = 64);

}  // namespace ploverly::panel
