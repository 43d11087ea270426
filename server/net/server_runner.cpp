#include "server/net/server_runner.h"

#include <csignal>
#include <exception>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "server/net/http_server.h"
#include "server/runtime/log.h"

namespace ploverly::net {
namespace asio = boost::asio;

int serve_until_signalled(const App& app, NetSettings settings, std::function<void(unsigned short)> on_ready) {
  runtime::Loop loop;
  HttpServer server(app, std::move(settings));
  int status = 0;
  asio::signal_set signals(loop.context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    server_log()->info("signal {} received, stopping", sig);
    server.stop();
    loop.stop();
  });
  asio::post(loop.context(), [&] {
    try {
      unsigned short port = server.start();
      if (on_ready) on_ready(port);
    } catch (const std::exception& e) {
      server_log()->error("the server could not start: {}", e.what());
      status = 1;
      signals.cancel();
      loop.stop();
    }
  });
  loop.run();
  // Still on the loop's thread: close what is open before the loop goes.
  {
    runtime::RunningScope scope(&loop);
    server.stop();
  }
  return status;
}

}  // namespace ploverly::net
