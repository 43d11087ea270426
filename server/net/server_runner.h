#pragma once
// Running the application as a program: a loop on the calling thread, the
// server on it, until SIGINT or SIGTERM.
#include <functional>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::net {

/// Serves `app` until SIGINT/SIGTERM. `on_ready` runs on the loop once the
/// port is bound (with that port). Returns the process exit status: 0 after
/// a signal, 1 when the server could not start (the reason is logged).
int serve_until_signalled(const App& app, NetSettings settings, std::function<void(unsigned short)> on_ready);

}  // namespace ploverly::net
