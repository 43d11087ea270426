#pragma once
// What the routes see of an HTTP exchange, free of the network library: the
// request's method, path and query, and the answer as a status, a content
// type and either a body or a file to send.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly::net {

struct HttpRequest {
  std::string method;  ///< "GET", "POST", ...
  std::string target;  ///< as received: path and query
  std::string path;    ///< the target before "?", still percent-encoded
  std::vector<std::pair<std::string, std::string>> query;  ///< decoded, in order
  std::string body;
  std::string peer;  ///< address:port of the client, for log lines
  /// The request came from the machine the server runs on.
  bool from_this_machine = false;
  /// The request carries no sign of coming from another web page: its
  /// Sec-Fetch-Site, Origin or Referer name this server (what a browser sends
  /// for our own pages, or for an address typed in on this machine).
  bool same_origin = false;

  /// The first query value named `name`, or none.
  std::optional<std::string> param(std::string_view name) const;
  /// Splits `target` into `path` and `query` (a malformed escape in the query
  /// leaves that pair out).
  static HttpRequest from_target(std::string method, std::string target);
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  /// When set, the file's contents are the body (sent from disk).
  std::optional<std::filesystem::path> file;
  std::vector<std::pair<std::string, std::string>> headers;

  /// Sets a header, replacing any value already there (names compared
  /// without regard to case).
  void set_header(std::string_view name, std::string value);
  /// The header's value, or none.
  std::optional<std::string> header(std::string_view name) const;

  static HttpResponse json(const Json& body, int status = 200);
  static HttpResponse text(int status, std::string body);
  static HttpResponse not_found();
  static HttpResponse send_file(std::filesystem::path path, std::string content_type);
};

/// Decodes a query component: "+" is a space and %XX escapes are decoded;
/// none when an escape is malformed.
std::optional<std::string> decode_query_component(std::string_view text);

}  // namespace ploverly::net
