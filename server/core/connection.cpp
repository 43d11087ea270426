/*
 * Turns frames pushed in by a connection's implementation into an inbox that a coroutine can
 * await. deliver() queues a frame and wakes the reader, and receive() hands frames out in arrival
 * order. After mark_closed() the frames already queued are still handed out before receive()
 * returns none.
 */
#include "server/core/connection.h"

#include "server/runtime/log.h"

namespace ploverly {

runtime::awaitable<std::optional<std::string>> Connection::receive(double timeout, bool* timed_out) {
  if (timed_out) *timed_out = false;
  // A fixed end time, so waking without a message does not restart the timeout.
  const double deadline = timeout >= 0 ? runtime::mono() + timeout : -1.0;
  for (;;) {
    if (!inbox_.empty()) {
      std::string text = std::move(inbox_.front());
      inbox_.pop_front();
      inbox_bytes_ -= text.size();
      if (inbox_.empty() && !inbox_closed_) arrived_.clear();
      co_return text;
    }
    if (inbox_closed_) co_return std::nullopt;
    double left = -1.0;
    if (deadline >= 0) {
      left = deadline - runtime::mono();
      if (left <= 0) {
        if (timed_out) *timed_out = true;
        co_return std::nullopt;
      }
    }
    // Nothing suspends between the inbox check and this clear, so on one loop no arrival is lost.
    arrived_.clear();
    co_await arrived_.wait(left);
  }
}

void Connection::deliver(std::string text) {
  if (inbox_closed_) return;
  if (inbox_.size() >= INBOX_MAX_MESSAGES || inbox_bytes_ + text.size() > INBOX_MAX_BYTES) {
    server_log()->warn("websocket {}: more than {} messages or {} bytes waiting to be handled, closing", peer(),
                       INBOX_MAX_MESSAGES, INBOX_MAX_BYTES);
    close();
    mark_closed();
    return;
  }
  inbox_bytes_ += text.size();
  inbox_.push_back(std::move(text));
  arrived_.set();
}

void Connection::mark_closed() {
  inbox_closed_ = true;
  arrived_.set();
}

std::shared_ptr<const std::string> frame(const Json& msg) {
  return std::make_shared<const std::string>(
      msg.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

}  // namespace ploverly
