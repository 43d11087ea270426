#include "server/net/version_routes.h"

#include <memory>

#include "panel/version.h"
#include "server/runtime/event.h"
#include "server/runtime/off_loop.h"
#include "server/runtime/task.h"

namespace ploverly::net {

namespace {

using runtime::awaitable;

struct CheckFlight {
  runtime::Task task;
  runtime::Event done;
  Json result;
};

std::shared_ptr<CheckFlight>& check_flight() {
  static std::shared_ptr<CheckFlight> flight;
  return flight;
}

awaitable<void> check_task(std::shared_ptr<CheckFlight> flight) {
  // The feed's address is read here, on the loop; the worker touches only
  // what it is given.
  std::function<Json()> work = [address = panel::update_feed_address()] {
    return panel::check_for_update(APP_VERSION, address).to_json();
  };
  panel::UpdateResult failed;
  failed.current = APP_VERSION;
  failed.error = "Couldn't check for updates: the check stopped unexpectedly.";
  flight->result = co_await runtime::run_off_loop<Json>(std::move(work), failed.to_json());
  flight->done.set();
}

awaitable<Json> update_check_answer() {
  auto& slot = check_flight();
  // A check left by a loop that has stopped never finishes: start anew.
  if (!slot || !runtime::_pending_here(slot->task)) {
    slot = std::make_shared<CheckFlight>();
    slot->task = runtime::spawn(check_task(slot), "update check");
  }
  auto flight = slot;
  if (!flight->done.is_set()) co_await flight->done.wait();
  co_return flight->result;
}

}  // namespace

void add_version_routes(App& app) {
  app.route("GET", "/api/version", [](const HttpRequest&) -> awaitable<HttpResponse> {
    co_return HttpResponse::json(Json{{"version", APP_VERSION}});
  });
  app.route("GET", "/api/update-check", [](const HttpRequest&) -> awaitable<HttpResponse> {
    co_return HttpResponse::json(co_await update_check_answer());
  });
}

}  // namespace ploverly::net
