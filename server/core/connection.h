#pragma once
// The narrow view game code has of a screen's WebSocket: send a text, close,
// and read the next message. Nothing of the network library shows through;
// production wraps a WebSocket session, tests use FakeConnection.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "server/runtime/event.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

/// Most messages, and most bytes, a connection holds unread; a peer that
/// sends faster than its messages are handled is closed rather than let the
/// server's memory grow.
inline constexpr std::size_t INBOX_MAX_MESSAGES = 512;
inline constexpr std::size_t INBOX_MAX_BYTES = 48u << 20;

/// One message from the peer, as the connection hands it over.
struct Inbound {
  std::string text;
  /// The message was longer than this socket may send: the transport kept
  /// none of it (`text` is empty), so that it can be refused in words.
  bool too_long = false;
};

class Connection {
 public:
  virtual ~Connection() = default;

  /// Queue one text frame. Returns false when the connection is closed or
  /// refused the message (e.g. its outgoing queue is full, which also closes
  /// it). Never throws.
  virtual bool send(std::shared_ptr<const std::string> text) = 0;
  /// Close the connection (idempotent). Pending receive() calls return none.
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  /// A short description of the peer for log lines (address:port).
  virtual std::string peer() const { return {}; }
  /// The peer is a page on the machine the server runs on (loopback or one of
  /// this machine's own addresses).
  virtual bool from_this_machine() const { return false; }
  /// Bytes queued for this peer and not yet written.
  virtual std::size_t backlog() const { return 0; }
  /// The socket has joined a room or opened one: the small-message limit of
  /// a stranger's socket no longer applies. A room's host is also never the
  /// socket closed to keep the server's memory within its budget.
  virtual void admit(bool /*as_host*/) {}

  /// Next text frame from the peer, or none once the connection has closed
  /// or `timeout` seconds (negative: no limit) passed. `timed_out` tells the
  /// two apart when given.
  runtime::awaitable<std::optional<std::string>> receive(double timeout = -1.0,
                                                          bool* timed_out = nullptr);
  /// As receive(), but a message refused for its length arrives as a notice
  /// (Inbound::too_long) instead of being passed over.
  runtime::awaitable<std::optional<Inbound>> receive_message(double timeout = -1.0, bool* timed_out = nullptr);

 protected:
  /// Implementations hand every arriving frame to deliver() and call
  /// mark_closed() once when the peer has gone. A frame past the inbox's
  /// limits is dropped and the connection closed.
  void deliver(std::string text);
  /// A message that was too long to keep: receive_message() tells of it.
  void deliver_too_long();
  void mark_closed();
  bool inbox_closed() const { return inbox_closed_; }

 private:
  void queue(Inbound in);

  std::deque<Inbound> inbox_;
  std::size_t inbox_bytes_ = 0;
  bool inbox_closed_ = false;
  runtime::Event arrived_;
};

using Socket = std::shared_ptr<Connection>;

/// Serialise a message once, for sending to one or many sockets. Text that
/// is not valid UTF-8 is replaced rather than failing the send.
std::shared_ptr<const std::string> frame(const Json& msg);

}  // namespace ploverly
