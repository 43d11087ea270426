#pragma once
// The real server in-process for socket-level tests: created and run on a
// thread of its own in simulated time (so game timers such as the heartbeat
// run only when the test moves the clock), with real sockets on an ephemeral
// port of 127.0.0.1, and HOME in a temporary folder.
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "server/net/app.h"
#include "server/net/net_settings.h"

namespace ploverly::runtime {
class SimLoop;
}
namespace ploverly::net {
class HttpServer;
}

namespace ploverly::testkit {

/// Settings for tests: loopback, any free port.
net::NetSettings test_net_settings();

/// The temporary HOME shared by the tests of this process.
const std::filesystem::path& test_home();

class ServerFixture {
 public:
  /// `extra` may add routes or endpoints to the application before it serves.
  explicit ServerFixture(net::NetSettings settings = test_net_settings(),
                         std::function<void(net::App&)> extra = {});
  ~ServerFixture();

  unsigned short port() const { return port_; }

  /// Runs `work` on the server's thread and waits for it.
  void on_loop(std::function<void()> work);
  /// Lets `secs` of simulated time pass on the server's thread.
  void advance(double secs);
  /// Connections the server has open now.
  std::size_t open_connections();

 private:
  void run(net::NetSettings settings, std::function<void(net::App&)> extra, std::promise<unsigned short> ready);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  unsigned short port_ = 0;
  runtime::SimLoop* sim_ = nullptr;
  net::HttpServer* server_ = nullptr;
};

}  // namespace ploverly::testkit
