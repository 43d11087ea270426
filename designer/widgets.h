#pragma once
// The few widget shapes the designer's tabs are made of, in its palette.
#include <functional>
#include <string>

#include "desktop/tcl.h"

namespace ploverly::designer::ui {

/// A label; `kind` is "text", "note", "heading" or "section".
void label(desktop::Tcl& t, const std::string& path, const std::string& text, const std::string& kind = "text");
/// A flat button running `fn`; the accent one is pink.
void button(desktop::Tcl& t, const std::string& path, const std::string& text, std::function<void()> fn,
            bool accent = false);
/// A frame `frame` holding a list `frame`.list with its scroll bar. Lists are
/// flat, with no focus border, and keep their selection when another widget
/// takes the focus. Returns the list's path.
std::string list(desktop::Tcl& t, const std::string& frame, int height, bool multi, int width = 0,
                 bool mono = false);
/// A row of buttons in a new frame `frame`: (name, text, action) each.
struct ButtonSpec {
  std::string name, text;
  std::function<void()> fn;
};
void button_row(desktop::Tcl& t, const std::string& frame, const std::vector<ButtonSpec>& buttons);
/// The list's selected rows, in order.
std::vector<int> selection(desktop::Tcl& t, const std::string& list);

}  // namespace ploverly::designer::ui
