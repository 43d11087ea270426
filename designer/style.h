#pragma once
// Packwright's look: the palette and the fonts. The fonts are the Windows
// ones where the machine has them, and DejaVu elsewhere, so the window looks
// right on a bare Linux machine too.
#include <string>

#include "desktop/tcl.h"

namespace ploverly::designer::style {

inline constexpr const char* INK = "#1b1035";    ///< window and frame background
inline constexpr const char* INK2 = "#120a26";   ///< list and entry background
inline constexpr const char* CARD = "#241546";   ///< the selected tab
inline constexpr const char* TEXT = "#f6f1ff";
inline constexpr const char* MUTED = "#b9a9e6";  ///< notes, unselected tabs
inline constexpr const char* GOLD = "#ffc94d";   ///< headings, the selected tab's text
inline constexpr const char* PINK = "#ff4d8d";   ///< selection, the accent button
inline constexpr const char* PINK_ACTIVE = "#ff6ba0";
inline constexpr const char* MINT = "#3de0a0";   ///< a picture note that is fine
inline constexpr const char* CORAL = "#ff5c6c";  ///< a picture note that needs attention

/// Vertical padding of a button: with the 10-point font it makes every button
/// at least 44 pixels tall, a comfortable target.
inline constexpr int TARGET_PADY = 13;

struct Fonts {
  desktop::Obj text{""}, note{""}, heading{""}, section{""}, button{""}, tab{""}, mono{""};
};

/// The named fonts, chosen once per interpreter from the families installed.
const Fonts& fonts(desktop::Tcl& tcl);

/// Applies the "clam" theme (when there is one) and the palette to the ttk
/// widgets the window uses.
void apply_theme(desktop::Tcl& tcl);

}  // namespace ploverly::designer::style
