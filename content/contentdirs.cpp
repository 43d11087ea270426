/*
 * Decides where the content folder is, remembers the answer and creates the folders inside it. The
 * choice reads environment variables only through the lookup it is given, so the Windows rules can
 * be tried on another system. CONTENT_DIR() makes the choice once, under a mutex, and the
 * sub-folder getters and ensure_folders() build on it. A changed HOME is thus noticed only after a
 * reset.
 */
#include "content/contentdirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "content/text_util.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

constexpr const char* FOLDER_NAME = "Ploverly";

fs::path home_folder(const EnvLookup& env, bool is_windows) {
  if (is_windows) {
    if (auto p = env("USERPROFILE"); p && !p->empty()) return fs::path(*p);
    auto drive = env("HOMEDRIVE");
    auto rest = env("HOMEPATH");
    // Both parts are needed, as the path is simply joined: "C:" and "\Users\me" give
    // "C:\Users\me".
    if (drive && rest) return fs::path(*drive + *rest);
  }
  if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h);
  // HOME can be missing or empty, for instance under a service manager, so the account's own entry
  // is asked next.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return fs::current_path();
}

std::mutex g_mutex;
std::optional<fs::path> g_content_dir;

}  // namespace

fs::path user_content_dir(const EnvLookup& env, bool is_windows) {
  if (!is_windows) return home_folder(env, false) / FOLDER_NAME;

  std::error_code ec;
  if (auto pub = env("PUBLIC"); pub && !pub->empty() && fs::is_directory(*pub, ec))
    return fs::path(*pub) / FOLDER_NAME;

  // The root of the system drive is writable for every user and is never a
  // folder that a synchronisation service redirects.
  std::string drive = env("SystemDrive").value_or("C:");
  if (drive.empty()) drive = "C:";
  // On Windows, "C:" alone means the current folder of that drive; with the separator, "C:\" means
  // its root.
  if (drive.back() != '/' && drive.back() != '\\') drive += static_cast<char>(fs::path::preferred_separator);
  const fs::path root_dir = fs::path(drive) / FOLDER_NAME;
  // Creating the folder at once is the test whether this place can be used; one that exists
  // already passes too.
  fs::create_directories(root_dir, ec);
  if (!ec && fs::is_directory(root_dir, ec)) return root_dir;
  return home_folder(env, true) / FOLDER_NAME;
}

fs::path user_content_dir() {
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    return std::nullopt;
  };
#ifdef _WIN32
  return user_content_dir(env, true);
#else
  return user_content_dir(env, false);
#endif
}

const fs::path& CONTENT_DIR() {
  std::lock_guard lock(g_mutex);
  if (!g_content_dir) g_content_dir = user_content_dir();
  return *g_content_dir;
}

void reset_content_dir_for_tests() {
  std::lock_guard lock(g_mutex);
  // References handed out by CONTENT_DIR() end here, so no caller may still hold one.
  g_content_dir.reset();
}

fs::path CONTENT_PACKS() { return CONTENT_DIR() / "packs"; }
fs::path CONTENT_MUSIC() { return CONTENT_DIR() / "music"; }
fs::path CONTENT_MOMENTS() { return CONTENT_DIR() / "moments"; }
fs::path CONTENT_ANIM() { return CONTENT_DIR() / "animations"; }

bool is_audio_name(std::string_view name) {
  for (auto ext : _AUDIO_EXT)
    if (ends_with_nocase(name, ext)) return true;
  return false;
}

fs::path ensure_folders() {
  const fs::path& root = CONTENT_DIR();
  fs::create_directories(root);
  fs::create_directories(CONTENT_PACKS());
  fs::create_directories(CONTENT_MUSIC());
  // Only the folder names matter here; the keys are for the listings.
  for (const auto& [folder, key] : MOMENT_FOLDERS) fs::create_directories(CONTENT_MOMENTS() / folder);
  for (const auto& [folder, key] : ANIM_FOLDERS) fs::create_directories(CONTENT_ANIM() / folder);
  return root;
}

}  // namespace ploverly::content
