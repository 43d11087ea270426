/*
 * Builds classic Tk widgets at paths the caller supplies, whose parent must already exist. Nothing
 * here places the outermost widget: the caller packs or grids the label, button or frame it asked
 * for. The path list() returns is the one selection() reads back.
 */
#include "designer/widgets.h"

#include <vector>

#include "designer/style.h"

namespace ploverly::designer::ui {
using desktop::Args;
using desktop::Obj;
using namespace style;

void label(desktop::Tcl& t, const std::string& path, const std::string& text, const std::string& kind) {
  const auto& f = fonts(t);
  // An unknown kind falls through to the plain text font and colour.
  const Obj& font = kind == "heading" ? f.heading : kind == "section" ? f.section : kind == "note" ? f.note : f.text;
  const char* fg = kind == "heading" || kind == "section" ? GOLD : kind == "note" ? MUTED : TEXT;
  t({"label", path, "-text", text, "-background", INK, "-foreground", fg, "-font", font, "-anchor", "w",
     "-justify", "left"});
}

// The command keeps its own copy of fn, so whatever fn captures by reference must outlive the
// button.
void button(desktop::Tcl& t, const std::string& path, const std::string& text, std::function<void()> fn,
            bool accent) {
  // Dark text on the pink accent: light text on it would fall short of 4.5:1.
  t({"button", path, "-text", text, "-background", accent ? PINK : CARD, "-foreground", accent ? INK : TEXT,
     "-activebackground", accent ? PINK_ACTIVE : "#3a2570", "-activeforeground", accent ? INK : TEXT,
     "-highlightthickness", 0, "-relief", "flat", "-borderwidth", 0, "-font", fonts(t).button, "-padx", 7, "-pady",
     TARGET_PADY, "-command",
     t.command([fn](const Args&) { fn(); })});
}

std::string list(desktop::Tcl& t, const std::string& frame, int height, bool multi, int width, bool mono) {
  t({"frame", frame, "-background", INK});
  const std::string l = frame + ".list", bar = frame + ".bar";
  // The scroll command names the bar before it exists; Tk first runs it from the event loop, after
  // the bar is made. A width of 0 fits the longest row.
  t({"listbox", l, "-height", height, "-width", width, "-selectmode", multi ? "extended" : "browse",
     "-exportselection", 0, "-activestyle", "none", "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 0,
     "-background", INK2, "-foreground", TEXT, "-selectbackground", PINK, "-selectforeground", INK, "-font",
     mono ? fonts(t).mono : fonts(t).text, "-yscrollcommand", Obj::list({bar, "set"})});
  t({"scrollbar", bar, "-orient", "vertical", "-command", Obj::list({l, "yview"})});
  // Packed before the list, so the bar keeps its room when the frame shrinks.
  t({"pack", bar, "-side", "right", "-fill", "y"});
  t({"pack", l, "-side", "left", "-fill", "both", "-expand", 1});
  return l;
}

void button_row(desktop::Tcl& t, const std::string& frame, const std::vector<ButtonSpec>& buttons) {
  t({"frame", frame, "-background", INK});
  for (const auto& b : buttons) {
    // The name becomes a path component, so it must be unique within the row and contain no dot.
    button(t, frame + "." + b.name, b.text, b.fn);
    t({"pack", frame + "." + b.name, "-side", "left", "-padx", Obj::list({0, 6}), "-pady", 4});
  }
}

std::vector<int> selection(desktop::Tcl& t, const std::string& list) {
  Obj sel(t({list, "curselection"}));
  // Indices count from 0, and no selection gives a length of 0 and an empty result.
  int n = std::stoi(t({"llength", sel}));
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(std::stoi(t({"lindex", sel, i})));
  return rows;
}

}  // namespace ploverly::designer::ui
