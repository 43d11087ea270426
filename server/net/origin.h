#pragma once
// Who counts as this server: the names and addresses a request's Host and a
// WebSocket's Origin may carry. A page from anywhere else (another machine,
// another port of this one, a name that was rebound to us) is not ours.
#include <string>
#include <string_view>

namespace ploverly::net {

/// Whether `ip` is an address of one of this machine's interfaces (loopback
/// included). IPv4 seen through IPv6 counts as IPv4.
bool is_local_address(std::string_view ip);

/// Whether a Host header names this server: any address literal (a browser
/// that typed an address talks to that address), "localhost", this machine's
/// host name or that name under ".local". The port is not looked at.
bool is_own_host_header(std::string_view host);

/// Whether an Origin header is one of this server's own pages: http or https,
/// a host that is "localhost", this machine's name, one of its addresses or
/// its public address, on `port`.
bool is_own_origin(std::string_view origin, unsigned short port);

/// The host part of a Host header or URL authority ("[::1]:80" → "::1").
std::string host_part(std::string_view authority);

}  // namespace ploverly::net
