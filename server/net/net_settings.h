#pragma once
// Every setting of the HTTP/WebSocket server in one place. The defaults are
// the standalone server's; tests and the control panel copy and adjust them.
#include <cstddef>
#include <string>
#include <vector>

#include "server/core/addresses.h"

namespace ploverly::net {

struct NetSettings {
  /// Bind address and port (0 picks a free port).
  std::string host = "0.0.0.0";
  unsigned short port = 8000;

  /// Largest WebSocket message accepted from a screen, bytes.
  std::size_t max_message = 16777216;
  /// Transport-level WebSocket pings: interval, and how long a socket may stay
  /// silent (nothing received, pongs included) before it is dropped.
  double ping_interval = 20.0;
  double ping_timeout = 75.0;
  /// Outgoing bytes a socket may have waiting; a screen that falls further
  /// behind is closed. Larger than the biggest relayed message (a music clip).
  std::size_t ws_queue_limit = 32u << 20;

  /// HTTP request limits: a slow or hostile client cannot hold the server.
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 64 * 1024;
  double request_timeout = 30.0;
  /// Time allowed for the WebSocket opening handshake and closing handshake.
  double ws_handshake_timeout = 30.0;

  /// TLS (the control panel's HTTPS option): PEM certificate and key files.
  /// Both given: every connection speaks HTTPS and WSS; otherwise plain.
  std::string cert_file;
  std::string key_file;

  /// Whether start() runs the application's start-up hooks (the heartbeat).
  bool run_startup_hooks = true;

  /// The public what-is-my-address services, asked in turn; each answers a
  /// JSON object with an "ip" field.
  std::vector<std::string> wan_services = {"https://api.ipify.org?format=json", "https://api.myip.com"};
  /// Time limit of each of those requests, seconds.
  double wan_timeout = 6.0;
  /// The public address used to find the default route (nothing is sent to it).
  std::string route_probe = DEFAULT_ROUTE_PROBE;
};

}  // namespace ploverly::net
