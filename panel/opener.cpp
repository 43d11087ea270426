/*
 * Starts the opener as a child process and turns its exit status into plain words. A failed start
 * is returned at once by run_opener(); a later outcome goes through a detached thread that waits
 * for the child and passes the text from opener_failure() to the callback.
 */
#include "panel/opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ploverly::panel {

const char* system_opener() {
#if defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

std::string opener_failure(const std::string& program, int status) {
  // An exit code exists only after a normal exit, so the other endings are sorted out first.
  if (WIFSIGNALED(status)) return program + " was stopped before it finished";
  if (!WIFEXITED(status)) return program + " did not finish";
  // The exit codes xdg-open documents; other openers are read the same way.
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 1:
      return program + " did not understand the request";
    case 2:
      return "it was not found";
    case 3:
      return "no program to open it with was found";
    case 4:
      return "the program that should open it failed";
    default:
      return program + " ended with error " + std::to_string(WEXITSTATUS(status));
  }
}

std::string run_opener(const std::string& program, const std::string& target,
                       std::function<void(const std::string& error)> done) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener and whatever it starts must not keep the server's sockets:
  // a browser that outlives the server would otherwise hold its port.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string prog = program, arg = target;
  // No shell is involved: a target with spaces or quotes reaches the opener as one argument.
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc == ENOENT) return program + " is not installed";
  if (rc != 0) return "couldn't start " + program + ": " + std::strerror(rc);

  std::thread([pid, program, done = std::move(done)] {
    int status = 0;
    pid_t got;
    // A signal can interrupt the wait while the opener still runs, so it is repeated. Waiting also
    // reaps the child, which would otherwise remain as a zombie.
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got == pid && done) done(opener_failure(program, status));
  }).detach();
  // Empty here means only that the opener started.
  return {};
}

}  // namespace ploverly::panel
