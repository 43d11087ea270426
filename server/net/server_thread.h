#pragma once
// The server on a background thread of a desktop program: one application,
// created once, served by a fresh loop and HTTP server at every start, so a
// stop and a later start keep the same rooms. The window's thread only reads
// the thread's state and asks it to stop; it never touches the game.
#include <memory>
#include <string>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::net {

/// Whether `port` can be bound on 0.0.0.0 right now (address reuse allowed,
/// as the server binds). The probe socket is closed whatever happens.
bool port_is_free(unsigned short port);

class ServerThread {
 public:
  /// A thread, not yet running. `app` must outlive every ServerThread made
  /// from it. TLS is on when the settings give a certificate and a key.
  ServerThread(const App& app, NetSettings settings);
  /// Does not wait: a thread still running finishes on its own.
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  /// Starts the thread (once). A failure to bind or serve sets error() and
  /// logs "Server failed to start: ..." on the server log.
  void start();
  /// True once the port is bound and connections are being accepted.
  bool started() const;
  /// Why the server could not start or stopped, or empty text.
  std::string error() const;
  /// True from start() until the thread has finished.
  bool alive() const;
  /// The port bound (meaningful once started()).
  unsigned short port() const;
  /// Asks the server to close every connection (letting each run its drop
  /// steps) and then end its loop. Does not wait. Idempotent.
  void stop();
  /// Waits up to `seconds` for the thread to finish; true when it has.
  bool wait_finished(double seconds) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ploverly::net
