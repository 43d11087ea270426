// The WebSocket side of a screen's connection: one reader and one writer
// coroutine over a Beast stream, a write queue bounded in bytes, transport
// pings and the silence watchdog. Game code sees only ploverly::Connection.
#include "server/net/ws_session.h"

#include <chrono>
#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "server/core/connection.h"
#include "server/net/origin.h"
#include "server/runtime/log.h"
#include "server/runtime/task.h"

namespace ploverly::net::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The transport runs on the real clock (as Beast's own time-outs do); game
// timers are the only ones that follow the game clock.
double real_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::duration secs(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Over plain TCP, or over TLS when the HTTPS option is on.
template <class Stream>
class WsConnection final : public Connection,
                           public Closable,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  // The network side. Released as soon as the reader and the writer have both
  // finished, so a closed connection that game state still holds (a player's
  // socket) keeps nothing of a loop that may since have gone.
  struct Transport {
    explicit Transport(Stream stream)
        : ws(std::move(stream)), wake(ws.get_executor()), watchdog(ws.get_executor()) {}
    websocket::stream<Stream> ws;
    asio::steady_timer wake;
    asio::steady_timer watchdog;
    std::shared_ptr<void> slot;  // the connection's place in its address's count
  };
  // Held by each coroutine that uses the transport (as a parameter, so it is
  // let go even if the coroutine never gets to run).
  struct Active {
    std::shared_ptr<WsConnection> conn;
    explicit Active(std::shared_ptr<WsConnection> c) : conn(std::move(c)) { ++conn->active_; }
    Active(Active&& other) noexcept = default;
    Active(const Active&) = delete;
    ~Active() {
      if (!conn || --conn->active_ != 0) return;
      conn->t_.reset();
      if (auto reg = conn->registry_.lock()) reg->remove(conn.get());
    }
  };

  WsConnection(Stream stream, const NetSettings& settings, std::weak_ptr<ConnectionRegistry> registry)
      : t_(std::make_unique<Transport>(std::move(stream))),
        max_message_(settings.max_message),
        queue_limit_(settings.ws_queue_limit),
        ping_interval_(settings.ping_interval),
        ping_timeout_(settings.ping_timeout),
        handshake_timeout_(settings.ws_handshake_timeout),
        unbound_max_(std::min(settings.limits.unbound_message_max, settings.max_message)),
        phone_max_(std::min(settings.limits.phone_message_max, settings.max_message)),
        first_message_secs_(settings.limits.first_message_secs),
        total_budget_(settings.limits.total_queue_budget),
        registry_(std::move(registry)) {
    beast::error_code ec;
    auto remote = beast::get_lowest_layer(t_->ws).socket().remote_endpoint(ec);
    if (!ec) {
      peer_ = remote.address().to_string() + ":" + std::to_string(remote.port());
      local_ = is_local_address(remote.address().to_string());
    }
  }

  ~WsConnection() override {
    if (auto reg = registry_.lock()) {
      reg->count_queued(0, queued_bytes_);
      reg->remove(this);
    }
  }

  bool send(std::shared_ptr<const std::string> text) override {
    try {
      if (!text || !open_ || closing_) return false;
      if (queued_bytes_ + text->size() > queue_limit_) {
        // A screen that cannot keep up is cut off rather than let the
        // server's memory grow without end.
        server_log()->warn("websocket {}: more than {} bytes waiting to be sent, closing", peer_, queue_limit_);
        shutdown();
        return false;
      }
      queued_bytes_ += text->size();
      const std::size_t size = text->size();
      queue_.push_back(std::move(text));
      if (auto reg = registry_.lock()) {
        reg->count_queued(size, 0);
        // Many sockets each just under their own limit could still take the
        // server's memory: past the budget the worst offender goes.
        if (reg->queued() > total_budget_ && reg->shed(total_budget_) > 0 && dead_) return false;
      }
      if (t_) t_->wake.cancel();
      return true;
    } catch (...) {
      return false;
    }
  }

  void close() override {
    if (closing_ || !open_) {
      mark_closed();
      return;
    }
    closing_ = true;
    mark_closed();
    if (t_) t_->wake.cancel();
  }

  bool is_open() const override { return open_ && !closing_; }
  std::string peer() const override { return peer_; }
  bool from_this_machine() const override { return local_; }
  std::size_t backlog() const override { return queued_bytes_; }
  std::size_t queued_bytes() const override { return queued_bytes_; }
  bool keep_when_shedding() const override { return host_; }

  void hold_slot(std::shared_ptr<void> slot) {
    if (t_) t_->slot = std::move(slot);
  }

  void admit(bool as_host) override {
    admitted_ = true;
    host_ = host_ || as_host;
    if (t_) t_->ws.read_message_max(max_message_);
  }

  void shutdown() override {
    if (dead_) return;
    dead_ = true;
    open_ = false;
    closing_ = true;
    queue_.clear();
    if (auto reg = registry_.lock()) reg->count_queued(0, queued_bytes_);
    queued_bytes_ = 0;
    mark_closed();
    if (!t_) return;
    beast::error_code ec;
    t_->wake.cancel();
    t_->watchdog.cancel();
    beast::get_lowest_layer(t_->ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(t_->ws).socket().close(ec);
  }

  static asio::awaitable<void> run(Active active, UpgradeRequest req, SocketEndpoint endpoint) {
    auto self = active.conn;
    auto& ws = self->t_->ws;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = secs(self->handshake_timeout_);
    // Liveness is ours: pings every ping_interval, dropped after
    // ping_timeout of silence (Beast's idle timer ties the two together).
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "Ploverly"); }));
    // A socket that has not joined or opened a room may only say small things.
    ws.read_message_max(self->unbound_max_);
    // Every message leaves as one whole frame: cutting it into 4 KB frames
    // costs a system call each and gains a phone nothing.
    ws.auto_fragment(false);
    WsConnection* raw = self.get();
    ws.control_callback([raw](websocket::frame_type, beast::string_view) { raw->last_rx_ = real_now(); });

    auto [ec] = co_await ws.async_accept(req, use_tuple);
    if (ec) {
      server_log()->debug("websocket {}: handshake failed: {}", self->peer_, ec.message());
      co_return;
    }
    self->open_ = true;
    self->last_rx_ = self->opened_at_ = real_now();
    self->arm_watchdog();
    auto ex = ws.get_executor();
    asio::co_spawn(ex, read_loop(Active(self)), asio::detached);
    asio::co_spawn(ex, write_loop(Active(self)), asio::detached);
    std::string name = "socket " + std::string(req.target());
    // The endpoint holds the connection open in the server's list too, so a
    // stopping server can wait until every socket's drop steps have run.
    auto task = runtime::spawn(run_endpoint(Active(self), std::move(endpoint)), name);
    if (!task) self->close();
  }

 private:
  // Closes the socket once the endpoint is done with it, however it ended.
  struct CloseOnExit {
    std::shared_ptr<WsConnection> conn;
    ~CloseOnExit() { conn->close(); }
  };

  static asio::awaitable<void> run_endpoint(Active active, SocketEndpoint endpoint) {
    CloseOnExit closer{active.conn};
    co_await endpoint(active.conn);
  }

  static asio::awaitable<void> read_loop(Active active) {
    auto self = active.conn;
    auto& t = *self->t_;
    for (;;) {
      beast::flat_buffer buffer;
      // A joined phone may send less than the host. Past its limit the rest
      // of the message is read and thrown away, so that it costs no memory
      // and can be refused in words; past the socket's own limit (the
      // host's) the transport closes it.
      const std::size_t keep = self->admitted_ && !self->host_ ? self->phone_max_ : self->max_message_;
      std::size_t got = 0;
      bool too_long = false;
      // Read frame by frame, so that a message left unfinished is seen by
      // the watchdog rather than holding its memory for ever.
      beast::error_code ec;
      do {
        auto [rec, n] = co_await t.ws.async_read_some(buffer, 64 * 1024, use_tuple);
        ec = rec;
        if (ec) break;
        if (self->message_started_ < 0) self->message_started_ = real_now();
        got += n;
        if (got > keep) {
          too_long = true;
          buffer.clear();
        }
      } while (!t.ws.is_message_done());
      self->message_started_ = -1;
      if (ec) {
        if (ec == websocket::error::message_too_big)
          server_log()->info("websocket {}: closed, message over {} bytes", self->peer_,
                             self->admitted_ ? self->max_message_ : self->unbound_max_);
        break;
      }
      self->said_something_ = true;
      self->last_rx_ = real_now();
      if (!t.ws.got_text()) {
        // Every message is one JSON text frame; anything else ends the
        // conversation cleanly (the reader goes on until the peer's reply).
        self->close_reason_ = websocket::close_reason(websocket::close_code::unknown_data);
        self->close();
        continue;
      }
      if (too_long)
        self->deliver_too_long();
      else
        self->deliver(beast::buffers_to_string(buffer.data()));
    }
    self->open_ = false;
    self->mark_closed();
    t.wake.cancel();
    t.watchdog.cancel();
  }

  static asio::awaitable<void> write_loop(Active active) {
    auto self = active.conn;
    auto& t = *self->t_;
    double next_ping = real_now() + self->ping_interval_;
    while (self->open_) {
      // A ping goes out when due even behind a backlog: a peer that is
      // reading answers it once it has read what went before, so a long
      // queue to a screen that keeps up never looks like silence.
      if (!self->closing_ && real_now() >= next_ping) {
        auto [ec] = co_await t.ws.async_ping({}, use_tuple);
        if (ec) break;
        next_ping = real_now() + self->ping_interval_;
        continue;
      }
      if (!self->queue_.empty()) {
        auto msg = self->queue_.front();
        t.ws.text(true);
        self->write_started_ = real_now();
        auto [ec, n] = co_await t.ws.async_write(asio::buffer(*msg), use_tuple);
        self->write_started_ = -1;
        if (!self->queue_.empty() && self->queue_.front() == msg) {
          self->queue_.pop_front();
          self->queued_bytes_ -= msg->size();
          if (auto reg = self->registry_.lock()) reg->count_queued(0, msg->size());
        }
        if (ec) break;
        continue;
      }
      if (self->closing_) {
        co_await t.ws.async_close(self->close_reason_, use_tuple);
        co_return;  // the reader sees the peer's reply and finishes
      }
      t.wake.expires_after(secs(next_ping - real_now()));
      co_await t.wake.async_wait(use_tuple);
    }
    // A failed write means the link is gone: make sure the reader ends too.
    if (self->open_) self->shutdown();
  }

  void arm_watchdog() {
    if (!t_) return;
    double every = std::max(0.05, std::min({5.0, ping_timeout_ / 4, first_message_secs_ / 4}));
    t_->watchdog.expires_after(secs(every));
    t_->watchdog.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      if (ec) return;
      auto self = weak.lock();
      if (!self || self->dead_ || !self->open_) return;
      double now = real_now();
      bool silent = now - self->last_rx_ > self->ping_timeout_;
      bool stuck = self->write_started_ >= 0 && now - self->write_started_ > self->ping_timeout_;
      // Pongs keep a link alive, but not a message that never ends.
      bool unfinished = self->message_started_ >= 0 && now - self->message_started_ > self->ping_timeout_;
      if (silent || stuck || unfinished) {
        server_log()->info("websocket {}: {} for {:.0f}s, dropping", self->peer_,
                           silent ? "silent" : stuck ? "not reading" : "message unfinished", self->ping_timeout_);
        self->shutdown();
        return;
      }
      if (!self->said_something_ && !self->admitted_ && now - self->opened_at_ > self->first_message_secs_) {
        server_log()->info("websocket {}: no first message within {:.0f}s, closing", self->peer_,
                           self->first_message_secs_);
        self->shutdown();
        return;
      }
      self->arm_watchdog();
    });
  }

  std::unique_ptr<Transport> t_;
  int active_ = 0;
  std::size_t max_message_;
  std::size_t queue_limit_;
  double ping_interval_;
  double ping_timeout_;
  double handshake_timeout_;
  std::size_t unbound_max_;
  std::size_t phone_max_;
  double first_message_secs_;
  std::size_t total_budget_;
  std::weak_ptr<ConnectionRegistry> registry_;

  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  bool open_ = false;     // handshake done and the peer still there
  bool closing_ = false;  // close asked: flush, then the closing handshake
  bool dead_ = false;     // socket cut
  websocket::close_reason close_reason_{websocket::close_code::normal};
  double last_rx_ = 0;
  double opened_at_ = 0;
  double write_started_ = -1;
  double message_started_ = -1;  // first frame of a message still unfinished
  bool said_something_ = false;
  bool admitted_ = false;  // joined or opened a room
  bool host_ = false;
  std::string peer_;
  bool local_ = false;
};

}  // namespace

void ConnectionRegistry::shutdown_all() {
  std::vector<std::shared_ptr<Closable>> live;
  for (auto& [key, weak] : open_)
    if (auto c = weak.lock()) live.push_back(std::move(c));
  for (auto& c : live) c->shutdown();
}

int ConnectionRegistry::shed(std::size_t budget) {
  int closed = 0;
  while (queued_ > budget) {
    std::shared_ptr<Closable> worst;
    for (auto& [key, weak] : open_) {
      auto c = weak.lock();
      if (!c || c->keep_when_shedding() || c->queued_bytes() == 0) continue;
      if (!worst || c->queued_bytes() > worst->queued_bytes()) worst = std::move(c);
    }
    if (!worst) break;
    server_log()->warn("outgoing data over its budget of {} bytes: closing the socket with {} bytes waiting",
                       budget, worst->queued_bytes());
    worst->shutdown();
    ++closed;
  }
  return closed;
}

template <class Stream>
void start_websocket_over(Stream stream, UpgradeRequest req, const SocketEndpoint& endpoint,
                          const NetSettings& settings, const std::shared_ptr<ConnectionRegistry>& registry,
                          std::shared_ptr<void> slot) {
  using Conn = WsConnection<Stream>;
  auto ex = stream.get_executor();
  auto conn = std::make_shared<Conn>(std::move(stream), settings, registry);
  conn->hold_slot(std::move(slot));
  registry->add(conn);
  asio::co_spawn(ex, Conn::run(typename Conn::Active(conn), std::move(req), endpoint), asio::detached);
}

void start_websocket(PlainStream stream, UpgradeRequest req, const SocketEndpoint& endpoint,
                     const NetSettings& settings, const std::shared_ptr<ConnectionRegistry>& registry,
                     std::shared_ptr<void> slot) {
  start_websocket_over(std::move(stream), std::move(req), endpoint, settings, registry, std::move(slot));
}

void start_websocket(TlsStream stream, UpgradeRequest req, const SocketEndpoint& endpoint,
                     const NetSettings& settings, const std::shared_ptr<ConnectionRegistry>& registry,
                     std::shared_ptr<void> slot) {
  start_websocket_over(std::move(stream), std::move(req), endpoint, settings, registry, std::move(slot));
}

}  // namespace ploverly::net::detail
