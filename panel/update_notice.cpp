#include "panel/update_notice.h"

#include <ctime>
#include <thread>

#include "desktop/uikit.h"
#include "server/runtime/log.h"

namespace ploverly::panel {

using desktop::Args;
using desktop::Obj;

namespace {

constexpr const char* BAR_BG = "#2a1f52";
constexpr int DRAIN_MS = 400;

}  // namespace

std::string today_iso() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

UpdateNotice::UpdateNotice(desktop::Tcl& tcl, const Prefs& prefs, std::string body, std::string first,
                           std::string refocus, UpdateHooks hooks)
    : tcl_(tcl),
      prefs_(prefs),
      body_(std::move(body)),
      first_(std::move(first)),
      refocus_(std::move(refocus)),
      hooks_(std::move(hooks)) {
  tcl_.after(DRAIN_MS, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) drain();
  });
}

UpdateNotice::~UpdateNotice() { alive_.reset(); }

void UpdateNotice::auto_check() {
  const std::string today = today_iso();
  Json prefs = prefs_.read();
  if (prefs.is_object() && prefs.value("update_checked_on", Json()).is_string() &&
      prefs["update_checked_on"].get<std::string>() == today)
    return;
  prefs_.set("update_checked_on", today);
  run(Kind::automatic);
}

void UpdateNotice::manual_check() {
  // One press is one answer: presses while a check is under way add nothing.
  if (manual_pending_) return;
  manual_pending_ = true;
  run(Kind::manual);
}

void UpdateNotice::run(Kind kind) {
  ++pending_;
  // The address is read here, on the window's thread; the worker touches
  // nothing but the queue it is given.
  std::thread([queue = queue_, kind, address = update_feed_address()] {
    UpdateResult r;
    try {
      r = check_for_update(APP_VERSION, address);
    } catch (...) {
      r.current = APP_VERSION;
      r.error = "Couldn't check for updates: the check stopped unexpectedly.";
    }
    std::lock_guard lock(queue->mutex);
    queue->results.emplace_back(kind, std::move(r));
  }).detach();
}

void UpdateNotice::drain() {
  std::deque<std::pair<Kind, UpdateResult>> results;
  {
    std::lock_guard lock(queue_->mutex);
    results.swap(queue_->results);
  }
  for (auto& [kind, r] : results) {
    --pending_;
    try {
      if (kind == Kind::manual) {
        manual_pending_ = false;
        answer(r);
        continue;
      }
      // The quiet check says nothing unless there is something new, and
      // nothing about a version the person has already waved away.
      if (!r.ok || !r.update_available || !r.latest) continue;
      Json prefs = prefs_.read();
      if (prefs.is_object() && prefs.value("update_dismissed", Json()) == Json(*r.latest)) continue;
      show_bar(r);
    } catch (const std::exception& e) {
      tcl_.report(e.what());
    }
  }
  tcl_.after(DRAIN_MS, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) drain();
  });
}

void UpdateNotice::answer(const UpdateResult& r) {
  const std::string version = APP_VERSION;
  if (!r.ok) {
    hooks_.info("Check for updates", "Couldn't check for updates right now.\n\n" +
                                         (r.error && !r.error->empty() ? *r.error : "Please try again later.") +
                                         "\n\nYou're on version " + version + ".");
    return;
  }
  if (r.update_available) {
    std::string text = "A new version is available!\n\nYou have:  v" + r.current + "\nLatest:     v" +
                       r.latest.value_or("") + "\n\n";
    if (r.notes && !r.notes->empty()) text += "What's new:\n" + *r.notes + "\n\n";
    if (r.url) {
      if (hooks_.ask("Update available", text + "Open the download page now?")) open(*r.url);
    } else {
      while (!text.empty() && text.back() == '\n') text.pop_back();
      hooks_.info("Update available", text);
    }
    return;
  }
  hooks_.info("You're up to date", "You're running the latest version (v" + version + "). 🎉");
}

bool UpdateNotice::bar_shown() const {
  try {
    return tcl_({"winfo", "exists", bar()}) == "1";
  } catch (...) {
    return false;
  }
}

void UpdateNotice::show_bar(const UpdateResult& r) {
  using namespace desktop;  // colours
  const std::string b = bar();
  tcl_.try_call({"destroy", b});
  shown_latest_ = *r.latest;
  const std::string url = r.url.value_or(DOWNLOAD_PAGE);
  auto alive = std::weak_ptr<bool>(alive_);
  tcl_({"frame", b, "-background", BAR_BG, "-padx", 12, "-pady", 4});
  tcl_({"label", b + ".text", "-text", "⬆  Ploverly " + *r.latest + " is available", "-background", BAR_BG,
        "-foreground", HEADING, "-font", Obj::list({"DejaVu Sans", 11, "bold"})});
  // Both buttons are at least 44 pixels each way: easy to hit.
  auto button = [&](const std::string& path, const std::string& text, std::function<void()> fn) {
    tcl_({"button", path, "-text", text, "-background", CARD, "-foreground", TEXT, "-activebackground", "#3a2570",
          "-activeforeground", TEXT, "-highlightthickness", 1, "-highlightbackground", BAR_BG, "-padx", 16, "-pady",
          12, "-font", Obj::list({"DejaVu Sans", 10}), "-command", tcl_.command([alive, fn](const Args&) {
            if (alive.lock()) fn();
          })});
  };
  button(b + ".open", "What's new / download", [this, url] { open(url); });
  button(b + ".close", "✕", [this] { dismiss(); });
  tcl_({"pack", b + ".text", "-side", "left"});
  tcl_({"pack", b + ".close", "-side", "right"});
  tcl_({"pack", b + ".open", "-side", "right", "-padx", 8});
  std::vector<Obj> place{"pack", b, "-fill", "x"};
  if (tcl_({"winfo", "exists", first_}) == "1") {
    place.push_back("-before");
    place.push_back(first_);
  }
  tcl_.call(place);
}

void UpdateNotice::dismiss() {
  if (!shown_latest_.empty()) prefs_.set("update_dismissed", shown_latest_);
  const std::string b = bar();
  // The focus was on the bar's button: keep it in the window.
  std::string focused;
  try {
    focused = tcl_({"focus"});
  } catch (...) {
  }
  tcl_.try_call({"destroy", b});
  if (focused.rfind(b, 0) == 0) tcl_.try_call({"focus", refocus_});
}

void UpdateNotice::open(const std::string& url) {
  std::string e = hooks_.open_url ? hooks_.open_url(url) : "no browser";
  if (!e.empty()) server_log()->info("Couldn't open the browser ({}). Open {} yourself.", e, url);
}

}  // namespace ploverly::panel
