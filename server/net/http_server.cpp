// The listener and the HTTP/1.1 sessions: limits and time-outs on every
// request, answers from the application, and the hand-over of WebSocket
// upgrades to their endpoints.
#include "server/net/http_server.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <unordered_map>

#include "server/core/guards.h"
#include "server/net/origin.h"
#include "server/net/ws_session.h"
#include "server/runtime/log.h"

namespace ploverly::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using detail::Closable;
using detail::ConnectionRegistry;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::chrono::steady_clock::duration secs(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Connections open per client address; a slot is held for as long as a
// connection (HTTP, then WebSocket) is open.
class AddressCounts {
 public:
  std::size_t count(const std::string& address) const {
    auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
  }
  std::shared_ptr<void> hold(const std::shared_ptr<AddressCounts>& self, const std::string& address) {
    ++counts_[address];
    return std::shared_ptr<void>(nullptr, [weak = std::weak_ptr<AddressCounts>(self), address](void*) {
      if (auto counts = weak.lock()) counts->release(address);
    });
  }

 private:
  void release(const std::string& address) {
    auto it = counts_.find(address);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }
  std::unordered_map<std::string, std::size_t> counts_;
};

// One connection, over plain TCP or over TLS (the HTTPS option).
template <class Stream>
struct BasicHttpSession final : Closable {
  template <class... Args>
  explicit BasicHttpSession(Args&&... args) : stream(std::forward<Args>(args)...) {
    beast::error_code ec;
    auto remote = socket().remote_endpoint(ec);
    if (!ec) {
      peer = remote.address().to_string() + ":" + std::to_string(remote.port());
      address = peer_address(peer);
    }
  }
  void shutdown() override {
    beast::error_code ec;
    socket().shutdown(tcp::socket::shutdown_both, ec);
    socket().close(ec);
  }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream); }
  tcp::socket& socket() { return tcp().socket(); }
  Stream stream;
  beast::flat_buffer buffer;
  std::string peer;
  std::string address;
  std::shared_ptr<void> slot;  // this connection's place in its address's count
};
using HttpSession = BasicHttpSession<beast::tcp_stream>;
using TlsSession = BasicHttpSession<beast::ssl_stream<beast::tcp_stream>>;

// Whether the request's own headers say it was made by one of this server's
// pages (or typed in on this machine), not by another site's page.
bool looks_same_origin(const http::request<http::string_body>& req, unsigned short port) {
  auto site = req.find("sec-fetch-site");
  if (site != req.end()) return site->value() == "same-origin" || site->value() == "none";
  auto origin = req.find(http::field::origin);
  if (origin != req.end()) return is_own_origin(origin->value(), port);
  auto referer = req.find(http::field::referer);
  if (referer == req.end()) return false;
  // The origin of the referring page: scheme, "//", authority.
  std::string_view r = referer->value();
  auto scheme_end = r.find("://");
  if (scheme_end == std::string_view::npos) return false;
  auto path = r.find('/', scheme_end + 3);
  return is_own_origin(r.substr(0, path), port);
}

const char* const NOT_THIS_SERVER = "This server only answers to its own address.";
const char* const NOT_OUR_PAGE = "Only this game's own pages may connect here.";

// The status a failed read is answered with; 0 when the client is simply
// gone (or too slow) and the connection just closes.
int status_for_read_error(const beast::error_code& ec) {
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  if (&ec.category() == &http::make_error_code(http::error::bad_target).category()) return 400;
  return 0;
}

const char* reason_text(int status) {
  switch (status) {
    case 400:
      return "Bad request";
    case 413:
      return "Request body too large";
    case 431:
      return "Request header too large";
    case 503:
      return "Too many connections from your device";
    default:
      return "Error";
  }
}

template <class Body>
void fill(http::response<Body>& res, const HttpResponse& r, bool keep_alive) {
  res.result(static_cast<http::status>(r.status));
  res.set(http::field::server, "Ploverly");
  if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
  for (auto& [name, value] : r.headers) res.set(name, value);
  res.keep_alive(keep_alive);
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(const App& a, NetSettings s) : app(a), settings(std::move(s)) {}

  const App& app;
  NetSettings settings;
  std::optional<tcp::acceptor> acceptor;
  std::shared_ptr<ConnectionRegistry> registry = std::make_shared<ConnectionRegistry>();
  std::shared_ptr<AddressCounts> per_address = std::make_shared<AddressCounts>();
  unsigned short port = 0;
  // Set when the settings name a certificate and key: every connection is TLS.
  std::optional<asio::ssl::context> tls;
  // Kept open so that, out of descriptors, the server can still accept a
  // connection and close it rather than leave every client hanging.
  int reserve_fd = -1;

  void open_reserve() {
    if (reserve_fd < 0) reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // Out of descriptors: let go of the reserve, take the waiting connection
  // off the queue, close it, and take the reserve back.
  void accept_and_close() {
    if (reserve_fd >= 0) ::close(reserve_fd);
    reserve_fd = -1;
    int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) ::close(fd);
    open_reserve();
  }

  // Writes one answer; false when the connection should end.
  template <class Session>
  asio::awaitable<bool> write(Session& s, HttpResponse r, unsigned version, bool keep_alive) {
    std::uint64_t size = r.body.size();
    if (r.file) {
      http::response<http::file_body> res;
      beast::error_code ec;
      res.body().open(r.file->c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        res.version(version);
        fill(res, r, keep_alive);
        res.prepare_payload();
        size = res.body().size();
        // Big files to slow phones get time in proportion to their size.
        s.tcp().expires_after(secs(settings.request_timeout + static_cast<double>(size) / (256 * 1024)));
        auto [wec, n] = co_await http::async_write(s.stream, res, use_tuple);
        co_return !wec;
      }
      // The file went away between routing and sending.
      r = app.finish(HttpResponse::not_found());
    }
    http::response<http::string_body> res;
    res.version(version);
    fill(res, r, keep_alive);
    res.body() = std::move(r.body);
    // "No content" answers carry no length at all.
    if (r.status == 204 || r.status == 304) {
      res.body().clear();
      res.erase(http::field::content_length);
    } else {
      res.prepare_payload();
    }
    s.tcp().expires_after(secs(settings.request_timeout + static_cast<double>(size) / (256 * 1024)));
    auto [wec, n] = co_await http::async_write(s.stream, res, use_tuple);
    co_return !wec;
  }

  template <class Session>
  static asio::awaitable<void> serve(std::shared_ptr<Impl> self, std::shared_ptr<Session> s) {
    if constexpr (std::is_same_v<Session, TlsSession>) {
      s->tcp().expires_after(secs(self->settings.request_timeout));
      auto [hec] = co_await s->stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
      if (hec) {
        server_log()->debug("{}: TLS handshake failed: {}", s->peer, hec.message());
        s->shutdown();
        self->registry->remove(s.get());
        co_return;
      }
    }
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(self->settings.header_limit));
      parser.body_limit(self->settings.body_limit);
      s->tcp().expires_after(secs(self->settings.request_timeout));
      auto [ec, n] = co_await http::async_read(s->stream, s->buffer, parser, use_tuple);
      if (ec) {
        if (int status = status_for_read_error(ec)) {
          server_log()->info("{}: refused a malformed request ({})", s->peer, ec.message());
          co_await self->write(*s, self->app.finish(HttpResponse::text(status, reason_text(status))), 11, false);
        }
        break;
      }
      auto& req = parser.get();
      std::string target(req.target());
      std::string path = target.substr(0, target.find('?'));

      // A name that is not ours (another site's name rebound to this
      // address) gets nothing: the page behind it is not one of ours.
      auto host_header = req.find(http::field::host);
      if (host_header != req.end() && !is_own_host_header(host_header->value())) {
        server_log()->info("{}: refused a request for host {}", s->peer, std::string(host_header->value()).substr(0, 80));
        co_await self->write(*s, self->app.finish(HttpResponse::text(421, NOT_THIS_SERVER)), req.version(), false);
        break;
      }

      if (beast::websocket::is_upgrade(req)) {
        const SocketEndpoint* endpoint = self->app.websocket_endpoint(path);
        if (!endpoint) {
          co_await self->write(*s, self->app.finish(HttpResponse::not_found()), req.version(), false);
          break;
        }
        // Browsers always say which page opens a socket; only our own pages
        // may. Programs that are not browsers send no Origin at all.
        auto origin = req.find(http::field::origin);
        if (origin != req.end() && !is_own_origin(origin->value(), self->port)) {
          server_log()->info("{}: refused a WebSocket opened by the page {}", s->peer,
                             std::string(origin->value()).substr(0, 80));
          co_await self->write(*s, self->app.finish(HttpResponse::text(403, NOT_OUR_PAGE)), req.version(), false);
          break;
        }
        // The WebSocket keeps its own time-outs from here on.
        s->tcp().expires_never();
        self->registry->remove(s.get());
        detail::start_websocket(std::move(s->stream), parser.release(), *endpoint, self->settings, self->registry,
                                std::move(s->slot));
        co_return;
      }

      HttpRequest hr = HttpRequest::from_target(std::string(req.method_string()), target);
      hr.body = std::move(req.body());
      hr.peer = s->peer;
      hr.from_this_machine = is_local_address(s->address);
      hr.same_origin = looks_same_origin(req, self->port);
      // A form or script on another site's page must not change anything here.
      if (req.method() != http::verb::get && req.method() != http::verb::head) {
        auto origin = req.find(http::field::origin);
        if (origin != req.end() && !is_own_origin(origin->value(), self->port)) {
          co_await self->write(*s, self->app.finish(HttpResponse::text(403, NOT_OUR_PAGE)), req.version(), false);
          break;
        }
      }
      bool keep_alive = req.keep_alive();
      unsigned version = req.version();
      HttpResponse answer = co_await self->app.handle(hr);
      server_log()->info("{} {} {} -> {}", s->peer, hr.method, hr.path, answer.status);
      if (!co_await self->write(*s, std::move(answer), version, keep_alive) || !keep_alive) break;
    }
    beast::error_code ec;
    s->socket().shutdown(tcp::socket::shutdown_send, ec);
    s->tcp().close();
    self->registry->remove(s.get());
  }

  // Starts serving a new connection, unless its address already holds too many.
  template <class Session>
  static void admit(const std::shared_ptr<Impl>& self, const asio::any_io_executor& ex,
                    std::shared_ptr<Session> session) {
    if (!session->address.empty()) {
      // A party needs a few connections per phone; hundreds from one
      // device are an attack on the server's descriptors.
      if (self->per_address->count(session->address) >= self->settings.limits.connections_per_address) {
        server_log()->info("{}: too many connections from that address, refused", session->peer);
        session->shutdown();
        return;
      }
      session->slot = self->per_address->hold(self->per_address, session->address);
    }
    self->registry->add(session);
    asio::co_spawn(ex, serve(self, session), asio::detached);
  }

  static asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
    auto ex = co_await asio::this_coro::executor;
    while (self->acceptor && self->acceptor->is_open()) {
      auto [ec, socket] = co_await self->acceptor->async_accept(use_tuple);
      if (ec) {
        if (ec == asio::error::operation_aborted || !self->acceptor || !self->acceptor->is_open()) break;
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
          server_log()->warn("out of file descriptors: turning a connection away");
          self->accept_and_close();
          continue;
        }
        // Anything else: give the system a moment.
        server_log()->warn("accept failed: {}", ec.message());
        asio::steady_timer pause(ex, std::chrono::milliseconds(100));
        co_await pause.async_wait(use_tuple);
        continue;
      }
      beast::error_code oec;
      socket.set_option(tcp::no_delay(true), oec);
      if (self->tls)
        admit(self, ex, std::make_shared<TlsSession>(std::move(socket), *self->tls));
      else
        admit(self, ex, std::make_shared<HttpSession>(std::move(socket)));
    }
  }
};

void raise_open_file_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  const auto before = lim.rlim_cur;
  lim.rlim_cur = lim.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &lim) == 0)
    server_log()->info("open-file limit raised from {} to {}", before, lim.rlim_cur);
}

HttpServer::HttpServer(const App& app, NetSettings settings)
    : impl_(std::make_shared<Impl>(app, std::move(settings))) {}

HttpServer::~HttpServer() { stop(); }

unsigned short HttpServer::start() {
  runtime::Loop* loop = runtime::current_loop();
  if (!loop) throw std::logic_error("HttpServer::start needs a running loop");
  // The game reads its limits from here: a server started again with other
  // settings (the control panel's players limit) plays by the new ones.
  set_security_limits(impl_->settings.limits);
  auto& ctx = loop->context();
  if (!impl_->settings.cert_file.empty() && !impl_->settings.key_file.empty()) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
    impl_->tls->use_certificate_chain_file(impl_->settings.cert_file);
    impl_->tls->use_private_key_file(impl_->settings.key_file, asio::ssl::context::pem);
  }
  tcp::endpoint where(asio::ip::make_address(impl_->settings.host), impl_->settings.port);
  tcp::acceptor acceptor(ctx);
  acceptor.open(where.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(where);
  acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = acceptor.local_endpoint().port();
  impl_->acceptor.emplace(std::move(acceptor));
  raise_open_file_limit();
  impl_->open_reserve();
  asio::co_spawn(ctx, Impl::accept_loop(impl_), asio::detached);
  server_log()->info("listening on {}://{}:{}", impl_->tls ? "https" : "http", impl_->settings.host, impl_->port);
  if (impl_->settings.run_startup_hooks) impl_->app.run_startup_hooks();
  return impl_->port;
}

void HttpServer::stop() {
  if (!impl_) return;
  if (impl_->acceptor) {
    beast::error_code ec;
    impl_->acceptor->close(ec);
  }
  if (impl_->reserve_fd >= 0) ::close(impl_->reserve_fd);
  impl_->reserve_fd = -1;
  impl_->registry->shutdown_all();
}

unsigned short HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::open_connections() const { return impl_->registry->size(); }

}  // namespace ploverly::net
