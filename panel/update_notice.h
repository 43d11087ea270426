#pragma once
// The control panel's side of the update check: the quiet check once a day,
// the manual "Check for updates", and the notice bar across the top of the
// window. Checks run on short-lived worker threads; their results come back
// through a queue that a timer on the window's thread drains.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/tcl.h"
#include "panel/launcher.h"
#include "panel/version.h"

namespace ploverly::panel {

/// What the notice needs outside its own widgets (the panel's dialogs and browser).
struct UpdateHooks {
  std::function<void(const std::string& title, const std::string& text)> info;
  std::function<bool(const std::string& title, const std::string& text)> ask;
  /// Opens an address in the default browser; an error text or empty.
  std::function<std::string(const std::string& url)> open_url;
};

/// Today's local date as "YYYY-MM-DD".
std::string today_iso();

class UpdateNotice {
 public:
  /// The bar goes into `body`, above `first` (the window's first row); when
  /// it goes away with the focus on it, the focus moves to `refocus`.
  UpdateNotice(desktop::Tcl& tcl, const Prefs& prefs, std::string body, std::string first, std::string refocus,
               UpdateHooks hooks);
  ~UpdateNotice();
  UpdateNotice(const UpdateNotice&) = delete;
  UpdateNotice& operator=(const UpdateNotice&) = delete;

  /// The quiet check: at most once per calendar day (the day is stored before
  /// checking, so a failing check is not retried until tomorrow); only a newer
  /// version the person has not dismissed ever shows, as the notice bar.
  void auto_check();
  /// "Check for updates": checks now and answers in a dialog whatever it found.
  void manual_check();
  /// Whether a check is under way (started and its answer not yet shown).
  bool checking() const { return pending_ > 0; }

  /// The bar's path, and whether it is showing.
  std::string bar() const { return body_ + ".update_bar"; }
  bool bar_shown() const;
  /// The bar's "✕": remembers the version as dismissed and removes the bar.
  void dismiss();

 private:
  enum class Kind { automatic, manual };
  struct Queue {
    std::mutex mutex;
    std::deque<std::pair<Kind, UpdateResult>> results;
  };

  void run(Kind kind);
  void drain();
  void answer(const UpdateResult& r);
  void show_bar(const UpdateResult& r);
  void open(const std::string& url);

  desktop::Tcl& tcl_;
  const Prefs& prefs_;
  std::string body_, first_, refocus_;
  UpdateHooks hooks_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  int pending_ = 0;
  bool manual_pending_ = false;
  std::string shown_latest_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ploverly::panel
