// The game server on its own, without the control panel: every interface,
// port 8000, and the addresses to open printed at start. Its one option
// (--max-players) lets a bigger party into one room.
#include <cstdio>
#include <exception>

#include "server/core/addresses.h"
#include "server/net/application.h"
#include "server/net/server_args.h"
#include "server/net/server_runner.h"
#include "server/runtime/log.h"

int main(int argc, char** argv) {
  using namespace ploverly;
  net::NetSettings settings;
  const net::ServerArgs args = net::apply_server_args(argc, argv, settings);
  if (args.help) {
    std::fputs(net::server_usage("ploverly-server").c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "ploverly-server: %s\n%s", args.error.c_str(), net::server_usage("ploverly-server").c_str());
    return 2;
  }
  std::unique_ptr<net::App> app;
  try {
    app = net::create_app(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ploverly-server: %s\n", e.what());
    return 1;
  }
  // Looked up before the loop runs: resolving the host name may stall.
  const auto ips = all_ipv4();
  return net::serve_until_signalled(*app, settings, [&ips, &settings](unsigned short port) {
    std::printf("Ploverly is running. Open one of these:\n");
    for (auto& ip : ips)
      std::printf("  big screen: http://%s:%u/host    players: http://%s:%u/play\n", ip.c_str(), port, ip.c_str(),
                  port);
    if (settings.limits.max_players != net::DEFAULT_MAX_PLAYERS)
      std::printf("Up to %zu players in one room.\n", settings.limits.max_players);
    std::fflush(stdout);
  });
}
