/*
 * Runs one media pack install on a detached worker and reports back through the window's queue.
 * cancel() only raises an atomic flag, which is handed to the install call. That flag and the
 * finished flag live in a shared State that the worker also holds, so the job object may go away
 * while the worker still runs.
 */
#include "panel/import_job.h"

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace ploverly::panel {

ImportJob::ImportJob(std::filesystem::path file, InstallMediaPack install, std::shared_ptr<UiQueue> queue,
                     std::function<void(std::size_t, std::size_t)> on_progress,
                     std::function<void(const Result&)> on_done) {
  std::thread([state = state_, file = std::move(file), install = std::move(install), queue = std::move(queue),
               on_progress = std::move(on_progress), on_done = std::move(on_done)] {
    Result result;
    // The latest count only, and at most one redraw waiting for the window:
    // a pack of many small files must not flood its queue.
    struct Latest {
      std::atomic<std::size_t> done{0}, total{0};
      std::atomic<bool> waiting{false};
    };
    auto latest = std::make_shared<Latest>();
    auto progress = [&](std::size_t done, std::size_t total) {
      latest->done = done;
      latest->total = total;
      if (latest->waiting.exchange(true)) return;
      queue->post([on_progress, latest] {
        // Cleared before the counts are read: a count stored too late for this redraw then posts
        // another one. In the opposite order, the last count could be stored in between and never
        // shown.
        latest->waiting = false;
        on_progress(latest->done, latest->total);
      });
    };
    try {
      auto [n, message] = install(file, progress, &state->cancel);
      result.installed = n;
      result.message = std::move(message);
    } catch (const std::exception& e) {
      result.message = std::string("The import stopped: ") + e.what();
    } catch (...) {
      result.message = "The import stopped.";
    }
    // Tells that cancelling was asked for, even if the install had already completed by then.
    result.cancelled = state->cancel.load();
    // Posted before the finished flag is set, so whoever sees finished() return true knows the
    // result is already queued.
    queue->post([on_done, result] { on_done(result); });
    {
      std::lock_guard lock(state->mutex);
      state->finished = true;
    }
    state->changed.notify_all();
  }).detach();
}

ImportJob::~ImportJob() = default;

void ImportJob::cancel() { state_->cancel = true; }

bool ImportJob::cancelled() const { return state_->cancel.load(); }

bool ImportJob::finished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

bool ImportJob::wait_finished(double seconds) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state_->finished; });
}

}  // namespace ploverly::panel
