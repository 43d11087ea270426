#pragma once
// The server's one event loop. Everything the server knows is touched only
// on the thread running it; tasks, sleeps and events all live here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace ploverly::runtime {

namespace asio = boost::asio;
template <typename T = void>
using awaitable = asio::awaitable<T>;

/// One event loop. Each Loop object has its own id, so a task left over from
/// a loop that has stopped can never pass for a task of the loop now running.
class Loop {
 public:
  Loop();
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  asio::io_context& context() { return ctx_; }
  std::uint64_t id() const { return id_; }

  /// Run until stopped (production); marks this loop as the running one.
  void run();
  /// Run ready handlers without blocking; returns how many ran.
  std::size_t poll();
  /// Ask run() to return (safe from any thread).
  void stop();
  bool stopped() const { return ctx_.stopped(); }

 private:
  asio::io_context ctx_;
  std::uint64_t id_;
};

/// The loop running on this thread right now, or nullptr.
Loop* current_loop();

/// Marks `loop` as running on this thread for the scope's lifetime.
class RunningScope {
 public:
  explicit RunningScope(Loop* loop);
  ~RunningScope();

 private:
  Loop* prev_;
};

/// Where task failures (anything but cancellation) are reported. The server
/// points this at its log; by default it writes to stderr.
void set_task_error_reporter(std::function<void(const std::string& what)> reporter);
void report_task_error(const std::string& what);

}  // namespace ploverly::runtime
