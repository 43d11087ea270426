#include "server/net/server_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <openssl/crypto.h>

#include "server/net/http_server.h"
#include "server/runtime/log.h"

namespace ploverly::net {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

bool port_is_free(unsigned short port) {
  asio::io_context ctx;
  tcp::acceptor probe(ctx);
  boost::system::error_code ec;
  probe.open(tcp::v4(), ec);
  if (ec) return false;
  probe.set_option(asio::socket_base::reuse_address(true), ec);
  probe.bind(tcp::endpoint(tcp::v4(), port), ec);
  bool free = !ec;
  probe.close(ec);
  return free;
}

struct ServerThread::State {
  State(const App& a, NetSettings s) : app(a), settings(std::move(s)) {}
  const App& app;
  const NetSettings settings;
  std::atomic<bool> launched{false}, started{false}, alive{false};
  std::atomic<unsigned short> port{0};
  mutable std::mutex mutex;
  mutable std::condition_variable finished;
  std::string error;                // guarded by mutex
  bool stop_asked = false;          // guarded by mutex
  runtime::Loop* loop = nullptr;    // guarded by mutex; set while the loop runs
  HttpServer* server = nullptr;     // touched only on the loop's thread

  void set_error(const std::string& what) {
    std::lock_guard lock(mutex);
    if (error.empty()) error = what;
  }
};

namespace {

// Closes the listener and every connection, then waits (up to two seconds)
// for the sessions to run their drop steps before the loop ends, so rooms are
// left as a dropped host or phone leaves them.
void wind_down(const std::shared_ptr<ServerThread::State>& st) {
  runtime::Loop* loop;
  {
    std::lock_guard lock(st->mutex);
    loop = st->loop;
  }
  if (!loop) return;
  if (st->server) st->server->stop();
  auto timer = std::make_shared<asio::steady_timer>(loop->context());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Each wait holds the check alive; the check itself holds only a weak
  // reference, so it goes once the last wait has run.
  auto check = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weak = check;
  *check = [st, loop, timer, deadline, weak] {
    if ((st->server && st->server->open_connections() > 0) && std::chrono::steady_clock::now() < deadline) {
      timer->expires_after(std::chrono::milliseconds(10));
      timer->async_wait([self = weak.lock()](const boost::system::error_code&) {
        if (self) (*self)();
      });
      return;
    }
    loop->stop();
  };
  (*check)();
}

void run_server(const std::shared_ptr<ServerThread::State>& st) {
  try {
    runtime::Loop loop;
    HttpServer server(st->app, st->settings);
    st->server = &server;
    bool stop_first;
    {
      std::lock_guard lock(st->mutex);
      st->loop = &loop;
      stop_first = st->stop_asked;
    }
    if (!stop_first) {
      asio::post(loop.context(), [&] {
        try {
          st->port = server.start();
          st->started = true;
        } catch (const boost::system::system_error& e) {
          // The system's own words ("Address already in use"), without the
          // library's source location.
          std::string why = e.code().message();
          st->set_error(why);
          server_log()->error("Server failed to start: {}", why);
          loop.stop();
        } catch (const std::exception& e) {
          st->set_error(e.what());
          server_log()->error("Server failed to start: {}", e.what());
          loop.stop();
        }
      });
      loop.run();
    }
    st->started = false;
    {
      std::lock_guard lock(st->mutex);
      st->loop = nullptr;
    }
    // Still on the loop's thread: whatever is left open closes before the loop goes.
    runtime::RunningScope scope(&loop);
    server.stop();
    st->server = nullptr;
  } catch (const std::exception& e) {
    st->set_error(e.what());
    server_log()->error("Server failed to start: {}", e.what());
  } catch (...) {
    st->set_error("unknown error");
    server_log()->error("Server failed to start: unknown error");
  }
  st->started = false;
  // OpenSSL keeps per-thread state (its random generators) that it would only
  // free as this thread exits, after the waiter below has been told we are
  // done; a program that quits right then would lose it. Free it now.
  OPENSSL_thread_stop();
  {
    std::lock_guard lock(st->mutex);
    st->alive = false;
  }
  st->finished.notify_all();
}

}  // namespace

ServerThread::ServerThread(const App& app, NetSettings settings)
    : state_(std::make_shared<State>(app, std::move(settings))) {}

ServerThread::~ServerThread() = default;

void ServerThread::start() {
  if (state_->launched.exchange(true)) return;
  state_->alive = true;
  // A daemon: it never keeps the program alive after the window closes.
  std::thread([st = state_] { run_server(st); }).detach();
}

bool ServerThread::started() const { return state_->started; }

std::string ServerThread::error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

bool ServerThread::alive() const { return state_->alive; }

unsigned short ServerThread::port() const { return state_->port; }

void ServerThread::stop() {
  std::lock_guard lock(state_->mutex);
  if (state_->stop_asked) return;
  state_->stop_asked = true;
  if (state_->loop) asio::post(state_->loop->context(), [st = state_] { wind_down(st); });
}

bool ServerThread::wait_finished(double seconds) const {
  std::unique_lock lock(state_->mutex);
  return state_->finished.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !state_->alive; });
}

}  // namespace ploverly::net
