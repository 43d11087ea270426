/*
 * Wraps an Asio io_context and tracks, per thread, which loop is running. run and poll set that
 * pointer through a RunningScope, which puts the previous one back on exit, so nested scopes
 * unwind correctly.
 */
#include "server/runtime/loop.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace ploverly::runtime {
namespace {
std::atomic<std::uint64_t> g_next_id{1};
thread_local Loop* t_current = nullptr;

std::mutex g_reporter_mutex;
std::function<void(const std::string&)> g_reporter;
}  // namespace

Loop::Loop() : ctx_(1), id_(g_next_id.fetch_add(1)) {}
Loop::~Loop() {
  if (t_current == this) t_current = nullptr;
}

void Loop::run() {
  RunningScope scope(this);
  // Without the guard, run would return as soon as no work was pending.
  auto guard = asio::make_work_guard(ctx_);
  ctx_.run();
}

std::size_t Loop::poll() {
  RunningScope scope(this);
  // A stopped context runs no handlers until it is restarted.
  if (ctx_.stopped()) ctx_.restart();
  return ctx_.poll();
}

void Loop::stop() { ctx_.stop(); }

Loop* current_loop() { return t_current; }

RunningScope::RunningScope(Loop* loop) : prev_(t_current) { t_current = loop; }
RunningScope::~RunningScope() { t_current = prev_; }

void set_task_error_reporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(g_reporter_mutex);
  g_reporter = std::move(reporter);
}

void report_task_error(const std::string& what) {
  std::function<void(const std::string&)> r;
  {
    std::lock_guard lock(g_reporter_mutex);
    // Copied so the call happens outside the lock; a reporter may then replace itself without
    // deadlocking.
    r = g_reporter;
  }
  try {
    if (r) {
      r(what);
      return;
    }
    std::fprintf(stderr, "task failed: %s\n", what.c_str());
  } catch (...) {
  }
}

}  // namespace ploverly::runtime
