#pragma once
// The Ploverly control panel: start the server and show the address players
// type, and around that the content folder, media pack import, the quick
// setup, help and the server log, in three tabs.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/tcl.h"
#include "panel/import_job.h"
#include "panel/launcher.h"
#include "panel/log_capture.h"
#include "panel/traymin.h"
#include "panel/ui_queue.h"
#include "panel/update_notice.h"
#include "server/net/app.h"
#include "server/net/server_thread.h"

namespace ploverly::panel {

/// Everything the panel does outside its own window: dialogs, the browser,
/// the file browser and installing a media pack. Tests replace them; empty
/// members use the defaults.
struct PanelHooks {
  std::function<void(const std::string& title, const std::string& text)> error, warning, info;
  std::function<bool(const std::string& title, const std::string& text)> ask;
  /// A chosen media pack file, or empty text when the person cancelled.
  std::function<std::string(const std::string& title)> pick_media_pack;
  /// Opens an address (or a local file) in the default browser; an error text or empty.
  /// The default starts the system's opener and reports a failure when it ends.
  std::function<std::string(const std::string& url)> open_url;
  /// Opens a folder in the file browser; an error text or empty.
  std::function<std::string(const std::filesystem::path& folder)> open_folder;
  /// Installs a media pack; runs on the import's worker thread.
  InstallMediaPack install_media_pack;
};

/// Fixed paths of the widgets people use (tests drive the window by them).
namespace widgets {
inline constexpr const char* STATUS = ".scroll_canvas.body.head.status";
inline constexpr const char* TABS = ".scroll_canvas.body.tabs";
inline constexpr const char* SERVER_TAB = ".scroll_canvas.body.tabs.server";
inline constexpr const char* CONTENT_TAB = ".scroll_canvas.body.tabs.content";
inline constexpr const char* HELP_TAB = ".scroll_canvas.body.tabs.help";
inline constexpr const char* START = ".scroll_canvas.body.tabs.server.row.start";
inline constexpr const char* PORT = ".scroll_canvas.body.tabs.server.row.port";
inline constexpr const char* HTTPS = ".scroll_canvas.body.tabs.server.https.box";
inline constexpr const char* AUTO_OPEN = ".scroll_canvas.body.tabs.server.auto";
inline constexpr const char* MAX_PLAYERS = ".scroll_canvas.body.tabs.server.players.count";
inline constexpr const char* JOIN = ".scroll_canvas.body.tabs.server.card.join";
inline constexpr const char* ALTERNATIVES = ".scroll_canvas.body.tabs.server.card.alt";
inline constexpr const char* QR = ".scroll_canvas.body.tabs.server.card.qr";
inline constexpr const char* OPEN_HOST = ".scroll_canvas.body.tabs.server.screens.open";
inline constexpr const char* COPY_JOIN = ".scroll_canvas.body.tabs.server.screens.copy";
inline constexpr const char* OPEN_FOLDER = ".scroll_canvas.body.tabs.content.open";
inline constexpr const char* IMPORT = ".scroll_canvas.body.tabs.content.import";
inline constexpr const char* IMPORT_PROGRESS = ".import_progress";
inline constexpr const char* IMPORT_BAR = ".import_progress.bar";
inline constexpr const char* IMPORT_CANCEL = ".import_progress.cancel";
inline constexpr const char* HELP = ".scroll_canvas.body.tabs.help.buttons.help";
inline constexpr const char* LOG = ".scroll_canvas.body.tabs.help.log";
inline constexpr const char* WIZARD = ".wizard";
inline constexpr const char* HEAD = ".scroll_canvas.body.head";
inline constexpr const char* TRAY = ".scroll_canvas.body.tabs.server.tray";
inline constexpr const char* CHECK_UPDATES = ".scroll_canvas.body.tabs.help.buttons.updates";
inline constexpr const char* UPDATE_BAR = ".scroll_canvas.body.update_bar";
}  // namespace widgets

class ControlPanel {
 public:
  /// Builds the window in the interpreter's main window. `app` is the one
  /// application of the program, created before any window.
  ControlPanel(desktop::Tcl& tcl, const net::App& app, PanelHooks hooks = {});
  /// Stops a running server and cancels an import (without waiting for either).
  ~ControlPanel();
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  void toggle();
  void start();
  void stop();
  /// The close button: asks first when the server is running, then stops it,
  /// cancels an import and closes the window 200 ms later.
  void quit();
  void open_host();
  void copy_join();
  void open_content_folder();
  /// Asks, then installs on a worker thread behind a progress window with Cancel.
  void import_media_pack();
  void cancel_import();
  /// Whether a media pack import is under way.
  bool importing() const { return importing_; }
  void show_wizard();
  void show_help();

  /// The status text as shown ("● Running", …).
  std::string status() const;
  /// Whether a server thread exists and is alive.
  bool server_alive() const;
  /// Waits (up to `seconds`) for every server stopped so far, and an import,
  /// to finish.
  bool wait_stopped(double seconds) const;
  /// True once the window has been closed.
  bool closed() const { return closed_; }

  /// Minimise-to-tray, once it has been needed (none before).
  Tray* tray() { return tray_.get(); }
  /// The update notice bar and the checks behind it.
  UpdateNotice& updates() { return *updates_; }

 private:
  void build();
  /// Runs `fn` on the window's loop after `ms`, unless the panel is gone by then.
  void later(int ms, std::function<void()> fn);
  void log(const std::string& line);
  void set_status(const std::string& text, const std::string& colour);
  /// The players' limit kept from the last start, or the default.
  std::size_t saved_max_players() const;
  void set_screen_buttons(bool enabled);
  void confirm(int tries, int generation);
  void report_running();
  void draw_qr(const std::string& text);
  void drain_log();
  void drain_ui();
  /// Starts the system's opener on `target`; `verdict` gets its outcome
  /// (empty text for success) on the window's thread.
  std::string launch(const std::string& target, std::function<void(const std::string&)> verdict);
  void open_in_browser(const std::string& url);
  void browser_failed(const std::string& url, const std::string& why);
  void folder_failed(const std::filesystem::path& folder, const std::string& why);
  void import_progress(std::size_t done, std::size_t total);
  void import_done(const ImportJob::Result& result);
  void on_port_changed();
  void on_https_changed();
  void on_error(const std::string& what);
  bool https() const;
  // Minimise-to-tray and the update notice (control_panel_extras.cpp).
  void add_tray_option();
  void on_tray_changed();
  Tray& ensure_tray();
  void start_updates();

  desktop::Tcl& tcl_;
  const net::App& app_;
  PanelHooks hooks_;
  Prefs prefs_;
  std::unique_ptr<LogCapture> capture_;
  std::shared_ptr<UiQueue> ui_ = std::make_shared<UiQueue>();
  bool system_folder_opener_ = false;
  std::shared_ptr<ImportJob> import_;
  bool importing_ = false;
  std::shared_ptr<net::ServerThread> thread_;
  std::vector<std::shared_ptr<net::ServerThread>> stopped_;
  unsigned short port_ = DEFAULT_PORT;
  bool running_https_ = false;
  int generation_ = 0;
  bool closed_ = false;
  std::string status_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<UpdateNotice> updates_;
};

}  // namespace ploverly::panel
