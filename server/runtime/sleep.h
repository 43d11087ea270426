#pragma once
#include "server/runtime/clock.h"
#include "server/runtime/loop.h"

namespace ploverly::runtime {

/// Wait `secs` on the game clock. Throws the cancellation error when the
/// task is cancelled meanwhile.
awaitable<void> sleep(double secs);

/// Give every other ready handler a turn before carrying on.
awaitable<void> yield();

/// Throws the cancellation error when the running task has been cancelled.
awaitable<void> throw_if_cancelled();

}  // namespace ploverly::runtime
