// Packwright: the desktop editor for quiz packs and the media played at game
// moments. One window, one thread; it never starts the game server.
#include <cstdio>
#include <exception>

#include "designer/packwright.h"
#include "desktop/tcl.h"

int main(int argc, char** argv) {
  using namespace ploverly;
  if (argc > 1) std::fprintf(stderr, "Packwright takes no arguments; ignoring them\n");
  try {
    desktop::Tcl tcl;
    designer::PackwrightWindow window(tcl);
    tcl.main_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Packwright: %s\n", e.what());
    return 1;
  }
  return 0;
}
