#include "server/net/server_runner.h"

#include <chrono>
#include <csignal>
#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/runtime/log.h"

namespace ploverly::net {
namespace asio = boost::asio;

runtime::awaitable<void> stop_server(HttpServer& server, double limit) {
  server.stop();
  // The sockets' endpoints need turns of the loop to notice the close and run
  // their drop steps; a loop stopped straight away would leave every room
  // holding a dead host socket and no grace timer.
  asio::steady_timer look(co_await asio::this_coro::executor);
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
  while (server.open_connections() > 0) {
    if (std::chrono::steady_clock::now() >= until) {
      server_log()->warn("{} connection(s) still open {:.0f}s after the stop; stopping anyway",
                         server.open_connections(), limit);
      break;
    }
    look.expires_after(std::chrono::milliseconds(10));
    co_await look.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

int serve_until_signalled(const App& app, NetSettings settings, std::function<void(unsigned short)> on_ready,
                          std::function<void(runtime::Loop&)> run_loop) {
  runtime::Loop loop;
  HttpServer server(app, std::move(settings));
  int status = 0;
  asio::signal_set signals(loop.context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    server_log()->info("signal {} received, stopping", sig);
    asio::co_spawn(loop.context(), stop_server(server), [&](std::exception_ptr) { loop.stop(); });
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
  if (run_loop)
    run_loop(loop);
  else
    loop.run();
  // Still on the loop's thread: close what is open before the loop goes.
  {
    runtime::RunningScope scope(&loop);
    server.stop();
  }
  return status;
}

}  // namespace ploverly::net
