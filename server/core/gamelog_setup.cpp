/*
 * Points the game log at the content folder, created first, and turns any exception into false.
 */
#include "content/contentdirs.h"
#include "server/core/gamelog.h"

namespace ploverly {

bool setup_game_log() {
  try {
    if (!game_log()->sinks().empty()) return true;
    content::ensure_content_dir();
    return setup_game_log(content::CONTENT_DIR());
  } catch (...) {
    return false;
  }
}

}  // namespace ploverly
