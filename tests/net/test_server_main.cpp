// The game server for the browser tests: the same application on 127.0.0.1,
// on a chosen (or any free) port, with HOME pointed at a folder of the test's
// choosing before anything reads it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "server/net/application.h"
#include "server/net/server_runner.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: ploverly-test-server [--port N] [--home DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ploverly;
  net::NetSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || port < 0 || port > 65535) return usage();
      settings.port = static_cast<unsigned short>(port);
    } else if (arg == "--home") {
      setenv("HOME", value.c_str(), 1);
    } else {
      return usage();
    }
  }
  std::unique_ptr<net::App> app;
  try {
    app = net::create_app(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ploverly-test-server: %s\n", e.what());
    return 1;
  }
  return net::serve_until_signalled(*app, settings, [](unsigned short port) {
    std::printf("listening on http://127.0.0.1:%u\n", port);
    std::fflush(stdout);
  });
}
