#pragma once
// A picture of a window as it is on the screen, saved as PNG.
#include <filesystem>
#include <string>

#include "desktop/tcl.h"

namespace ploverly::testkit {

/// Saves what `window` shows now; an error text, or empty on success.
std::string save_screenshot(desktop::Tcl& tcl, const std::string& window, const std::filesystem::path& png);

}  // namespace ploverly::testkit
