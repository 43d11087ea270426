/*
 * Runs the control window and ties its buttons to the server thread, the media pack import and the
 * system's openers. Work on other threads reports through a shared queue that a timer on the
 * window's thread empties, and a second timer moves captured log lines into the log box. Starting
 * goes through checks, a new thread and repeated polling until the server is up, has failed or has
 * stalled; a generation number makes polls from an earlier start harmless. Delayed callbacks hold
 * a weak token, so they do nothing once the panel is destroyed.
 */
#include "panel/control_panel.h"

#include <qrencode.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/listings.h"
#include "content/mediapack.h"
#include "desktop/app_version.h"
#include "desktop/appicon.h"
#include "desktop/uikit.h"
#include "panel/cert.h"
#include "panel/firewall.h"
#include "panel/opener.h"
#include "server/core/addresses.h"
#include "server/net/server_args.h"
#include "server/runtime/log.h"

namespace ploverly::panel {
namespace fs = std::filesystem;
using desktop::Args;
using desktop::Obj;
using namespace desktop;  // colours

namespace {

constexpr const char* RED = "#ff5c6c";
constexpr const char* AMBER = "#ffc94d";
constexpr const char* GREEN = "#3de0a0";
constexpr const char* JOIN_PLACEHOLDER = "— start the server to see the address —";
constexpr const char* VERSION = APP_VERSION;
constexpr int MAX_LOG_LINES = 5000;

constexpr const char* HTTPS_EXPLAINED =
    "This option exists only so that a player can record a short victory sound with the phone's microphone in "
    "the lobby. Picking a sound file from the phone works without it, and so do photo avatars, picture reveals "
    "and every round.\n\nWith it on, phones show a one-time security warning, because the certificate is made by "
    "this computer. Encryption adds work to every message and can make drops more likely on some machines, and "
    "some phones refuse self-signed certificates. Turn it off first if players are dropping out.";

// Without a newline, find() returns npos and substr() gives the whole text.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

// Hooks the caller filled in are kept and the empty ones get Tk dialogs or system openers, so the
// rest of the class can call a hook without testing it. Timers start only after build(), since
// their callbacks use the widgets.
ControlPanel::ControlPanel(Tcl& tcl, const net::App& app, PanelHooks hooks)
    : tcl_(tcl), app_(app), hooks_(std::move(hooks)) {
  auto& tk = tcl_;
  if (!hooks_.error)
    hooks_.error = [&tk](const std::string& t, const std::string& m) {
      tk({"tk_messageBox", "-parent", ".", "-icon", "error", "-title", t, "-message", m});
    };
  if (!hooks_.warning)
    hooks_.warning = [&tk](const std::string& t, const std::string& m) {
      tk({"tk_messageBox", "-parent", ".", "-icon", "warning", "-title", t, "-message", m});
    };
  if (!hooks_.info)
    hooks_.info = [&tk](const std::string& t, const std::string& m) {
      tk({"tk_messageBox", "-parent", ".", "-icon", "info", "-title", t, "-message", m});
    };
  if (!hooks_.ask)
    hooks_.ask = [&tk](const std::string& t, const std::string& m) {
      return tk({"tk_messageBox", "-parent", ".", "-icon", "question", "-type", "yesno", "-title", t, "-message", m}) ==
             "yes";
    };
  if (!hooks_.pick_media_pack)
    hooks_.pick_media_pack = [&tk](const std::string& title) {
      // A cancelled dialog returns an empty string, which import_media_pack() takes as no choice.
      return tk({"tk_getOpenFile", "-parent", ".", "-title", title, "-filetypes",
                 Obj::list({Obj::list({"Ploverly media pack", Obj::list({".plmedia"})}),
                            Obj::list({"All files", "*"})})});
    };
  // The opener's exit status tells whether it worked; it comes later, on the
  // window's thread, since an opener may run as long as what it starts.
  if (!hooks_.open_url)
    hooks_.open_url = [this](const std::string& url) {
      // The returned string covers only a failure to launch; a failure seen later reaches the
      // lambda.
      return launch(url, [this, url](const std::string& why) {
        if (!why.empty()) browser_failed(url, why);
      });
    };
  if (!hooks_.open_folder) {
    // Remembers that this opener logs the folder itself once it has worked, so
    // open_content_folder() does not log it as well.
    system_folder_opener_ = true;
    hooks_.open_folder = [this](const fs::path& folder) {
      return launch(folder.string(), [this, folder](const std::string& why) {
        if (why.empty())
          log("Content folder: " + folder.string());
        else
          folder_failed(folder, why);
      });
    };
  }
  if (!hooks_.install_media_pack) hooks_.install_media_pack = content::mediapack::install;

  tcl_.set_error_handler([this](const std::string& what) { on_error(what); });
  // Lines logged while the content loaded, before this window, are in it.
  capture_ = take_log_capture();
  capture_->add_game_log();
  build();
  start_updates();
  later(200, [this] { drain_log(); });
  later(100, [this] { drain_ui(); });
  // The wizard waits for a timer, so the main window is built before it appears.
  if (!setup_done()) later(400, [this] { show_wizard(); });
}

// Each timer callback checks the token before touching the panel, because the interpreter may
// still hold timers after the panel is gone. Panel code should set its timers through here rather
// than with tcl_.after().
void ControlPanel::later(int ms, std::function<void()> fn) {
  tcl_.after(ms, [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

ControlPanel::~ControlPanel() {
  // The server and the import are only told to stop here; wait_stopped() is what waits for them.
  if (thread_) thread_->stop();
  if (import_) import_->cancel();
  alive_.reset();  // timers still pending find the panel gone
  // The widgets' commands refer to this panel: the window goes with it.
  if (tcl_.has_main_window()) tcl_.try_call({"destroy", "."});
  capture_.reset();
  // The handler captured this panel, so it must not stay installed after destruction.
  tcl_.set_error_handler({});
}

// Starts the opener and returns at once. The callback owns copies of the queue pointer and the
// token, so it can run after the panel is gone; the token is tested only when the posted function
// runs.
std::string ControlPanel::launch(const std::string& target, std::function<void(const std::string&)> verdict) {
  return run_opener(system_opener(), target,
                    [ui = ui_, alive = std::weak_ptr<bool>(alive_), verdict = std::move(verdict)](const std::string& why) {
                      // Another thread: only the window's own timer runs the verdict.
                      ui->post([alive, verdict, why] {
                        if (alive.lock()) verdict(why);
                      });
                    });
}

// Failures arrive in two ways, at once as the return value or later through launch(), and both end
// in browser_failed().
void ControlPanel::open_in_browser(const std::string& url) {
  std::string e = hooks_.open_url(url);
  if (!e.empty()) browser_failed(url, e);
}

void ControlPanel::browser_failed(const std::string& url, const std::string& why) {
  const std::string line = "Couldn't open the browser (" + why + "). Open " + url + " yourself.";
  log(line);
  // Once quitting has begun the line is still logged, but no dialog opens over a closing window.
  if (!closed_) hooks_.warning("Couldn't open the browser", line);
}

void ControlPanel::folder_failed(const fs::path& folder, const std::string& why) {
  const std::string line = "Couldn't open the content folder (" + why + "). It's at: " + folder.string();
  log(line);
  if (!closed_) hooks_.warning("Couldn't open the content folder", line);
}

// Runs what other threads have posted, on the window's thread. The timer is set again only after
// the queue has been drained, and quitting ends the chain.
void ControlPanel::drain_ui() {
  if (closed_) return;
  ui_->drain();
  later(100, [this] { drain_ui(); });
}

void ControlPanel::on_port_changed() {
  // The warning was about the port that was tried; a new one is untried.
  if (!thread_ && status_ == "● Port in use") set_status("● Stopped", RED);
}

void ControlPanel::on_error(const std::string& what) {
  log("ERROR: " + what);
  // The dialog can throw as well, for instance when the window is gone, and an exception must not
  // leave the error handler.
  try {
    hooks_.error("Something went wrong", what);
  } catch (...) {
  }
}

// Creates the widgets from the top down, because Tk needs a parent before its children. The
// widgets:: constants are full paths, so they must agree with the paths put together here;
// renaming a frame on one side only makes Tk reject the command.
void ControlPanel::build() {
  auto& t = tcl_;
  t({"wm", "title", ".", std::string("Ploverly — Control Panel  v") + VERSION});
  t({".", "configure", "-background", BG});
  set_app_icon(t, ".");
  fit_to_screen(t, ".", 660, 580, 600, 520);
  // The window's close button goes through quit(), which can ask first and stops the server.
  t({"wm", "protocol", ".", "WM_DELETE_WINDOW", t.command([this](const Args&) { quit(); })});

  // Native themes may draw tabs themselves and ignore these colours; clam follows them.
  t({"ttk::style", "theme", "use", "clam"});
  t({"ttk::style", "configure", "TNotebook", "-background", BG, "-borderwidth", 0});
  t({"ttk::style", "configure", "TNotebook.Tab", "-background", CARD, "-foreground", TEXT, "-padding",
     Obj::list({10, 4})});
  t({"ttk::style", "map", "TNotebook.Tab", "-background", Obj::list({"selected", "#3a2570"}), "-foreground",
     Obj::list({"selected", HEADING})});
  t({"ttk::style", "configure", "Horizontal.TProgressbar", "-background", GREEN});

  // The body fills a tall window, so the log grows with it.
  const std::string body = scrollable(t, ".", BG, true);
  auto label = [&](const std::string& path, const std::string& text, const char* fg, int size = 10,
                   const char* weight = "normal") {
    t({"label", path, "-text", text, "-background", BG, "-foreground", fg, "-font",
       Obj::list({"DejaVu Sans", size, weight}), "-justify", "left", "-anchor", "w"});
  };
  // The command keeps its own copy of fn, since this helper's arguments are gone by the time the
  // button is pressed.
  auto button = [&](const std::string& path, const std::string& text, std::function<void()> fn) {
    t({"button", path, "-text", text, "-background", CARD, "-foreground", TEXT, "-activebackground", "#3a2570",
       "-activeforeground", TEXT, "-highlightthickness", 0, "-padx", 10, "-pady", 4, "-command",
       t.command([fn](const Args&) { fn(); })});
  };
  auto check = [&](const std::string& path, const std::string& text, const std::string& var) {
    t({"checkbutton", path, "-text", text, "-variable", var, "-background", BG, "-foreground", TEXT,
       "-selectcolor", CARD, "-activebackground", BG, "-activeforeground", TEXT, "-highlightthickness", 0,
       "-anchor", "w"});
  };
  auto pack = [&](const std::string& path, std::vector<Obj> extra = {}) {
    std::vector<Obj> words{"pack", path, "-anchor", "w", "-fill", "x"};
    words.insert(words.end(), extra.begin(), extra.end());
    t.call(words);
  };

  // Header: name, version and the status on the right.
  const std::string head = body + ".head";
  t({"frame", head, "-background", BG});
  label(head + ".name", "Ploverly", HEADING, 18, "bold");
  label(head + ".version", std::string("v") + VERSION, HINT);
  label(head + ".status", "", RED, 11, "bold");
  t({"pack", head + ".name", "-side", "left", "-padx", Obj::list({14, 6}), "-pady", 10});
  t({"pack", head + ".version", "-side", "left", "-pady", 10});
  t({"pack", head + ".status", "-side", "right", "-padx", 14});
  t({"pack", head, "-fill", "x"});
  // Needs the status label made just above, because set_status() configures it.
  set_status("● Stopped", RED);

  t({"ttk::notebook", widgets::TABS});
  t({"pack", widgets::TABS, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", Obj::list({0, 10})});

  // Server tab.
  const std::string srv = widgets::SERVER_TAB;
  t({"frame", srv, "-background", BG, "-padx", 14, "-pady", 10});
  t({widgets::TABS, "add", srv, "-text", "  ▶  Server  "});
  label(srv + ".step1", "Step 1 — choose your options", HEADING, 12, "bold");
  label(srv + ".hint1", "Set these before starting — they apply as the server comes up.", HINT);
  pack(srv + ".step1");
  pack(srv + ".hint1", {"-pady", Obj::list({0, 6})});
  // The Tcl variable holds the state of the box. It is set first, because a check button creates a
  // missing variable with its off value.
  t({"set", "ploverly_auto_open", prefs_.get_bool("auto_open", true) ? 1 : 0});
  check(widgets::AUTO_OPEN, "Open the big screen automatically when the server starts", "ploverly_auto_open");
  t({widgets::AUTO_OPEN, "configure", "-command",
     t.command([this](const Args&) { prefs_.set("auto_open", tcl_({"set", "ploverly_auto_open"}) == "1"); })});
  pack(widgets::AUTO_OPEN);
  // Every program start begins with HTTPS off.
  t({"set", "ploverly_https", 0});
  t({"frame", srv + ".https", "-background", BG});
  check(widgets::HTTPS, "Enable phone mic recording  —  EXPERIMENTAL, uses HTTPS", "ploverly_https");
  // The command runs when the user clicks the box, not when code sets the variable, so the reset
  // in start() does not bring up this warning.
  t({widgets::HTTPS, "configure", "-command", t.command([this](const Args&) { on_https_changed(); })});
  t({"pack", widgets::HTTPS, "-side", "left"});
  info_dot(t, srv + ".https", HTTPS_EXPLAINED);
  pack(srv + ".https");
  add_tray_option();

  label(srv + ".step2", "Step 2 — start the server", HEADING, 12, "bold");
  label(srv + ".hint2", "Everything runs on this computer. Nothing is uploaded.", HINT);
  pack(srv + ".step2", {"-pady", Obj::list({12, 0})});
  pack(srv + ".hint2", {"-pady", Obj::list({0, 6})});
  const std::string row = srv + ".row";
  t({"frame", row, "-background", BG});
  button(widgets::START, "Start server", [this] { toggle(); });
  // Set before the trace is added, so this first value does not count as a change of port.
  t({"set", "ploverly_port", static_cast<int>(DEFAULT_PORT)});
  // The variable outlives the window in the interpreter: so may its trace.
  t({"trace", "add", "variable", "ploverly_port", "write",
     t.command([this, alive = std::weak_ptr<bool>(alive_)](const Args&) {
       if (alive.lock()) on_port_changed();
     })});
  label(row + ".port_label", "Port", TEXT);
  t({"spinbox", widgets::PORT, "-from", 1, "-to", 65535, "-width", 7, "-textvariable", "ploverly_port",
     "-background", CARD, "-foreground", TEXT, "-buttonbackground", CARD, "-insertbackground", TEXT});
  t({"pack", widgets::START, "-side", "left"});
  t({"pack", row + ".port_label", "-side", "left", "-padx", Obj::list({16, 4})});
  t({"pack", widgets::PORT, "-side", "left"});
  if (firewall_supported()) {
    button(row + ".firewall", "Allow through firewall", [this] {
      // The first element is the program and the last its argument, so the list must not be empty.
      auto argv = firewall_rule_command(content::APPDIR().string());
      std::string err = content::spawn_detached(argv[0], argv.back());
      // An empty error says only that the command was launched, not that the rule was added; the
      // messages are worded to match.
      if (err.empty()) {
        log("Asked Windows to allow Ploverly through the firewall. If a prompt appeared, click Yes, then have phones "
            "reconnect.");
        hooks_.info("Firewall",
                    "If a Windows prompt appeared, click Yes to allow Ploverly.\n\nThen make sure phones are on the "
                    "SAME Wi-Fi and reconnect.");
      } else {
        log("Couldn't add the firewall rule automatically (" + err +
            "). You can allow it manually: Windows Security → Firewall → Allow an app.");
      }
    });
    t({"pack", row + ".firewall", "-side", "left", "-padx", 16});
  }
  pack(row);
  label(srv + ".hint3", "Leave the port alone unless something else is already using 8000.", HINT);
  pack(srv + ".hint3", {"-pady", Obj::list({4, 0})});
  // The most players in one room: the default suits a living room; a school
  // hall or an office party raises it.
  const std::string players = srv + ".players";
  t({"frame", players, "-background", BG});
  // saved_max_players() has already checked the range, so the box starts with a value that start()
  // can accept.
  t({"set", "ploverly_max_players", static_cast<int>(saved_max_players())});
  label(players + ".label", "Most players in one room", TEXT);
  t({"spinbox", widgets::MAX_PLAYERS, "-from", 1, "-to", static_cast<int>(net::HIGHEST_MAX_PLAYERS), "-increment", 10,
     "-width", 7, "-textvariable", "ploverly_max_players", "-background", CARD, "-foreground", TEXT,
     "-buttonbackground", CARD, "-insertbackground", TEXT});
  label(players + ".hint", std::to_string(net::DEFAULT_MAX_PLAYERS) + " suits most parties; raise it for a hall.", HINT);
  t({"pack", players + ".label", "-side", "left"});
  t({"pack", widgets::MAX_PLAYERS, "-side", "left", "-padx", Obj::list({8, 8})});
  t({"pack", players + ".hint", "-side", "left"});
  pack(players, {"-pady", Obj::list({8, 0})});

  label(srv + ".step3", "Step 3 — get everyone joined", HEADING, 12, "bold");
  pack(srv + ".step3", {"-pady", Obj::list({12, 4})});
  const std::string card = srv + ".card";
  t({"frame", card, "-background", CARD, "-padx", 12, "-pady", 10});
  t({"label", card + ".title", "-text", "Players join on their phones at:", "-background", CARD, "-foreground", TEXT,
     "-anchor", "w"});
  t({"label", widgets::JOIN, "-text", JOIN_PLACEHOLDER, "-background", CARD, "-foreground", GREEN, "-font",
     Obj::list({"DejaVu Sans Mono", 16, "bold"}), "-anchor", "w"});
  t({"label", widgets::ALTERNATIVES, "-text", "", "-background", CARD, "-foreground", HINT, "-anchor", "w",
     "-justify", "left", "-wraplength", 560});
  // Zero size keeps the canvas from taking room until draw_qr() gives it a picture.
  t({"canvas", widgets::QR, "-width", 0, "-height", 0, "-background", CARD, "-highlightthickness", 0});
  // Packed before the labels so that it claims the right edge; the labels share what is left.
  t({"pack", widgets::QR, "-side", "right", "-padx", Obj::list({10, 0})});
  for (const char* w : {".title", ".join", ".alt"}) t({"pack", card + w, "-anchor", "w", "-fill", "x"});
  pack(card);
  const std::string screens = srv + ".screens";
  t({"frame", screens, "-background", BG});
  button(widgets::OPEN_HOST, "🖥 Open big screen", [this] { open_host(); });
  button(widgets::COPY_JOIN, "🔗 Copy join link", [this] { copy_join(); });
  t({"pack", widgets::OPEN_HOST, "-side", "left"});
  t({"pack", widgets::COPY_JOIN, "-side", "left", "-padx", 8});
  pack(screens, {"-pady", Obj::list({8, 0})});
  // Both buttons stay off until report_running() has an address that works.
  set_screen_buttons(false);

  // Content tab.
  const std::string con = widgets::CONTENT_TAB;
  t({"frame", con, "-background", BG, "-padx", 14, "-pady", 10});
  t({widgets::TABS, "add", con, "-text", "  📁  Content  "});
  label(con + ".packs", "Your quiz packs", HEADING, 12, "bold");
  label(con + ".packs_hint",
        "Question packs live in your content folder. Drop a .json pack in there,\nthen use “Reload packs” on the "
        "big screen — no restart needed.",
        HINT);
  button(widgets::OPEN_FOLDER, "📂  Open content folder", [this] { open_content_folder(); });
  label(con + ".media", "Sound and music packs", HEADING, 12, "bold");
  label(con + ".media_hint",
        "Got a media pack (a .plmedia file)? Import it here and its sound effects, music and animations drop "
        "straight into the right places.",
        HINT);
  t({con + ".media_hint", "configure", "-wraplength", 560});
  button(widgets::IMPORT, "🎵  Import a media pack…", [this] { import_media_pack(); });
  pack(con + ".packs");
  pack(con + ".packs_hint", {"-pady", Obj::list({0, 6})});
  t({"pack", widgets::OPEN_FOLDER, "-anchor", "w"});
  pack(con + ".media", {"-pady", Obj::list({16, 0})});
  pack(con + ".media_hint", {"-pady", Obj::list({0, 6})});
  t({"pack", widgets::IMPORT, "-anchor", "w"});

  // Help & Log tab.
  const std::string help = widgets::HELP_TAB;
  t({"frame", help, "-background", BG, "-padx", 14, "-pady", 10});
  t({widgets::TABS, "add", help, "-text", "  ℹ  Help & Log  "});
  t({"frame", help + ".buttons", "-background", BG});
  button(widgets::HELP, "❓  Help & Setup", [this] { show_help(); });
  t({"pack", widgets::HELP, "-side", "left"});
  // The updater is looked up when the button is pressed, not now: build() runs before
  // start_updates().
  button(widgets::CHECK_UPDATES, "⭯  Check for updates", [this] { updates_->manual_check(); });
  t({"pack", widgets::CHECK_UPDATES, "-side", "left", "-padx", Obj::list({8, 0})});
  pack(help + ".buttons");
  label(help + ".title", "Server log", HEADING, 12, "bold");
  label(help + ".hint", "Handy if something isn't working — support may ask for this.", HINT);
  pack(help + ".title", {"-pady", Obj::list({12, 0})});
  pack(help + ".hint", {"-pady", Obj::list({0, 6})});
  // A disabled text widget ignores inserts from code too, so drain_log() enables it around each
  // batch.
  t({"text", widgets::LOG, "-height", 12, "-width", 70, "-wrap", "word", "-background", "#120a26", "-foreground",
     TEXT, "-font", Obj::list({"DejaVu Sans Mono", 9}), "-state", "disabled", "-highlightthickness", 0});
  t({"pack", widgets::LOG, "-fill", "both", "-expand", 1});
}

// The line is passed as an argument rather than as the format, so braces in a path or an error
// message are printed as they are. The log box is not touched here; drain_log() fills it.
void ControlPanel::log(const std::string& line) { server_log()->info("{}", line); }

void ControlPanel::set_status(const std::string& text, const std::string& colour) {
  // The copy lets on_port_changed() and status() read the text without asking a widget that may be
  // gone.
  status_ = text;
  tcl_({widgets::STATUS, "configure", "-text", text, "-foreground", colour});
}

std::string ControlPanel::status() const { return status_; }

void ControlPanel::set_screen_buttons(bool enabled) {
  for (const char* w : {widgets::OPEN_HOST, widgets::COPY_JOIN})
    tcl_({w, "configure", "-state", enabled ? "normal" : "disabled"});
}

// Reads the box as it is now, which may differ from running_https_, the scheme the current server
// was started with.
bool ControlPanel::https() const { return tcl_({"set", "ploverly_https"}) == "1"; }

// The stored value may be missing, of another type or out of range; each of these gives the
// default. A number is used only from 1 to the highest allowed.
std::size_t ControlPanel::saved_max_players() const {
  const Json saved = prefs_.read().value("max_players", Json());
  if (saved.is_number_unsigned() || saved.is_number_integer()) {
    const auto n = saved.get<long long>();
    // The test for at least 1 comes first, so a negative number never reaches the unsigned cast,
    // where it would turn huge.
    if (n >= 1 && static_cast<std::size_t>(n) <= net::HIGHEST_MAX_PLAYERS) return static_cast<std::size_t>(n);
  }
  return net::DEFAULT_MAX_PLAYERS;
}

bool ControlPanel::server_alive() const { return thread_ && thread_->alive(); }

// Waits for the threads that stop() set aside and for the latest import, with one deadline for
// all. With 5 seconds, if the first thread takes 3, the others have 2 left. A server still held in
// thread_ is not waited for, so stop() has to come first.
bool ControlPanel::wait_stopped(double seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Clamped at zero, so a deadline already passed becomes a plain check instead of a negative
  // wait.
  auto left = [&] { return std::max(0.0, std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count()); };
  for (const auto& t : stopped_)
    if (!t->wait_finished(left())) return false;
  return !import_ || import_->wait_finished(left());
}

void ControlPanel::toggle() {
  if (server_alive())
    stop();
  else
    start();
}

// Checks the port and the player count before anything is created, so a refused value leaves no
// thread behind. The server's own success is not known on return; confirm() finds it out.
void ControlPanel::start() {
  if (thread_) stop();  // a stalled or failed thread is let go first
  long port = 0;
  try {
    port = std::stol(tcl_({"set", "ploverly_port"}));
  } catch (...) {
    // Text that does not start as a number becomes 0, which the range check below turns into the
    // normal message.
    port = 0;
  }
  if (port < 1 || port > 65535) {
    hooks_.error("Port", "Pick a port between 1 and 65535 (8000 unless something else is using it).");
    return;
  }
  port_ = static_cast<unsigned short>(port);
  // An early test that allows a clear message; if the port is taken between here and the real
  // bind, confirm() handles the server's failure to start.
  if (!net::port_is_free(port_)) {
    set_status("● Port in use", RED);
    log("Can't start: port " + std::to_string(port) +
        " is already in use. Close the other program (or a previous Ploverly), or change the port, then Start again.");
    hooks_.error("Port in use", "Port " + std::to_string(port) +
                                    " is already being used.\n\nClose whatever's using it (often a Ploverly that's "
                                    "still running), or pick another port, then Start again.");
    return;
  }

  const auto max_players = net::read_max_players(tcl_({"set", "ploverly_max_players"}));
  if (!max_players) {
    hooks_.error("Most players in one room", "Pick a number of players from 1 to " +
                                                  std::to_string(net::HIGHEST_MAX_PLAYERS) + " (" +
                                                  std::to_string(net::DEFAULT_MAX_PLAYERS) + " suits most parties).");
    return;
  }
  // Saved only once it has passed the check, so a rejected entry does not replace the last good
  // one.
  prefs_.set("max_players", static_cast<long long>(*max_players));

  net::NetSettings settings;
  settings.port = port_;
  settings.limits.max_players = *max_players;
  if (https()) {
    try {
      content::ensure_folders();
      // Both paths are filled in only after this returns. If it throws they stay empty, and the
      // server starts on plain HTTP.
      auto [cert, key] = ensure_cert(content::CONTENT_DIR());
      settings.cert_file = cert.string();
      settings.key_file = key.string();
    } catch (const std::exception& e) {
      // Clears the box so the window agrees with the server that is about to start.
      tcl_({"set", "ploverly_https", 0});
      log(std::string("Couldn't create the HTTPS certificate (") + e.what() + "). Starting without HTTPS.");
      hooks_.warning("Phone mic recording",
                     std::string("Ploverly couldn't create the security certificate that phone mic recording "
                                 "needs, so the server is starting without it.\n\n") +
                         e.what() +
                         "\n\nEverything else works as usual; only recording a victory sound with the microphone "
                         "is affected.");
    }
  }
  // Taken from the settings and not from the box, so it is right after a failed certificate too.
  running_https_ = !settings.cert_file.empty();
  thread_ = std::make_shared<net::ServerThread>(app_, settings);
  thread_->start();
  // Marks this start. The polls carry the number, and stop() or another start changes generation_,
  // so old polls give up.
  const int gen = ++generation_;
  set_status("● Starting…", AMBER);
  tcl_({widgets::START, "configure", "-text", "Stop server"});
  // An early address, shown while the server comes up; report_running() looks the addresses up
  // again and replaces it.
  tcl_({widgets::JOIN, "configure", "-text", join_address(running_https_, local_ip(), port_)});
  log("Server starting on 0.0.0.0:" + std::to_string(port) + " …");
  if (*max_players != net::DEFAULT_MAX_PLAYERS)
    log("Up to " + std::to_string(*max_players) + " players in one room.");
  later(400, [this, gen] { confirm(0, gen); });
}

// Polls the thread until it has started or failed. The first look comes after 400 ms and up to 40
// more follow at 300 ms, so the server gets about 12.4 seconds before it is shown as stalled.
void ControlPanel::confirm(int tries, int generation) {
  if (!thread_ || generation != generation_) return;  // stopped (or restarted) meanwhile
  std::string err = thread_->error();
  // Failure is tested before success, so a thread that started and then died is not reported as
  // running.
  if (!err.empty() || !thread_->alive()) {
    std::string reason = err.empty() ? "the server thread stopped unexpectedly" : err;
    log("Could not start the server: " + reason);
    // Stopping comes before the dialog: the dialog keeps handling events while open, and the
    // window should already show the stopped state.
    stop();
    hooks_.error("Server didn't start", "The server failed to start:\n\n" + reason);
    return;
  }
  if (thread_->started()) {
    report_running();
    return;
  }
  if (tries < 40) {
    later(300, [this, tries, generation] { confirm(tries + 1, generation); });
    return;
  }
  // The thread is kept and no further poll is set. If it is still alive, the button stops it;
  // otherwise the button makes start() drop it and try again.
  set_status("● Stalled", RED);
  log("Server is taking too long to start — check the log above for errors.");
}

// Uses one address list for the join address and the alternatives, so the two agree with each
// other even if the network changes meanwhile.
void ControlPanel::report_running() {
  auto lan = all_ipv4();
  const std::string join = join_address(running_https_, local_ip(lan), port_);
  const std::string host = host_address(running_https_, port_);
  set_status("● Running", GREEN);
  set_screen_buttons(true);
  tcl_({widgets::JOIN, "configure", "-text", join});
  auto alts = alternative_addresses(running_https_, lan, port_);
  std::string line;
  for (const auto& a : alts) line += (line.empty() ? "" : "   ") + a;
  tcl_({widgets::ALTERNATIVES, "configure", "-text", alts.empty() ? "" : "If that address doesn't work, try:  " + line});
  draw_qr(join);
  log("Server ready.  Host screen: " + host + "   ·   Phones: " + join);
  if (firewall_supported())
    log("If phones can't connect: they must be on the same Wi-Fi, and the first time you may need 'Allow through "
        "firewall' (top).");
  // Reads the box now, so a change made while the server was starting still counts.
  if (tcl_({"set", "ploverly_auto_open"}) == "1") open_in_browser(host);
}

// Draws the code as canvas rectangles, one per dark module. Empty text shrinks the canvas back to
// nothing, which is how stop() removes the picture.
void ControlPanel::draw_qr(const std::string& text) {
  tcl_({widgets::QR, "delete", "all"});
  if (text.empty()) {
    tcl_({widgets::QR, "configure", "-width", 0, "-height", 0});
    return;
  }
  // Version 0 lets the library pick the smallest code that holds the text, and the last argument
  // keeps upper and lower case apart.
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  // The old picture is already deleted, so a failed encoding leaves no code for an outdated
  // address.
  if (!code) return;
  // Whole pixels per module keep the edges sharp. For n = 25 there are 29 modules with the border,
  // 112 / 29 gives scale 3 and size 87. A large code stays at 2 pixels per module, so it may grow
  // past 112.
  const int border = 2, n = code->width, scale = std::max(2, 112 / (n + 2 * border)), size = (n + 2 * border) * scale;
  tcl_({widgets::QR, "configure", "-width", size, "-height", size});
  // The white square also covers the border, the light margin that scanners need around a code.
  tcl_({widgets::QR, "create", "rectangle", 0, 0, size, size, "-fill", "white", "-outline", ""});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1) {
        int px = (x + border) * scale, py = (y + border) * scale;
        tcl_({widgets::QR, "create", "rectangle", px, py, px + scale, py + scale, "-fill", "black", "-outline", ""});
      }
  QRcode_free(code);
}

// Asks the server to stop and returns without waiting for it. It may be called with no thread, in
// which case it only resets the window.
void ControlPanel::stop() {
  // Comes first, so a confirm() still pending finds another number and does not report on a
  // stopped server.
  ++generation_;
  if (thread_) {
    thread_->stop();
    log("Stopping server…");
    // The thread object is kept, not dropped, so that wait_stopped() can still wait for its end.
    stopped_.push_back(thread_);
    thread_.reset();
  }
  if (closed_ || !tcl_.has_main_window()) return;  // the window is gone or going
  set_status("● Stopped", RED);
  tcl_({widgets::START, "configure", "-text", "Start server"});
  tcl_({widgets::JOIN, "configure", "-text", JOIN_PLACEHOLDER});
  tcl_({widgets::ALTERNATIVES, "configure", "-text", ""});
  draw_qr("");
  set_screen_buttons(false);
}

// Closes in two steps: stop everything and mark the panel closed, then destroy the window from a
// timer. A second close request in between returns at once, and the user is asked only while the
// server is alive.
void ControlPanel::quit() {
  if (closed_) return;
  if (server_alive() && !hooks_.ask("Quit Ploverly",
                                    "The game server is running and players are connected to it.\n\nQuit anyway?"))
    return;
  stop();
  // An import stops at its next chance; the window does not wait for it.
  if (import_) import_->cancel();
  // Set after stop(), which skips its widget updates once this is true. From here on the two drain
  // timers no longer renew themselves.
  closed_ = true;
  later(200, [this] { tcl_.try_call({"destroy", "."}); });
}

void ControlPanel::open_host() {
  // The scheme the server is serving now: ticking the box applies at the next start.
  open_in_browser(host_address(thread_ ? running_https_ : https(), port_));
}

void ControlPanel::copy_join() {
  tcl_({"clipboard", "clear"});
  // Copies the text the label shows, so link and display cannot differ. The "--" ends the options,
  // so text starting with a dash would still be taken as text.
  tcl_({"clipboard", "append", "--", tcl_({widgets::JOIN, "cget", "-text"})});
}

// Opens the content folder after making sure it exists. If that fails, a plain folder under
// PUBLIC, then HOME, then the current directory takes its place.
void ControlPanel::open_content_folder() {
  fs::path folder;
  try {
    content::ensure_content_dir();
    folder = content::ensure_folders();
  } catch (const std::exception&) {
    const char* pub = std::getenv("PUBLIC");
    const char* home = std::getenv("HOME");
    folder = fs::path(pub ? pub : home ? home : ".") / "Ploverly";
    std::error_code ec;
    // An error here is not reported separately; the opener is still tried with the path.
    fs::create_directories(folder, ec);
  }
  std::string e = hooks_.open_folder(folder);
  if (!e.empty())
    folder_failed(folder, e);
  else if (!system_folder_opener_)
    log("Content folder: " + folder.string());  // the system's opener says so when it has worked
}

// Asks for a file, checks it, asks for consent and only then starts the job. The method returns
// while the copy runs; import_progress() and import_done() carry on from there.
void ControlPanel::import_media_pack() {
  const std::string win = widgets::IMPORT_PROGRESS;
  if (importing_) {  // one at a time
    tcl_.try_call({"raise", win});
    return;
  }
  const std::string chosen = hooks_.pick_media_pack("Import a media pack");
  if (chosen.empty()) return;
  // The manifest is read before the question, so a file of another kind is turned down without
  // asking for consent.
  if (!content::mediapack::read_manifest(chosen)) {
    hooks_.warning("Import a media pack", "That doesn't look like a Ploverly media pack.");
    return;
  }
  if (!hooks_.ask("Import media pack",
                  content::mediapack::describe(chosen) + "\n\nAdd these to your Ploverly content?"))
    return;

  // A big pack takes a while: the copy runs on its own thread while this
  // small window shows how far it has got and offers to stop it.
  tcl_.try_call({"destroy", win});
  tcl_({"toplevel", win, "-background", BG, "-padx", 16, "-pady", 12});
  tcl_({"wm", "title", win, "Importing media pack"});
  tcl_({"wm", "transient", win, "."});
  // The close button, Escape and Cancel all lead to cancel_import(), which leaves the window open;
  // import_done() destroys it when the job has ended.
  tcl_({"wm", "protocol", win, "WM_DELETE_WINDOW", tcl_.command([this](const Args&) { cancel_import(); })});
  tcl_({"label", win + ".text", "-text", "Copying files…", "-background", BG, "-foreground", TEXT, "-font",
        Obj::list({"DejaVu Sans", 10}), "-anchor", "w"});
  // A maximum of 1 serves until the first progress report brings the real total.
  tcl_({"ttk::progressbar", widgets::IMPORT_BAR, "-length", 320, "-mode", "determinate", "-maximum", 1});
  tcl_({"button", widgets::IMPORT_CANCEL, "-text", "Cancel", "-background", CARD, "-foreground", TEXT,
        "-activebackground", "#3a2570", "-activeforeground", TEXT, "-padx", 16, "-pady", 12, "-command",
        tcl_.command([this](const Args&) { cancel_import(); })});
  tcl_({"pack", win + ".text", "-anchor", "w", "-fill", "x"});
  tcl_({"pack", widgets::IMPORT_BAR, "-pady", Obj::list({8, 12}), "-fill", "x"});
  tcl_({"pack", widgets::IMPORT_CANCEL, "-anchor", "e"});
  tcl_({"bind", win, "<Escape>", tcl_.command([this](const Args&) { cancel_import(); })});
  // The keyboard goes to Cancel once the window is on the screen (a window
  // not yet shown cannot be given it).
  tcl_({"bind", widgets::IMPORT_CANCEL, "<Map>", Obj::list({"focus", widgets::IMPORT_CANCEL})});

  // Raised before the job is made, because import_progress() ignores reports while it is down;
  // import_done() lowers it again.
  importing_ = true;
  // The job gets the same queue that drain_ui() empties. The callbacks capture this panel, and the
  // shared pointer lets cancelling and waiting reach the job later.
  import_ = std::make_shared<ImportJob>(
      chosen, hooks_.install_media_pack, ui_,
      [this](std::size_t done, std::size_t total) { import_progress(done, total); },
      [this](const ImportJob::Result& r) { import_done(r); });
}

void ControlPanel::cancel_import() {
  // import_ stays set after a job has finished, so importing_ is what tells whether one is still
  // running.
  if (!importing_ || !import_) return;
  import_->cancel();
  const std::string win = widgets::IMPORT_PROGRESS;
  if (tcl_({"winfo", "exists", win}) == "1") {
    tcl_({win + ".text", "configure", "-text", "Stopping after the file being copied…"});
    // The request is made once; the disabled button and the new text show that it was taken while
    // the current file finishes.
    tcl_({widgets::IMPORT_CANCEL, "configure", "-state", "disabled"});
  }
}

void ControlPanel::import_progress(std::size_t done, std::size_t total) {
  const std::string win = widgets::IMPORT_PROGRESS;
  // A report that arrives after cancelling is dropped, as it would overwrite the stopping message.
  // importing_ is tested first, before import_ is used.
  if (!importing_ || import_->cancelled() || tcl_({"winfo", "exists", win}) != "1") return;
  // A total of 0 still gives a maximum of 1, so the bar never has an empty range.
  tcl_({widgets::IMPORT_BAR, "configure", "-maximum", static_cast<int>(std::max<std::size_t>(total, 1)), "-value",
        static_cast<int>(done)});
  tcl_({win + ".text", "configure", "-text", "Copying files… " + std::to_string(done) + " of " + std::to_string(total)});
}

// Ends an import whether it succeeded, failed or was cancelled. After quitting it only clears the
// state and logs the result, without a dialog.
void ControlPanel::import_done(const ImportJob::Result& r) {
  // Lowered before the dialogs below, which keep handling events, so the finished import no longer
  // counts as running.
  importing_ = false;
  tcl_.try_call({"destroy", widgets::IMPORT_PROGRESS});
  log(first_line(r.message));
  if (closed_) return;
  // A cancelled import is no failure, so it gets the plain message even when nothing was
  // installed.
  if (r.installed > 0 || r.cancelled)
    hooks_.info("Import media pack", r.message);
  else
    hooks_.warning("Import media pack", r.message);
  // Gives the keyboard back to the button that began the import; a failure is ignored because the
  // window may have closed during the dialog.
  tcl_.try_call({"focus", widgets::IMPORT});
}

// Shows the setup steps at first start. If the window is already open it is raised instead, since
// its path can exist only once.
void ControlPanel::show_wizard() {
  const std::string w = widgets::WIZARD;
  if (tcl_({"winfo", "exists", w}) == "1") {
    tcl_({"raise", w});
    return;
  }
  // Shared by the close button and the confirming button, so either way of leaving marks the setup
  // as done and it does not open by itself next time.
  auto finish = [this, w] {
    mark_setup_done();
    tcl_.try_call({"destroy", w});
  };
  tcl_({"toplevel", w, "-background", BG});
  tcl_({"wm", "title", w, "Welcome to Ploverly — Quick Setup"});
  fit_to_screen(tcl_, w, 560, 460);
  tcl_({"wm", "protocol", w, "WM_DELETE_WINDOW", tcl_.command([finish](const Args&) { finish(); })});
  tcl_({"label", w + ".head", "-text", "Let's get your quiz night running", "-background", BG, "-foreground", HEADING,
        "-font", Obj::list({"DejaVu Sans", 14, "bold"})});
  tcl_({"pack", w + ".head", "-anchor", "w", "-padx", 16, "-pady", Obj::list({14, 6})});
  std::string folder;
  try {
    folder = content::CONTENT_DIR().string();
  } catch (...) {
    // The folder is only quoted in the text, so failing to find it gives a general description
    // instead of stopping the wizard.
    folder = "(your home folder)/Ploverly";
  }
  const std::string steps =
      "1.  Put the phones and this computer on the same Wi-Fi.\n\n"
      "2.  Press ‘Start server’. The big-screen page opens by itself: put it on the TV.\n\n"
      "3.  Players scan the QR code or type the address shown on the big screen (something like http://" +
      local_ip() +
      ":8000/play) and enter the 4-letter room code.\n\n"
      "4.  To record victory sounds with the microphone, tick the HTTPS option before starting and accept the "
      "one-time warning on each phone.\n\n"
      "5.  If phones can't connect: use ‘Allow through firewall’ (on Windows), make sure the router's client or AP "
      "isolation is off, and try another address shown on the big screen.\n\n"
      "Your quiz packs, music and sounds live in the content folder:\n" +
      folder +
      "\nThe button \"📂 Open content folder\" finds it.\n\n"
      "You can reopen this setup from ‘❓ Help & Setup’.";
  tcl_({"text", w + ".steps", "-wrap", "word", "-height", 14, "-background", CARD, "-foreground", TEXT,
        "-highlightthickness", 0, "-padx", 10, "-pady", 8, "-font", Obj::list({"DejaVu Sans", 10})});
  tcl_({w + ".steps", "insert", "end", steps});
  // Disabled only after the insert, since a disabled text widget takes no new text.
  tcl_({w + ".steps", "configure", "-state", "disabled"});
  tcl_({"frame", w + ".buttons", "-background", BG});
  tcl_({"button", w + ".buttons.help", "-text", "Open full Help & Troubleshooter", "-command",
        tcl_.command([this](const Args&) { show_help(); })});
  tcl_({"button", w + ".buttons.done", "-text", "Got it — let's go", "-command",
        tcl_.command([finish](const Args&) { finish(); })});
  tcl_({"pack", w + ".buttons.done", "-side", "right"});
  tcl_({"pack", w + ".buttons.help", "-side", "right", "-padx", 8});
  // Packed before the text, so in a short window the text gives up height and the buttons stay
  // visible.
  tcl_({"pack", w + ".buttons", "-side", "bottom", "-fill", "x", "-padx", 16, "-pady", 12});
  tcl_({"pack", w + ".steps", "-fill", "both", "-expand", 1, "-padx", 16});
  // How many lines the steps wrap to is known only once they are laid out at
  // the window's width: then the window grows (within the screen) until the
  // last of them shows.
  const std::string text = w + ".steps";
  tcl_({"bind", text, "<Configure>", tcl_.command([this, w, text](const Args&) {
          if (tcl_({"winfo", "exists", text}) != "1") return;
          // Makes Tk finish measuring the wrapped lines; before that the pixel count may rest on
          // estimates.
          tcl_({text, "sync"});
          const int content = std::stoi(tcl_({text, "count", "-ypixels", "1.0", "end"}));
          const int inside = std::stoi(tcl_({"winfo", "height", text})) - 2 * (8 + 1);  // -pady and border
          if (content <= inside) return;
          const int limit = std::stoi(tcl_({"winfo", "screenheight", w})) * 90 / 100;
          const int now = std::stoi(tcl_({"winfo", "height", w}));
          // Adds the missing height and 4 spare pixels. With the window at 460, the text 300 high
          // and content of 350, inside is 282 and wanted is 532.
          const int wanted = std::min(limit, now + content - inside + 4);
          // The window only grows here. The resize brings another event, but by then the content
          // fits or the limit is reached, so the handler does not run in circles.
          if (wanted > now)
            tcl_({"wm", "geometry", w, tcl_({"winfo", "width", w}) + "x" + std::to_string(wanted)});
        })});
}

// Prefers the guide served by the server, then the file on disk, and last a short dialog. The
// server's page is used whenever a thread is held, even if it is still starting.
void ControlPanel::show_help() {
  if (thread_) {
    open_in_browser(std::string(running_https_ ? "https" : "http") + "://localhost:" + std::to_string(port_) + "/guide");
    return;
  }
  fs::path guide = content::WEB() / "guide.html";
  // With an error code the check gives false for a missing or unreadable path instead of throwing,
  // and the dialog follows.
  std::error_code ec;
  if (fs::is_regular_file(guide, ec)) {
    open_in_browser(guide.string());
    return;
  }
  hooks_.info("Ploverly Help",
              "Start the server, then click Help & Setup again to open the full guide.\n\n"
              "1. Put the phones and this computer on the same Wi-Fi.\n"
              "2. Press ‘Start server’.\n"
              "3. Players scan the QR code on the big screen and enter the room code.");
}

// Only informs the user: the setting is read in start(), so a server already running keeps its
// scheme.
void ControlPanel::on_https_changed() {
  if (https()) {
    log("HTTPS ON (experimental). Restart the server to apply.");
    hooks_.warning("Phone mic recording is experimental",
                   std::string(HTTPS_EXPLAINED) +
                       "\n\nIf a phone refuses, tap “Use a sound from my device” on the join screen instead.");
  } else {
    log("HTTPS off (recommended). Restart the server to apply.");
  }
}

// Moves waiting log lines into the log box about five times a second. Lines are taken off the
// queue even if the box is missing, so they do not pile up there.
void ControlPanel::drain_log() {
  if (closed_) return;
  auto lines = capture_->queue()->drain();
  if (!lines.empty() && tcl_({"winfo", "exists", widgets::LOG}) == "1") {
    tcl_({widgets::LOG, "configure", "-state", "normal"});
    for (const auto& l : lines) tcl_({widgets::LOG, "insert", "end", l + "\n"});
    // A long party must not grow the window's memory without end.
    int count = std::stoi(tcl_({widgets::LOG, "count", "-lines", "1.0", "end"}));
    if (count > MAX_LOG_LINES)
      tcl_({widgets::LOG, "delete", "1.0", std::to_string(count - MAX_LOG_LINES + 1) + ".0"});
    // Scrolls to the end after each batch, not for each line; with no new lines the reader's
    // position is left alone.
    tcl_({widgets::LOG, "see", "end"});
    tcl_({widgets::LOG, "configure", "-state", "disabled"});
  }
  // Set again at the end, so two runs never overlap; closing the panel ends the chain at the check
  // above.
  later(200, [this] { drain_log(); });
}

}  // namespace ploverly::panel
