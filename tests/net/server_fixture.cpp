/*
 * Runs the application, its HTTP server and a simulated clock on one background thread, which the
 * test steers from outside. The constructor blocks on a promise until that thread reports its port
 * or a start-up failure. After that, calls are queued under a mutex, run by the thread's loop
 * between turns of the simulation, and waited for by the caller. The destructor raises a flag that
 * ends the loop, then joins the thread.
 */
#include "tests/net/server_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "content/contentdirs.h"
#include "server/net/application.h"
#include "server/net/http_server.h"
#include "server/runtime/sim.h"

namespace ploverly::testkit {

net::NetSettings test_net_settings() {
  net::NetSettings s;
  s.host = "127.0.0.1";
  s.port = 0;
  // Never reach out to the internet from a test.
  s.wan_services = {};
  return s;
}

const std::filesystem::path& test_home() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ploverly-net-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here `pattern` holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    setenv("HOME", pattern.c_str(), 1);
    // Never ask the publisher's update feed: a test that wants one serves it.
    setenv("PLOVERLY_UPDATE_URL", "", 1);
    content::reset_content_dir_for_tests();
    return std::filesystem::path(pattern);
  }();
  return home;
}

ServerFixture::ServerFixture(net::NetSettings settings, std::function<void(net::App&)> extra) {
  test_home();
  std::promise<unsigned short> ready;
  auto port = ready.get_future();
  thread_ = std::thread([this, settings, extra, ready = std::move(ready)]() mutable {
    run(std::move(settings), std::move(extra), std::move(ready));
  });
  port_ = port.get();  // rethrows a start-up failure
}

ServerFixture::~ServerFixture() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ServerFixture::run(net::NetSettings settings, std::function<void(net::App&)> extra,
                        std::promise<unsigned short> ready) {
  runtime::SimLoop sim;
  std::unique_ptr<net::App> app;
  std::unique_ptr<net::HttpServer> server;
  try {
    app = net::create_app(settings);
    if (extra) extra(*app);
    server = std::make_unique<net::HttpServer>(*app, settings);
    ready.set_value(server->start());
  } catch (...) {
    ready.set_exception(std::current_exception());
    return;
  }
  // The constructor may already have returned by now. These pointers are therefore read only
  // inside queued work, which cannot run before the loop below.
  server_ = server.get();
  sim_ = &sim;
  while (!stop_) {
    sim.settle();
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      // Takes the whole queue at once, so work runs without the lock and callers can queue more
      // meanwhile.
      batch.swap(work_);
    }
    for (auto& w : batch) w();
    if (batch.empty()) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  server->stop();
  sim.settle();
  server.reset();
  sim.settle();
}

void ServerFixture::on_loop(std::function<void()> work) {
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(mutex_);
    // Capturing locals by reference holds up because `finished.get()` keeps this frame alive until
    // the work is done. Calling on_loop from the server's own thread would wait forever.
    work_.push_back([&] {
      try {
        work();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
  }
  finished.get();
}

void ServerFixture::advance(double secs) {
  on_loop([&] { sim_->advance(secs); });
}

std::size_t ServerFixture::open_connections() {
  std::size_t n = 0;
  on_loop([&] { n = server_->open_connections(); });
  return n;
}

}  // namespace ploverly::testkit
