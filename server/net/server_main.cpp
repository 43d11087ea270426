// The game server on its own, without the control panel: every interface,
// port 8000, and the addresses to open printed at start.
#include <cstdio>
#include <exception>

#include "server/core/addresses.h"
#include "server/net/application.h"
#include "server/net/server_runner.h"
#include "server/runtime/log.h"

int main(int argc, char** argv) {
  using namespace ploverly;
  if (argc > 1) std::fprintf(stderr, "ploverly-server takes no arguments; ignoring them\n");
  net::NetSettings settings;
  std::unique_ptr<net::App> app;
  try {
    app = net::create_app(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ploverly-server: %s\n", e.what());
    return 1;
  }
  // Looked up before the loop runs: resolving the host name may stall.
  const auto ips = all_ipv4();
  return net::serve_until_signalled(*app, settings, [&ips](unsigned short port) {
    std::printf("Ploverly is running. Open one of these:\n");
    for (auto& ip : ips)
      std::printf("  big screen: http://%s:%u/host    players: http://%s:%u/play\n", ip.c_str(), port, ip.c_str(),
                  port);
    std::fflush(stdout);
  });
}
