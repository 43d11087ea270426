#pragma once
// Running the application as a program: a loop on the calling thread, the
// server on it, until SIGINT or SIGTERM.
#include <functional>

#include "server/net/app.h"
#include "server/net/http_server.h"
#include "server/net/net_settings.h"
#include "server/runtime/loop.h"

namespace ploverly::net {

/// Longest wait for the sockets' drop steps when the server stops, seconds.
inline constexpr double STOP_DRAIN_SECS = 5.0;

/// Stops `server` so that its rooms survive for the next start: no more
/// accepting, every socket closed, and the loop kept turning until each
/// socket's own drop steps have run (a host's grace timer started, a phone
/// marked gone), at most `limit` seconds of real time. Run on the loop; the
/// loop may stop once it returns.
runtime::awaitable<void> stop_server(HttpServer& server, double limit = STOP_DRAIN_SECS);

/// Serves `app` until SIGINT/SIGTERM. `on_ready` runs on the loop once the
/// port is bound (with that port). Returns the process exit status: 0 after
/// a signal, 1 when the server could not start (the reason is logged).
/// `run_loop`, when given, turns the loop instead of Loop::run (the load
/// tool's server times every handler that way); it must return once the
/// loop has stopped.
int serve_until_signalled(const App& app, NetSettings settings, std::function<void(unsigned short)> on_ready,
                          std::function<void(runtime::Loop&)> run_loop = {});

}  // namespace ploverly::net
