#pragma once
// Blocking work (a name lookup, an HTTP request) done on a worker thread
// while the loop carries on, its result handed back on the loop.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/runtime/loop.h"
#include "server/runtime/sleep.h"

namespace ploverly::runtime {

/// Runs `work` on a new worker thread and resumes on the calling loop with
/// its result; `fallback` when `work` throws. `work` must touch nothing the
/// loop owns.
template <class T>
awaitable<T> run_off_loop(std::function<T()> work, T fallback = T{}) {
  // The worker only ever touches this shared box, never the loop: a server
  // stopped (and its loop gone) while the work runs leaves the worker writing
  // into a box nobody reads, instead of posting into a dead loop.
  struct Box {
    std::mutex mutex;
    std::optional<T> result;
  };
  auto box = std::make_shared<Box>();
  std::thread([work = std::move(work), box, fallback]() mutable {
    std::optional<T> result;
    try {
      result.emplace(work ? work() : fallback);
    } catch (...) {
      result.emplace(std::move(fallback));
    }
    std::lock_guard lock(box->mutex);
    box->result = std::move(result);
  }).detach();
  // The loop looks in on it now and then (on the real clock: the work's own
  // time-outs are real ones).
  asio::steady_timer look(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard lock(box->mutex);
      if (box->result) co_return std::move(*box->result);
    }
    look.expires_after(std::chrono::milliseconds(20));
    co_await look.async_wait(asio::as_tuple(asio::use_awaitable));
    co_await throw_if_cancelled();
  }
}

}  // namespace ploverly::runtime
