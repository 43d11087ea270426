#pragma once
// Window helpers both desktop programs use: a scrolling body, sizing to the
// screen and the "?" explanation dot.
#include <string>

#include "desktop/tcl.h"

namespace ploverly::desktop {

inline constexpr const char* BG = "#1b1035";
inline constexpr const char* CARD = "#241546";
inline constexpr const char* TEXT = "#f6f1ff";
inline constexpr const char* HEADING = "#ffc94d";
inline constexpr const char* HINT = "#8a7db8";

/// Fills `window` with a scrolling canvas and returns the path of the frame
/// to build the contents into; call it before any other widget of `window`.
/// The scroll bar shows only while the contents are taller than the window;
/// the wheel scrolls the innermost list or text under the pointer that can
/// still scroll that way, else the body; Page Up/Down scroll by a page.
/// With `fill_height`, a body shorter than the window is stretched to the
/// window's height too, so contents packed to expand grow with the window.
std::string scrollable(Tcl& tcl, const std::string& window, const std::string& background = BG,
                       bool fill_height = false);

/// Sizes `window` to the wanted size clamped to 94% × 90% of the screen, with
/// the given minimum (clamped the same way), or 320×240 when none is given.
void fit_to_screen(Tcl& tcl, const std::string& window, int width, int height, int min_width = 0,
                   int min_height = 0);

/// A small "?" packed left in `parent` whose explanation shows on hover and
/// toggles on click. Returns the dot's path.
std::string info_dot(Tcl& tcl, const std::string& parent, const std::string& text);

}  // namespace ploverly::desktop
