// Opening the content folder in the file browser of the machine that runs the server.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "content/contentdirs.h"
#include "content/listings.h"
#include "server/runtime/log.h"

extern char** environ;

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

constexpr const char* ONLINE_REFUSAL = "Not available in online mode — open the folder on the host machine instead.";

std::mutex g_mutex;
FolderOpener g_opener;

}  // namespace

std::string spawn_detached(const std::string& program, const std::string& arg) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child must not keep the server's sockets (or any other descriptor) open:
  // a file browser that outlives the server would otherwise hold its port.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::string prog = program, a = arg;
  char* argv[] = {prog.data(), a.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "couldn't start " + program + ": " + std::strerror(rc);

  // Reaped in the background so no zombie is left; nobody waits for the answer.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::string spawn_folder_opener(const fs::path& folder) {
#if defined(__APPLE__)
  return spawn_detached("open", folder.string());
#else
  return spawn_detached("xdg-open", folder.string());
#endif
}

void set_folder_opener_for_tests(FolderOpener opener) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(opener);
}

OpenResult open_content_folder(bool any_room_online) {
  // A port forwarded to the internet must not let a stranger open windows on this desktop.
  if (any_room_online) return {403, Json{{"ok", false}, {"error", ONLINE_REFUSAL}}};

  std::string path;
  try {
    ensure_content_dir();
    path = CONTENT_DIR().string();
    FolderOpener opener;
    {
      std::lock_guard lock(g_mutex);
      opener = g_opener;
    }
    const std::string error = opener ? opener(CONTENT_DIR()) : spawn_folder_opener(CONTENT_DIR());
    if (!error.empty()) {
      server_log()->warn("Could not open the content folder: {}", error);
      return {200, Json{{"ok", false}, {"error", error}, {"path", path}}};
    }
    return {200, Json{{"ok", true}, {"path", path}}};
  } catch (const std::exception& e) {
    return {200, Json{{"ok", false}, {"error", std::string(e.what())}, {"path", path}}};
  }
}

}  // namespace ploverly::content
