#pragma once
// Every setting of the HTTP/WebSocket server in one place. The defaults are
// the standalone server's; tests and the control panel copy and adjust them.
#include <cstddef>
#include <string>
#include <vector>

#include "server/core/addresses.h"

namespace ploverly::net {

/// The most players in one room, unless the person running the server says
/// otherwise (the control panel, or the server's --max-players), and the
/// highest they may set.
inline constexpr std::size_t DEFAULT_MAX_PLAYERS = 150;
inline constexpr std::size_t HIGHEST_MAX_PLAYERS = 100000;

/// What the server allows a phone or a web page that it does not trust: every
/// limit that keeps one hostile client from cutting off the big screen,
/// taking a room, exhausting the server or guessing its secrets. A normal
/// party (dozens of phones, some behind one address, a host that reloads)
/// never comes near any of them.
struct SecurityLimits {
  // -- Before a socket has joined or opened a room --
  /// Largest message such a socket may send, bytes.
  std::size_t unbound_message_max = 64 * 1024;
  /// A socket that says nothing at all for this long is closed, seconds.
  double first_message_secs = 20.0;

  /// Largest message a phone may send once it has joined, bytes (the host
  /// page's is `max_message`). A phone's biggest is a victory clip of
  /// 400,000 characters; a drawing is at most 260,000, a photo avatar
  /// 24,000. A longer one is refused in words and the socket stays open.
  std::size_t phone_message_max = 512 * 1024;

  // -- What one socket may make the server send --
  /// Replies a socket asks for (logos, photos) are skipped while this many
  /// bytes still wait to go out to it.
  std::size_t reply_backlog = 512 * 1024;
  /// All sockets' waiting bytes together; past it the socket with the most
  /// waiting (never a room's host) is closed.
  std::size_t total_queue_budget = 256u << 20;

  // -- Phone traffic the server relays to the host --
  /// Largest `rtc_signal` payload relayed, bytes of its JSON text.
  std::size_t relay_max_bytes = 16 * 1024;
  /// Relayed messages per phone socket: a burst, then a steady rate per second.
  double relay_burst = 40;
  double relay_per_sec = 10;
  /// While the host has this many bytes waiting, phone-triggered relays to it
  /// (signals, reactions) are dropped.
  std::size_t host_relay_backlog = 256 * 1024;
  /// While the host has this many bytes waiting, lobby updates wait.
  std::size_t host_lobby_backlog = 1u << 20;

  // -- Connections --
  /// Open connections (HTTP and WebSocket) from one client address.
  std::size_t connections_per_address = 128;

  // -- Guessing --
  /// Wrong host PINs: free tries per client address (never per room, so a
  /// stranger cannot lock the real host out), then
  /// a delay that starts here and doubles with each further miss, up to the cap.
  int pin_free_tries_address = 5;
  double pin_delay = 2.0;
  double pin_delay_max = 300.0;
  /// Joins and rejoins with a room code that does not exist: free tries per
  /// socket and per client address, then a doubling delay up to the cap.
  int code_free_tries_socket = 5;
  int code_free_tries_address = 20;
  double code_delay = 1.0;
  double code_delay_max = 60.0;
  /// Misses older than this are forgotten, seconds.
  double forget_after = 600.0;

  // -- Rooms and players --
  /// New rooms per client address: a burst, then one every `room_refill_secs`.
  double rooms_burst = 10;
  double room_refill_secs = 20.0;
  /// Most players in one room.
  std::size_t max_players = DEFAULT_MAX_PLAYERS;
  /// Shortest gap between two pack rescans of one room, seconds.
  double rescan_gap = 5.0;
};

struct NetSettings {
  /// Bind address and port (0 picks a free port).
  std::string host = "0.0.0.0";
  unsigned short port = 8000;

  /// Largest WebSocket message accepted from a screen, bytes.
  std::size_t max_message = 16777216;
  /// Transport-level WebSocket pings: interval, and how long a socket may stay
  /// silent (nothing received, pongs included) before it is dropped.
  double ping_interval = 20.0;
  double ping_timeout = 75.0;
  /// Outgoing bytes a socket may have waiting; a screen that falls further
  /// behind is closed. Larger than the biggest relayed message (a music clip).
  std::size_t ws_queue_limit = 32u << 20;

  /// HTTP request limits: a slow or hostile client cannot hold the server.
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 64 * 1024;
  double request_timeout = 30.0;
  /// Time allowed for the WebSocket opening handshake and closing handshake.
  double ws_handshake_timeout = 30.0;

  /// TLS (the control panel's HTTPS option): PEM certificate and key files.
  /// Both given: every connection speaks HTTPS and WSS; otherwise plain.
  std::string cert_file;
  std::string key_file;

  /// Whether start() runs the application's start-up hooks (the heartbeat).
  bool run_startup_hooks = true;

  /// The public what-is-my-address services, asked in turn; each answers a
  /// JSON object with an "ip" field.
  std::vector<std::string> wan_services = {"https://api.ipify.org?format=json", "https://api.myip.com"};
  /// Time limit of each of those requests, seconds.
  double wan_timeout = 6.0;
  /// The public address used to find the default route (nothing is sent to it).
  std::string route_probe = DEFAULT_ROUTE_PROBE;

  /// Limits on what untrusted clients may do.
  SecurityLimits limits;
};

}  // namespace ploverly::net
