#pragma once
// Between the two network translation units: the registry of open
// connections (so the server can close them all) and the hand-over of an
// upgraded HTTP connection to its WebSocket session. Only server/net/ sees this.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::net::detail {

/// Anything the server must be able to cut off when it stops.
class Closable {
 public:
  virtual ~Closable() = default;
  /// Close the underlying socket at once (pending operations end with an error).
  virtual void shutdown() = 0;
  /// Bytes waiting to be written to the peer.
  virtual std::size_t queued_bytes() const { return 0; }
  /// Never chosen when the server sheds sockets to stay within its memory
  /// budget (a room's host).
  virtual bool keep_when_shedding() const { return false; }
};

/// Open connections, by address; loop thread only.
class ConnectionRegistry {
 public:
  void add(const std::shared_ptr<Closable>& c) { open_[c.get()] = c; }
  void remove(const Closable* c) { open_.erase(c); }
  std::size_t size() const { return open_.size(); }
  /// Cuts off every registered connection.
  void shutdown_all();

  /// The waiting bytes of every connection together.
  void count_queued(std::size_t added, std::size_t removed) { queued_ = queued_ + added - std::min(queued_, removed); }
  std::size_t queued() const { return queued_; }
  /// While the total passes `budget`, closes the connection with the most
  /// waiting that may be shed. Returns how many it closed.
  int shed(std::size_t budget);

 private:
  std::unordered_map<const Closable*, std::weak_ptr<Closable>> open_;
  std::size_t queued_ = 0;
};

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

/// Takes over an upgraded connection: the WebSocket handshake, then a reader
/// and a writer for the socket and the endpoint as a task on the loop. The
/// socket is closed once the endpoint returns.
void start_websocket(PlainStream stream, UpgradeRequest req, const SocketEndpoint& endpoint,
                     const NetSettings& settings, const std::shared_ptr<ConnectionRegistry>& registry,
                     std::shared_ptr<void> slot = {});
/// The same over a TLS connection whose handshake is done (the HTTPS option).
void start_websocket(TlsStream stream, UpgradeRequest req, const SocketEndpoint& endpoint,
                     const NetSettings& settings, const std::shared_ptr<ConnectionRegistry>& registry,
                     std::shared_ptr<void> slot = {});

}  // namespace ploverly::net::detail
