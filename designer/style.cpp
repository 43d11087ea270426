/*
 * Chooses the fonts and dresses the ttk widgets in the palette. The chosen fonts sit in one static
 * set that fonts() fills and hands out by reference, so apply_theme and the widget builders share
 * it. Only the most recent interpreter is remembered, and a call with another refills the same
 * set.
 */
#include "designer/style.h"

#include <set>

namespace ploverly::designer::style {
using desktop::Obj;

const Fonts& fonts(desktop::Tcl& tcl) {
  static Fonts f;
  static desktop::Tcl* made_for = nullptr;
  if (made_for == &tcl) return f;
  made_for = &tcl;
  std::set<std::string> families;
  Obj list = Obj(tcl({"font", "families"}));
  // Tcl's own list commands do the splitting because family names contain spaces.
  int n = std::stoi(tcl({"llength", list}));
  for (int i = 0; i < n; ++i) families.insert(tcl({"lindex", list, i}));
  const bool segoe = families.count("Segoe UI") > 0;
  const bool semibold = families.count("Segoe UI Semibold") > 0;
  const std::string ui = segoe ? "Segoe UI" : "DejaVu Sans";
  // With Segoe UI but no Semibold, the heading becomes Segoe UI, 15, bold.
  const std::string strong = semibold ? "Segoe UI Semibold" : ui;
  // Without the Semibold family, bold of the fall-back stands in for it.
  const char* weight = semibold ? "normal" : "bold";
  const std::string mono = families.count("Consolas") ? "Consolas" : "DejaVu Sans Mono";
  f.text = Obj::list({ui, 10});
  f.note = Obj::list({ui, 9});
  f.heading = Obj::list({strong, 15, weight});
  f.section = Obj::list({strong, 11, weight});
  f.button = Obj::list({strong, 10, weight});
  f.tab = Obj::list({strong, 10, weight});
  f.mono = Obj::list({mono, 10});
  return f;
}

void apply_theme(desktop::Tcl& t) {
  const auto& f = fonts(t);
  std::string themes = t({"ttk::style", "theme", "names"});
  // The theme is switched first because ttk::style configure writes into the current theme.
  if (themes.find("clam") != std::string::npos) t({"ttk::style", "theme", "use", "clam"});
  t({"ttk::style", "configure", "TNotebook", "-background", INK, "-borderwidth", 0});
  t({"ttk::style", "configure", "TNotebook.Tab", "-background", INK, "-foreground", MUTED, "-padding",
     Obj::list({16, 8}), "-font", f.tab});
  t({"ttk::style", "map", "TNotebook.Tab", "-background", Obj::list({"selected", CARD}), "-foreground",
     Obj::list({"selected", GOLD})});
  t({"ttk::style", "configure", "TCombobox", "-fieldbackground", INK2, "-background", CARD, "-foreground", TEXT,
     "-arrowcolor", TEXT});
  // State maps outrank configured colours, so the readonly state needs its own.
  t({"ttk::style", "map", "TCombobox", "-fieldbackground", Obj::list({"readonly", INK2}), "-foreground",
     Obj::list({"readonly", TEXT}), "-selectbackground", Obj::list({"readonly", INK2}), "-selectforeground",
     Obj::list({"readonly", TEXT})});
  // The drop-down is a classic listbox that ttk styles don't reach; options affect only widgets
  // created later.
  t({"option", "add", "*TCombobox*Listbox.background", INK2});
  t({"option", "add", "*TCombobox*Listbox.foreground", TEXT});
}

}  // namespace ploverly::designer::style
