#pragma once
// The program icon on a window and all its future child windows.
#include <string>

#include "desktop/tcl.h"

namespace ploverly::desktop {

/// Gives `window`'s top level the program icon ("icon.png" beside the program
/// or its resources, else the pages' icon drawn as a picture). Loaded once per
/// process; failures are silent (a window without an icon still works).
void set_app_icon(Tcl& tcl, const std::string& window);

}  // namespace ploverly::desktop
