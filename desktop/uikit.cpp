/*
 * Builds Tk widgets by sending commands through a Tcl object and reading sizes and states back as
 * strings. In the scrolling body, resize events and a repeating timer both end in one refit step,
 * which updates the scroll region and shows or hides the bar. The wheel handler is bound on the
 * toplevel and decides from the pointer position what may move. The callbacks hold the interpreter
 * by reference, so it has to outlive the widgets they are bound to.
 */
#include "desktop/uikit.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ploverly::desktop {

namespace {

// Text that is not a number, the empty string included, gives 0, so a "winfo exists" answer can be
// used directly as a condition.
int to_int(const std::string& s) { return std::atoi(s.c_str()); }

// Reads a yview reply, the top and bottom of the visible part as shares of the whole. A reply that
// does not parse stays at 0 and 1, which means everything is visible, so the wheel passes on to
// the body.
std::vector<double> fractions(const std::string& list) {
  double a = 0, b = 1;
  std::sscanf(list.c_str(), "%lf %lf", &a, &b);
  return {a, b};
}

bool is_scrolling_widget(Tcl& tcl, const std::string& w) {
  std::string cls = tcl({"winfo", "class", w});
  return cls == "Listbox" || cls == "Text" || cls == "Treeview";
}

}  // namespace

std::string scrollable(Tcl& tcl, const std::string& window, const std::string& background, bool fill_height) {
  // Children of the root window are named ".x", not "..x", so its prefix is empty.
  const std::string base = window == "." ? "" : window;
  const std::string canvas = base + ".scroll_canvas", bar = base + ".scroll_bar", body = canvas + ".body";
  tcl({"canvas", canvas, "-highlightthickness", 0, "-borderwidth", 0, "-background", background});
  tcl({"scrollbar", bar, "-orient", "vertical", "-command", Obj::list({canvas, "yview"})});
  tcl({canvas, "configure", "-yscrollcommand", Obj::list({bar, "set"})});
  tcl({"frame", body, "-background", background});
  tcl({canvas, "create", "window", 0, 0, "-window", body, "-anchor", "nw", "-tags", "body"});
  tcl({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});

  // Shared because refit is copied into several callbacks; a plain bool would give each copy its
  // own idea of whether the bar is packed.
  auto shown = std::make_shared<bool>(false);
  auto refit = [&tcl, canvas, bar, body, shown] {
    tcl({canvas, "configure", "-scrollregion", tcl({canvas, "bbox", "all"})});
    // Two pixels of slack: in a canvas 500 high, a body asking for 502 gets no bar and one asking
    // for 503 does.
    bool taller = to_int(tcl({"winfo", "reqheight", body})) > to_int(tcl({"winfo", "height", canvas})) + 2;
    if (taller && !*shown) {
      // The packer hands out space in packing order, so the bar must come before the expanding
      // canvas to get its strip.
      tcl({"pack", bar, "-side", "right", "-fill", "y", "-before", canvas});
    } else if (!taller && *shown) {
      tcl({"pack", "forget", bar});
      // Without a bar the contents fit, so an old scroll offset would leave them shifted out of
      // view.
      tcl({canvas, "yview", "moveto", 0});
    }
    *shown = taller;
  };
  tcl({"bind", body, "<Configure>", tcl.command([refit](const Args&) { refit(); })});
  // A canvas resizes its window item only while the item is on view, so a
  // body that shrinks while scrolled down sends no event: watch its request.
  // The body's height: what it asks for, or the whole window when it asks
  // for less and should fill it.
  auto body_height = [&tcl, canvas, body, fill_height](int canvas_height) {
    int req = to_int(tcl({"winfo", "reqheight", body}));
    return fill_height ? std::max(req, canvas_height) : req;
  };
  // The function reschedules itself through a weak pointer, so it does not own itself. The pending
  // timer holds the strong reference; once a run returns without setting another timer, the
  // function is freed.
  auto watch = std::make_shared<std::function<void(int)>>();
  *watch = [&tcl, canvas, body_height, refit, weak = std::weak_ptr<std::function<void(int)>>(watch)](int last) {
    if (!tcl.has_main_window() || tcl({"winfo", "exists", canvas}) != "1") return;
    int height = body_height(to_int(tcl({"winfo", "height", canvas})));
    if (height != last) {
      tcl({canvas, "itemconfigure", "body", "-height", height});
      refit();
    }
    if (auto w = weak.lock()) tcl.after(300, [w, height] { (*w)(height); });
  };
  // No height equals -1, so the first run sets the item's height and refits.
  tcl.after(300, [watch] { (*watch)(-1); });
  tcl({"bind", canvas, "<Configure>",
       Obj::list({tcl.command([&tcl, canvas, refit, body_height, fill_height](const Args& a) {
                    tcl({canvas, "itemconfigure", "body", "-width", a.at(0)});
                    if (fill_height) tcl({canvas, "itemconfigure", "body", "-height", body_height(to_int(a.at(1)))});
                    refit();
                  }),
                  "%w", "%h"})});

  // The wheel: the innermost list or text under the pointer that can still
  // move that way, else the whole body when it is taller than the window.
  const std::string top = tcl({"winfo", "toplevel", window});
  auto wheel = tcl.command([&tcl, canvas, body, top](const Args& a) {
    if (a.size() < 3) return;
    int delta = to_int(a[0]);
    // A positive delta means up, while negative units scroll up, so the sign flips. A delta of 240
    // gives -2 steps, and 30 gives -1 because the division's 0 is raised to one.
    int steps = delta > 0 ? -std::max(1, delta / 120) : std::max(1, -delta / 120);
    std::string w = tcl({"winfo", "containing", a[1], a[2]});
    if (w.empty() || tcl({"winfo", "toplevel", w}) != top) return;  // another window's wheel
    // Climbs from the widget under the pointer towards the canvas; the loop also ends when the
    // root has no parent left.
    for (std::string cur = w; !cur.empty() && cur != canvas; cur = tcl({"winfo", "parent", cur})) {
      if (!is_scrolling_widget(tcl, cur)) continue;
      // Its own class binding has already moved it; the body moves only once
      // the list has reached its end in that direction.
      auto f = fractions(tcl({cur, "yview"}));
      // With fractions 0.4 and 1, a step down falls through to the body, while a step up returns
      // because the list can still move.
      if ((steps < 0 && f[0] > 0) || (steps > 0 && f[1] < 1)) return;
      break;
    }
    if (to_int(tcl({"winfo", "reqheight", body})) > to_int(tcl({"winfo", "height", canvas})))
      tcl({canvas, "yview", "scroll", steps, "units"});
  });
  tcl({"bind", top, "<MouseWheel>", Obj::list({wheel, "%D", "%X", "%Y"})});
  // X11 reports the wheel as buttons 4 and 5, so a fixed delta of 120 or -120 stands for one step.
  tcl({"bind", top, "<Button-4>", Obj::list({wheel, 120, "%X", "%Y"})});
  tcl({"bind", top, "<Button-5>", Obj::list({wheel, -120, "%X", "%Y"})});
  tcl({"bind", top, "<Prior>", Obj::list({canvas, "yview", "scroll", -1, "pages"})});
  tcl({"bind", top, "<Next>", Obj::list({canvas, "yview", "scroll", 1, "pages"})});
  return body;
}

void fit_to_screen(Tcl& tcl, const std::string& window, int width, int height, int min_width, int min_height) {
  int sw = to_int(tcl({"winfo", "screenwidth", window})), sh = to_int(tcl({"winfo", "screenheight", window}));
  // On a 1920 by 1080 screen this allows 1804 by 972, the division rounding down.
  int max_w = sw * 94 / 100, max_h = sh * 90 / 100;
  int w = std::min(width, max_w), h = std::min(height, max_h);
  tcl({"wm", "geometry", window, std::to_string(w) + "x" + std::to_string(h)});
  int mw = min_width > 0 ? std::min(min_width, max_w) : 320, mh = min_height > 0 ? std::min(min_height, max_h) : 240;
  tcl({"wm", "minsize", window, mw, mh});
}

std::string info_dot(Tcl& tcl, const std::string& parent, const std::string& text) {
  static int made = 0;
  // The counter runs for the whole process, so several dots in one parent never share a path.
  const std::string dot = (parent == "." ? "" : parent) + ".info" + std::to_string(++made);
  const std::string tip = dot + "_tip";
  tcl({"label", dot, "-text", "?", "-background", "#b9a9e6", "-foreground", "#1b1035", "-cursor", "question_arrow",
       "-padx", 4});
  tcl({"pack", dot, "-side", "left", "-padx", 5});
  auto hide = [&tcl, tip] { tcl.try_call({"destroy", tip}); };
  auto show = [&tcl, dot, tip, text] {
    // Hovering and clicking can both ask for the tip, and creating a toplevel whose path exists is
    // a Tcl error.
    if (to_int(tcl({"winfo", "exists", tip}))) return;
    tcl({"toplevel", tip, "-background", "#3a2570"});
    tcl({"wm", "overrideredirect", tip, 1});
    tcl.try_call({"wm", "attributes", tip, "-topmost", 1});
    tcl({"label", tip + ".text", "-text", text, "-wraplength", 320, "-justify", "left", "-background", CARD,
         "-foreground", TEXT, "-padx", 8, "-pady", 6});
    tcl({"pack", tip + ".text", "-padx", 1, "-pady", 1});
    // Lets Tk compute the layout first; until then the requested width read below would not
    // reflect the text.
    tcl({"update", "idletasks"});
    int x = to_int(tcl({"winfo", "rootx", dot})) + to_int(tcl({"winfo", "width", dot})) + 8;
    int y = to_int(tcl({"winfo", "rooty", dot})) - 4;
    int w = to_int(tcl({"winfo", "reqwidth", tip}));
    // Flips to the dot's left when the right side is too narrow. With the dot at 1800, 16 wide, a
    // 330 wide tip and a 1920 screen, 1824 + 330 is too far, so x becomes 1462.
    if (x + w > to_int(tcl({"winfo", "screenwidth", dot}))) x = to_int(tcl({"winfo", "rootx", dot})) - w - 8;
    tcl({"wm", "geometry", tip, "+" + std::to_string(std::max(0, x)) + "+" + std::to_string(std::max(0, y))});
  };
  tcl({"bind", dot, "<Enter>", tcl.command([show](const Args&) { show(); })});
  tcl({"bind", dot, "<Leave>", tcl.command([hide](const Args&) { hide(); })});
  tcl({"bind", dot, "<Button-1>", tcl.command([&tcl, tip, show, hide](const Args&) {
         if (to_int(tcl({"winfo", "exists", tip})))
           hide();
         else
           show();
       })});
  return dot;
}

}  // namespace ploverly::desktop
