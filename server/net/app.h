#pragma once
// The HTTP application: the route table, the WebSocket endpoints, the steps
// applied to every response and the start-up hooks. It knows nothing of the
// network library; HttpServer feeds it requests and sockets.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/connection.h"
#include "server/net/http_types.h"
#include "server/runtime/loop.h"

namespace ploverly::net {

using RouteHandler = std::function<runtime::awaitable<HttpResponse>(const HttpRequest&)>;
/// The whole life of one accepted WebSocket; returns when it is finished with.
using SocketEndpoint = std::function<runtime::awaitable<void>(Socket)>;
/// Applied to every response after it is produced (headers, for instance).
using ResponseStep = std::function<void(HttpResponse&)>;

class App {
 public:
  /// A route for one exact path.
  void route(std::string method, std::string path, RouteHandler handler);
  /// A route for every path starting with `prefix` (e.g. "/static/").
  void prefix_route(std::string method, std::string prefix, RouteHandler handler);
  /// A WebSocket endpoint on an exact path.
  void websocket(std::string path, SocketEndpoint endpoint);
  void on_response(ResponseStep step);
  void on_startup(std::function<void()> hook);

  /// Answers a request: the matching route (exact paths before prefixes), 405
  /// when only the method differs, else 404; a route that throws answers 500.
  /// Every response step is applied. Never throws.
  runtime::awaitable<HttpResponse> handle(const HttpRequest& req) const;
  /// Applies the response steps to a response made elsewhere (errors).
  HttpResponse finish(HttpResponse response) const;
  /// The endpoint for a WebSocket path, or nullptr.
  const SocketEndpoint* websocket_endpoint(std::string_view path) const;
  /// Runs the start-up hooks in order; a failing hook is logged and skipped.
  void run_startup_hooks() const;

  bool has_route(std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::string path;
    bool prefix;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
  std::vector<std::pair<std::string, SocketEndpoint>> sockets_;
  std::vector<ResponseStep> steps_;
  std::vector<std::function<void()>> startup_;
};

}  // namespace ploverly::net
