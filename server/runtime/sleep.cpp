/*
 * Suspends a coroutine for a time or for one turn of the loop, and reports cancellation as a
 * thrown operation_aborted. Both waits check the coroutine's cancellation state after resuming, so
 * a cancel that came too late to abort the wait itself still stops the task.
 */
#include "server/runtime/sleep.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace ploverly::runtime {

awaitable<void> throw_if_cancelled() {
  auto cs = co_await asio::this_coro::cancellation_state;
  if (cs.cancelled() != asio::cancellation_type::none)
    throw boost::system::system_error(asio::error::operation_aborted);
}

awaitable<void> sleep(double secs) {
  auto ex = co_await asio::this_coro::executor;
  GameTimer timer(ex);
  arm(timer, secs);
  auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec) throw boost::system::system_error(asio::error::operation_aborted);
  co_await throw_if_cancelled();
}

awaitable<void> yield() {
  auto ex = co_await asio::this_coro::executor;
  co_await asio::post(ex, asio::use_awaitable);
  co_await throw_if_cancelled();
}

}  // namespace ploverly::runtime
