#pragma once
// Work handed to the window's thread by other threads (an import, a browser
// opener finishing): posted from anywhere, run only when the window's own
// timer drains the queue, so nothing but the window's thread touches Tk.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ploverly::panel {

class UiQueue {
 public:
  /// Any thread: queues `fn` to run on the window's thread.
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(fn));
  }
  /// The window's thread: runs everything posted so far, oldest first.
  void drain() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(work_);
    }
    for (auto& fn : now) fn();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
};

}  // namespace ploverly::panel
