#pragma once
// Blocking clients for the socket-level tests: plain HTTP requests, raw bytes
// and a WebSocket whose incoming messages are collected in the background.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ploverly::testkit {

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  ///< names in lower case
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

/// GET `target` exactly as given (no normalisation) from 127.0.0.1:port,
/// with `headers` added (a "Host" among them replaces the default).
HttpReply http_get(unsigned short port, const std::string& target,
                   const std::map<std::string, std::string>& headers = {});

/// Sends `bytes` as they are and returns everything received until the
/// server closes or `timeout` seconds pass; `closed` tells which.
std::string raw_exchange(unsigned short port, const std::string& bytes, double timeout, bool* closed = nullptr);

/// A TCP connection that sends `bytes` and then just stays open, saying
/// nothing more (a half-open or stalled client).
class IdleClient {
 public:
  IdleClient(unsigned short port, const std::string& bytes);
  ~IdleClient();
  /// True once the server has closed the connection (waits up to `timeout`).
  bool closed_by_server(double timeout);

 private:
  int fd_ = -1;
};

/// A WebSocket client on its own thread. Messages are queued as they arrive
/// unless reading is paused.
class WsClient {
 public:
  /// Connects and completes the handshake (throws on failure); `origin`, when
  /// not empty, is sent as the Origin header, as a browser does.
  WsClient(unsigned short port, const std::string& path, bool start_reading = true, const std::string& origin = {});
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  /// Sends one frame; false when the write failed.
  bool send_text(const std::string& text);
  bool send_binary(const std::string& data);
  /// Sends the first part of a text message and leaves it unfinished.
  bool send_unfinished(const std::string& text);
  /// Whether the connection has ended (without waiting).
  bool closed() const;
  /// Starts reading (when constructed paused).
  void start_reading();
  /// The next message, or none after `timeout` seconds or once closed.
  std::optional<std::string> read(double timeout);
  /// Reads until a JSON message with this "type" arrives; its text, or none.
  std::optional<std::string> read_type(const std::string& type, double timeout);
  /// Waits until the connection has ended (up to `timeout`); whether it has.
  bool wait_closed(double timeout);
  /// The close code the server sent (0 when none was received).
  int close_code() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ploverly::testkit
