/*
 * Holds the one GameHooks table that callers share, built empty on first use.
 */
#include "server/core/game_hooks.h"

namespace ploverly {

GameHooks& game_hooks() {
  static GameHooks hooks;
  return hooks;
}

}  // namespace ploverly
