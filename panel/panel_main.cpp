// Ploverly: the game server with its desktop control panel. The application
// (content folder, packs, themes, game log) is made once, before any window;
// the window then starts and stops the server on a background thread.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "desktop/tcl.h"
#include "panel/control_panel.h"
#include "server/net/application.h"

int main(int argc, char** argv) {
  using namespace ploverly;
  if (argc > 1) std::fprintf(stderr, "Ploverly takes no arguments; ignoring them\n");
  // The log is caught from here on, so the pack load notes written while the
  // content loads reach the window.
  panel::start_log_capture();
  std::unique_ptr<net::App> app;
  try {
    app = net::create_app();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ploverly: %s\n", e.what());
    return 1;
  }
  try {
    desktop::Tcl tcl;
    panel::ControlPanel window(tcl, *app);
    tcl.main_loop();
    window.stop();
    // Neither the server thread nor a cancelled import keeps the program
    // alive: give them a moment to let their sockets and files go, then
    // leave whether or not they have finished.
    if (!window.wait_stopped(2.0)) std::_Exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ploverly: %s\n", e.what());
    return 1;
  }
  return 0;
}
