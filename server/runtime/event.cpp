#include "server/runtime/event.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "server/runtime/sleep.h"

namespace ploverly::runtime {

namespace {

// Takes a wait's timer off the list however the wait ends (set, time-out,
// cancellation), so waits that never see a set() do not pile up.
struct WaiterEntry {
  std::weak_ptr<std::vector<std::weak_ptr<GameTimer>>> list;
  const GameTimer* timer;
  ~WaiterEntry() {
    auto l = list.lock();
    if (!l) return;
    std::erase_if(*l, [this](const std::weak_ptr<GameTimer>& w) {
      auto t = w.lock();
      return !t || t.get() == timer;
    });
  }
};

}  // namespace

void Event::set() {
  set_ = true;
  auto waiters = std::move(*waiters_);
  waiters_->clear();
  for (auto& w : waiters)
    if (auto t = w.lock()) t->cancel();
}

awaitable<bool> Event::wait(double timeout) {
  if (set_) co_return true;
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<GameTimer>(ex);
  const bool limited = timeout >= 0;
  if (limited)
    arm(*timer, timeout);
  else
    timer->expires_at(GameClock::time_point::max());
  const auto deadline = timer->expiry();
  WaiterEntry entry{waiters_, timer.get()};
  for (;;) {
    waiters_->push_back(timer);
    auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    // Cancellation must be looked at on every wake: a cancelled task whose
    // timer was also cancelled would otherwise loop here for ever.
    co_await throw_if_cancelled();
    if (set_) co_return true;
    if (!ec) co_return false;  // timed out
    if (limited && GameClock::now() >= deadline) co_return false;
    // Woken by a set() that a clear() undid before we ran: wait again.
    timer->expires_at(deadline);
  }
}

}  // namespace ploverly::runtime
