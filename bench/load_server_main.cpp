// The game server as the load tool runs it: the real application on
// 127.0.0.1, HOME pointed at a scratch folder, and the per-address limits
// opened up, because every scripted phone comes from this one machine.
//
// The loop is turned one handler at a time and each handler's CPU time is
// kept: on SIGUSR1 the server prints the longest since the last report
// ("steps N max_ms X over_50ms K") and starts counting afresh, so the load
// tool can say how long the loop was held in each phase of its run.
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/signal_set.hpp>

#include "server/net/application.h"
#include "server/net/server_args.h"
#include "server/net/server_runner.h"

namespace {

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Steps {
  unsigned long long count = 0;
  unsigned long long over = 0;
  double max_ms = 0;
};

// CPU time, not wall time: a blocking run_one() includes the wait for the
// next event, which costs no CPU, and another process sharing the core
// makes wall time longer without the server doing more.
void run_timed(ploverly::runtime::Loop& loop) {
  namespace asio = boost::asio;
  ploverly::runtime::RunningScope scope(&loop);
  auto guard = asio::make_work_guard(loop.context());
  Steps steps;
  asio::signal_set report(loop.context(), SIGUSR1);
  std::function<void(const boost::system::error_code&, int)> on_report = [&](const boost::system::error_code& ec,
                                                                             int) {
    if (ec) return;
    std::printf("steps %llu max_ms %.2f over_50ms %llu\n", steps.count, steps.max_ms, steps.over);
    std::fflush(stdout);
    steps = Steps{};
    report.async_wait(on_report);
  };
  report.async_wait(on_report);
  // One clock reading per handler: each step runs from the end of the last.
  double last = thread_cpu_ms();
  while (!loop.stopped()) {
    if (loop.context().run_one() == 0) break;
    const double now = thread_cpu_ms();
    const double took = now - last;
    last = now;
    ++steps.count;
    if (took > 50.0) ++steps.over;
    if (took > steps.max_ms) steps.max_ms = took;
  }
  report.cancel();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ploverly;
  net::NetSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 0;
  settings.limits.connections_per_address = 1000000;
  settings.limits.rooms_burst = 1000000;
  settings.limits.room_refill_secs = 0.001;
  // The players' limit is the server's own setting, as a person running it
  // would raise it: the tool asks for a room as big as the one it fills.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    std::optional<std::size_t> players;
    if (arg == "--home") {
      setenv("HOME", argv[i + 1], 1);
    } else if (arg == "--max-players" && (players = net::read_max_players(argv[i + 1]))) {
      settings.limits.max_players = *players;
    } else {
      std::fprintf(stderr, "usage: ploverly-load-server [--home DIR] [--max-players N]\n");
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
  return net::serve_until_signalled(
      *app, settings,
      [](unsigned short port) {
        std::printf("listening on http://127.0.0.1:%u\n", port);
        std::fflush(stdout);
      },
      run_timed);
}
