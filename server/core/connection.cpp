#include "server/core/connection.h"

#include "server/runtime/log.h"

#include <algorithm>

namespace ploverly {

runtime::awaitable<std::optional<std::string>> Connection::receive(double timeout, bool* timed_out) {
  const double deadline = timeout >= 0 ? runtime::mono() + timeout : -1.0;
  for (;;) {
    auto in = co_await receive_message(deadline >= 0 ? std::max(0.0, deadline - runtime::mono()) : -1.0, timed_out);
    if (!in) co_return std::nullopt;
    if (!in->too_long) co_return std::move(in->text);
  }
}

runtime::awaitable<std::optional<Inbound>> Connection::receive_message(double timeout, bool* timed_out) {
  if (timed_out) *timed_out = false;
  const double deadline = timeout >= 0 ? runtime::mono() + timeout : -1.0;
  for (;;) {
    if (!inbox_.empty()) {
      Inbound in = std::move(inbox_.front());
      inbox_.pop_front();
      inbox_bytes_ -= in.text.size();
      if (inbox_.empty() && !inbox_closed_) arrived_.clear();
      co_return in;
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
    arrived_.clear();
    co_await arrived_.wait(left);
  }
}

void Connection::deliver(std::string text) { queue(Inbound{std::move(text), false}); }

void Connection::deliver_too_long() { queue(Inbound{{}, true}); }

void Connection::queue(Inbound in) {
  if (inbox_closed_) return;
  if (inbox_.size() >= INBOX_MAX_MESSAGES || inbox_bytes_ + in.text.size() > INBOX_MAX_BYTES) {
    server_log()->warn("websocket {}: more than {} messages or {} bytes waiting to be handled, closing", peer(),
                       INBOX_MAX_MESSAGES, INBOX_MAX_BYTES);
    close();
    mark_closed();
    return;
  }
  inbox_bytes_ += in.text.size();
  inbox_.push_back(std::move(in));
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
