#pragma once
// Opening an address in the default browser, or a folder in the file
// browser, through the system's opener ("xdg-open", "open" on macOS), and
// learning whether it worked: the opener's exit status is read on a thread of
// its own, since an opener may run for as long as the program it starts.
#include <functional>
#include <string>

namespace ploverly::panel {

/// The system's opener program.
const char* system_opener();

/// Starts `program target`. Returns an error text when it cannot be started at
/// all; otherwise `done` is called later, on another thread, with empty text
/// when the opener reported success or the reason in plain words when it did
/// not. `done` is never called while the opener is still running.
std::string run_opener(const std::string& program, const std::string& target,
                       std::function<void(const std::string& error)> done);

/// The reason for an opener's exit status (as waitpid gives it), in plain
/// words; empty for success.
std::string opener_failure(const std::string& program, int wait_status);

}  // namespace ploverly::panel
