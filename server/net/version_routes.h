#pragma once
// "/api/version" and "/api/update-check": the program's version and the
// update check for the host page.
#include "server/net/app.h"

namespace ploverly::net {

/// Registers both routes. The check runs on a worker thread, one at a time:
/// requests arriving while one is under way share its answer, so a slow feed
/// never stalls the loop and many requests never make many threads.
void add_version_routes(App& app);

}  // namespace ploverly::net
