// The game server as the load tool runs it: the real application on
// 127.0.0.1, HOME pointed at a scratch folder, and the per-address limits
// opened up, because every scripted phone comes from this one machine.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "server/net/application.h"
#include "server/net/server_runner.h"

int main(int argc, char** argv) {
  using namespace ploverly;
  net::NetSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 0;
  settings.limits.connections_per_address = 1000000;
  settings.limits.rooms_burst = 1000000;
  settings.limits.room_refill_secs = 0.001;
  settings.limits.max_players = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--home") {
      setenv("HOME", argv[i + 1], 1);
    } else {
      std::fprintf(stderr, "usage: ploverly-load-server [--home DIR]\n");
      return 2;
    }
  }
  std::unique_ptr<net::App> app;
  try {
    app = net::create_app(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ploverly-load-server: %s\n", e.what());
    return 1;
  }
  return net::serve_until_signalled(*app, settings, [](unsigned short port) {
    std::printf("listening on http://127.0.0.1:%u\n", port);
    std::fflush(stdout);
  });
}
