/*
 * Answers where the pages, default content and shipped packs are. The folder getters all build on
 * BUNDLE(), which returns the test override while one is set and otherwise resolves the folder on
 * the first call and keeps it. One mutex guards both stored paths, and callers get copies, so a
 * later override cannot change a path already handed out.
 */
#include "content/appdirs.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "server/runtime/log.h"

#ifndef PLOVERLY_SOURCE_DIR
#define PLOVERLY_SOURCE_DIR "."
#endif

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::optional<fs::path> g_bundle;
std::optional<fs::path> g_override;

bool has_static(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_directory(dir / "web" / "static", ec);
}

fs::path resolve_bundle() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && has_static(exe.parent_path())) return exe.parent_path();
  if (const char* env = std::getenv("PLOVERLY_SOURCE_DIR"); env && *env && has_static(env))
    return fs::path(env);
  // The last resort is returned without looking for "web/static", so a caller may get a folder
  // that lacks it.
  return fs::path(PLOVERLY_SOURCE_DIR);
}

}  // namespace

fs::path BUNDLE() {
  std::lock_guard lock(g_mutex);
  if (g_override) return *g_override;
  // Stored apart from the override, so lifting the override brings this folder back without
  // resolving it again.
  if (!g_bundle) g_bundle = resolve_bundle();
  return *g_bundle;
}

fs::path APPDIR() { return BUNDLE(); }
fs::path WEB() { return BUNDLE() / "web"; }
fs::path PACKS() { return APPDIR() / "packs"; }
fs::path DEFAULTS_DIR() { return BUNDLE() / "content_defaults"; }

bool ensure_packs_folder() {
  std::error_code ec;
  const fs::path dir = PACKS();
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directory(dir, ec);
  if (ec) {
    server_log()->warn("Shipped packs folder {} could not be created: {}", dir.string(), ec.message());
    return false;
  }
  return true;
}

void set_bundle_for_tests(const fs::path& folder) {
  std::lock_guard lock(g_mutex);
  if (folder.empty())
    g_override.reset();
  else
    g_override = folder;
}

}  // namespace ploverly::content
