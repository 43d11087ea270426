/*
 * Keeps routes, socket endpoints, response steps and start-up hooks in plain vectors filled by the
 * registration calls, then searches or runs them in registration order. A request goes through a
 * two-pass route search, the chosen handler and the response steps, which also see the 404, 405
 * and 500 answers made here.
 */
#include "server/net/app.h"

#include <exception>

#include "server/runtime/log.h"

namespace ploverly::net {

void App::route(std::string method, std::string path, RouteHandler handler) {
  routes_.push_back({std::move(method), std::move(path), false, std::move(handler)});
}

void App::prefix_route(std::string method, std::string prefix, RouteHandler handler) {
  routes_.push_back({std::move(method), std::move(prefix), true, std::move(handler)});
}

void App::websocket(std::string path, SocketEndpoint endpoint) {
  sockets_.emplace_back(std::move(path), std::move(endpoint));
}

void App::on_response(ResponseStep step) { steps_.push_back(std::move(step)); }

void App::on_startup(std::function<void()> hook) { startup_.push_back(std::move(hook)); }

// Compares the registered text and ignores the method, so a prefix route is found only by its own
// prefix, not by a path below it.
bool App::has_route(std::string_view path) const {
  for (auto& r : routes_)
    if (r.path == path) return true;
  return false;
}

runtime::awaitable<HttpResponse> App::handle(const HttpRequest& req) const {
  const Route* found = nullptr;
  bool other_method = false;
  // Exact paths first, so a prefix can never shadow a page.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (auto& r : routes_) {
      if (r.prefix != (pass == 1)) continue;
      bool matches = r.prefix ? req.path.starts_with(r.path) : req.path == r.path;
      if (!matches) continue;
      if (r.method == req.method) {
        // This points into `routes_`, so no route may be added while a handler is suspended:
        // growing the vector could move the entry.
        found = &r;
        break;
      }
      // The search goes on, since a later route may still accept this method; a POST to a path
      // registered only for GET ends as 405.
      other_method = true;
    }
  }
  HttpResponse response;
  if (!found) {
    response = other_method ? HttpResponse::text(405, "Method not allowed") : HttpResponse::not_found();
  } else {
    std::exception_ptr failure;
    try {
      response = co_await found->handler(req);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        server_log()->error("{} {} failed: {}", req.method, req.path, e.what());
      } catch (...) {
        server_log()->error("{} {} failed", req.method, req.path);
      }
      // The client gets this fixed text; the exception's own message goes only to the log.
      response = HttpResponse::text(500, "Internal server error");
    }
  }
  co_return finish(std::move(response));
}

HttpResponse App::finish(HttpResponse response) const {
  for (auto& step : steps_) {
    try {
      step(response);
    } catch (...) {
      // Changes the step made before throwing stay in the response, and the later steps still run.
      server_log()->error("a response step failed");
    }
  }
  return response;
}

// The pointer refers to an element of `sockets_`, so a later `websocket` call may invalidate it.
const SocketEndpoint* App::websocket_endpoint(std::string_view path) const {
  for (auto& [p, endpoint] : sockets_)
    if (p == path) return &endpoint;
  return nullptr;
}

void App::run_startup_hooks() const {
  for (auto& hook : startup_) {
    try {
      hook();
    } catch (const std::exception& e) {
      server_log()->error("start-up hook failed: {}", e.what());
    } catch (...) {
      server_log()->error("start-up hook failed");
    }
  }
}

}  // namespace ploverly::net
