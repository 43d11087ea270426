#pragma once
// A media pack import on a worker thread of its own, so the window keeps
// drawing and can offer Cancel. The worker never touches the window: its
// progress and its result are posted to the window's queue, and the window's
// timer shows them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "content/mediapack.h"
#include "panel/ui_queue.h"

namespace ploverly::panel {

/// How a media pack is installed (the media pack module, or a test's wrapper
/// around it); runs on the worker thread.
using InstallMediaPack = std::function<std::pair<int, std::string>(
    const std::filesystem::path& file, const content::mediapack::Progress& progress, const std::atomic<bool>* cancel)>;

class ImportJob {
 public:
  struct Result {
    int installed = 0;
    std::string message;
    bool cancelled = false;
  };

  /// Starts installing `file` at once. `on_progress` (members done, members
  /// in all) and `on_done` are run on the window's thread, through `queue`.
  ImportJob(std::filesystem::path file, InstallMediaPack install, std::shared_ptr<UiQueue> queue,
            std::function<void(std::size_t, std::size_t)> on_progress, std::function<void(const Result&)> on_done);
  /// Does not wait: a worker still copying stops at its next chance.
  ~ImportJob();
  ImportJob(const ImportJob&) = delete;
  ImportJob& operator=(const ImportJob&) = delete;

  /// Asks the worker to stop; what was copied stays.
  void cancel();
  bool cancelled() const;
  /// Whether the worker has finished (its result may still be on its way).
  bool finished() const;
  /// Waits up to `seconds` for the worker to finish; true when it has.
  bool wait_finished(double seconds) const;

 private:
  struct State {
    std::atomic<bool> cancel{false};
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ploverly::panel
