/*
 * Drives a server over loopback in three ways: complete HTTP requests, raw bytes on plain sockets,
 * and a WebSocket served by a background thread. The plain clients do all their work on the
 * calling thread and bound their waits with poll. WsClient connects and shakes hands on the
 * caller's thread, then gives the stream to its loop thread; sends and reads are posted there, and
 * arriving messages go into a queue guarded by a mutex. Callers take messages from that queue
 * under a condition variable, so no test code touches the stream while the loop runs.
 */
#include "tests/net/net_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace ploverly::testkit {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A hung server fails the test instead of hanging it.
void set_receive_timeout(int fd, double secs) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(secs);
  // The fraction left after whole seconds becomes microseconds: 2.5 gives tv_sec 2 and tv_usec
  // 500000.
  tv.tv_usec = static_cast<suseconds_t>((secs - static_cast<double>(tv.tv_sec)) * 1e6);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The caller owns the returned descriptor and must close it; on a failed connect it is closed here
// before the throw.
int connect_fd(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  return fd;
}

}  // namespace

HttpReply http_get(unsigned short port, const std::string& target,
                   const std::map<std::string, std::string>& headers) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  set_receive_timeout(socket.native_handle(), 10);
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, "127.0.0.1");
  // Applied after the default Host, because set replaces a field of the same name.
  for (auto& [name, value] : headers) req.set(name, value);
  req.keep_alive(false);
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raises Beast's default limit for response bodies to 64 MiB, so large pages do not fail the
  // read.
  parser.body_limit(64u << 20);
  http::read(socket, buffer, parser);
  auto& res = parser.get();
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  for (auto& field : res) {
    std::string name(field.name_string());
    // Header names are case-insensitive on the wire, so they are stored in lower case for exact
    // lookups. When a name is repeated, the last value wins.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    reply.headers[name] = std::string(field.value());
  }
  reply.body = res.body();
  beast::error_code ec;
  // The error_code overload keeps a connection the server has already closed from throwing after a
  // complete reply.
  socket.shutdown(tcp::socket::shutdown_both, ec);
  return reply;
}

std::string raw_exchange(unsigned short port, const std::string& bytes, double timeout, bool* closed) {
  int fd = connect_fd(port);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  bool ended = false;
  // One deadline covers the whole exchange, so a server that trickles bytes cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative value a failure such as a reset; both count as
    // ended. Leaving the loop through the deadline or poll keeps `ended` false.
    if (n <= 0) {
      ended = true;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (closed) *closed = ended;
  return out;
}

IdleClient::IdleClient(unsigned short port, const std::string& bytes) : fd_(connect_fd(port)) {
  if (!bytes.empty()) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

IdleClient::~IdleClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Polls once, then takes at most 256 bytes. Pending data therefore gives false and is consumed, so
// a later call can see the close that follows it.
bool IdleClient::closed_by_server(double timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) return false;
  char buf[256];
  // An orderly close, or a reset (the server closed with our bytes unread).
  const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// State shared by two threads. The mutex guards `inbox`, `ended` and `code`; `ws` and `buffer`
// belong to the loop thread once it starts, and `reading` is touched only by the caller's side.
struct WsClient::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> inbox;
  bool ended = false;
  int code = 0;
  bool reading = false;

  // Keeps one read outstanding by starting the next from the handler of the last. An error ends
  // the chain, and this is the only place that sets `ended`, so a paused client does not notice a
  // close until it starts reading.
  void read_next() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      std::lock_guard lock(mutex);
      if (ec) {
        ended = true;
        code = static_cast<int>(ws.reason().code);
        changed.notify_all();
        return;
      }
      inbox.push_back(beast::buffers_to_string(buffer.data()));
      // Without this the next message would be appended to the one just queued.
      buffer.consume(buffer.size());
      changed.notify_all();
      // Starting a read never runs its handler inside the call, so the mutex held here is not
      // locked twice.
      read_next();
    });
  }

  // Posts the write to the loop thread and blocks the caller on a future, giving false on an error
  // or after 30 seconds. With `fin` false the frame leaves the message open.
  bool write(const std::string& data, bool text, bool fin = true) {
    std::promise<bool> done;
    auto result = done.get_future();
    asio::post(ioc, [&] {
      ws.text(text);
      ws.async_write_some(fin, asio::buffer(data), [&](beast::error_code ec, std::size_t) { done.set_value(!ec); });
    });
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return false;
    return result.get();
  }
};

WsClient::WsClient(unsigned short port, const std::string& path, bool start, const std::string& origin)
    : impl_(std::make_unique<Impl>()) {
  auto& lowest = beast::get_lowest_layer(impl_->ws);
  lowest.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  set_receive_timeout(lowest.socket().native_handle(), 10);
  impl_->ws.read_message_max(64u << 20);
  // The decorator edits the upgrade request, so it has to be installed before the handshake.
  if (!origin.empty())
    impl_->ws.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
  impl_->ws.handshake("127.0.0.1", path);
  // The guard keeps the thread's loop alive while nothing is pending.
  impl_->thread = std::thread([impl = impl_.get()] {
    auto guard = asio::make_work_guard(impl->ioc);
    impl->ioc.run();
  });
  if (start) start_reading();
}

WsClient::~WsClient() {
  asio::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    beast::get_lowest_layer(impl->ws).socket().close(ec);
  });
  // Makes run return in spite of the work guard; otherwise the join would wait forever. The join
  // must finish before `impl_` is destroyed, since the thread uses it through a raw pointer.
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void WsClient::start_reading() {
  // A stream allows only one read at a time, so a second call must not start another chain.
  if (impl_->reading) return;
  impl_->reading = true;
  asio::post(impl_->ioc, [impl = impl_.get()] { impl->read_next(); });
}

bool WsClient::send_text(const std::string& text) { return impl_->write(text, true); }
bool WsClient::send_binary(const std::string& data) { return impl_->write(data, false); }
bool WsClient::send_unfinished(const std::string& text) { return impl_->write(text, true, false); }

bool WsClient::closed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ended;
}

std::optional<std::string> WsClient::read(double timeout) {
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait_for(lock, std::chrono::duration<double>(timeout),
                          [&] { return !impl_->inbox.empty() || impl_->ended; });
  // The queue is checked rather than `ended`, so messages that arrived before the close are still
  // handed out after it.
  if (impl_->inbox.empty()) return std::nullopt;
  std::string m = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  return m;
}

std::optional<std::string> WsClient::read_type(const std::string& type, double timeout) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    // The time left is worked out anew for each message: with 5 seconds, a non-matching message
    // after 2 leaves 3. Messages passed over are dropped, not put back in the queue.
    double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    auto m = read(left);
    if (!m) return std::nullopt;
    auto j = nlohmann::json::parse(*m, nullptr, false);
    if (j.is_object() && j.value("type", "") == type) return m;
  }
}

bool WsClient::wait_closed(double timeout) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return impl_->ended; });
}

int WsClient::close_code() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->code;
}

}  // namespace ploverly::testkit
