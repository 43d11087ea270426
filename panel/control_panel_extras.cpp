// The control panel's optional extras: minimise-to-tray and update notices.
#include "desktop/uikit.h"
#include "panel/control_panel.h"

namespace ploverly::panel {

using desktop::Args;

// The box starts ticked only when the preference is on and the tray really switched on, so a
// failed enable shows as unticked.
void ControlPanel::add_tray_option() {
  // Offered only where a tray can really be used now.
  if (!Tray::available(tcl_)) return;
  using namespace desktop;  // colours
  const bool wanted = prefs_.get_bool("minimise_to_tray", false);
  // The && skips ensure_tray() when the preference is off, so no Tray is created and tray() stays
  // null until one is needed.
  const bool on = wanted && ensure_tray().enable(true);
  tcl_({"set", "ploverly_tray", on ? 1 : 0});
  tcl_({"checkbutton", widgets::TRAY, "-text", "Minimise to the system tray instead of the taskbar", "-variable",
        "ploverly_tray", "-background", BG, "-foreground", TEXT, "-selectcolor", CARD, "-activebackground", BG,
        "-activeforeground", TEXT, "-highlightthickness", 0, "-anchor", "w", "-command",
        tcl_.command([this](const Args&) { on_tray_changed(); })});
  tcl_({"pack", widgets::TRAY, "-anchor", "w", "-fill", "x"});
}

// Creates the Tray on first use; later calls return the same object.
Tray& ControlPanel::ensure_tray() {
  if (!tray_)
    tray_ = std::make_unique<Tray>(tcl_, ".", "Ploverly", "", [this] {
      quit();
      // quit() can be declined while the server runs, so the outcome is read from closed_.
      return closed_;
    });
  return *tray_;
}

void ControlPanel::on_tray_changed() {
  const bool wanted = tcl_({"set", "ploverly_tray"}) == "1";
  prefs_.set("minimise_to_tray", wanted);
  // Unticking returns here whatever enable(false) reports; only a failed switch-on goes further.
  if (ensure_tray().enable(wanted) || !wanted) return;
  // Setting the linked variable unticks the box without running its -command, so this handler
  // isn't entered again.
  tcl_({"set", "ploverly_tray", 0});
  hooks_.info("System tray", "A system tray isn't available on this machine, so the window will minimise normally.");
}

void ControlPanel::start_updates() {
  UpdateHooks hooks;
  // These lambdas look hooks_ up through the panel at each call, so they must not outlive it.
  hooks.info = [this](const std::string& t, const std::string& m) { hooks_.info(t, m); };
  hooks.ask = [this](const std::string& t, const std::string& m) { return hooks_.ask(t, m); };
  hooks.open_url = [this](const std::string& url) { return hooks_.open_url(url); };
  updates_ = std::make_unique<UpdateNotice>(tcl_, prefs_, ".scroll_canvas.body", widgets::HEAD, widgets::TABS,
                                            std::move(hooks));
  // later() drops the call if the panel is gone within the 3 seconds, which keeps the captured
  // pointer valid.
  later(3000, [this] { updates_->auto_check(); });
}

}  // namespace ploverly::panel
