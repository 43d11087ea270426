#pragma once
// The built-in lines of every commentary event, caption pool and the
// roll-off, before any quip file replaces them.
#include "server/game/commentary.h"

namespace ploverly {

/// Commentary event → built-in lines.
QuipPools builtin_banter_pools();
/// CAP_* pools and TIEBREAK_LINES → built-in lines.
QuipPools builtin_caption_pools();

}  // namespace ploverly
