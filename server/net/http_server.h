#pragma once
// The network side of the server: accepts TCP connections on the running
// loop, speaks HTTP/1.1 to the application and hands WebSocket upgrades to
// their endpoints. Start and stop it on the loop's thread.
#include <memory>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::net {

/// Raises this process's soft limit on open files to its hard limit (each
/// phone holds sockets; the default of 1024 is soon reached).
void raise_open_file_limit();

class HttpServer {
 public:
  HttpServer(const App& app, NetSettings settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Binds, starts accepting and (when the settings say so) runs the
  /// application's start-up hooks. Returns the port bound. Throws
  /// std::system_error when the address cannot be bound.
  unsigned short start();
  /// Stops accepting and closes every open connection. Idempotent.
  void stop();
  unsigned short port() const;
  /// Connections (HTTP and WebSocket) open right now.
  std::size_t open_connections() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace ploverly::net
