#include "server/net/application.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/listings.h"
#include "content/packs.h"
#include "desktop/app_version.h"
#include "server/core/addresses.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/host_conn.h"
#include "server/core/msg_fields.h"
#include "server/core/play_conn.h"
#include "server/core/presence.h"
#include "server/core/rooms.h"
#include "server/net/qr.h"
#include "server/net/static_files.h"
#include "server/net/version_routes.h"
#include "server/game/commentary.h"
#include "server/game/install_hooks.h"
#include "server/game/screens.h"
#include "server/game/season.h"
#include "server/net/wan.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"

namespace ploverly::net {
namespace fs = std::filesystem;

namespace {

using runtime::awaitable;

void add_page(App& app, const std::string& path, const std::string& file) {
  app.route("GET", path, [file](const HttpRequest&) -> awaitable<HttpResponse> {
    // A missing page is the ordinary "not found" of a missing file.
    std::error_code ec;
    fs::path page = content::WEB() / file;
    if (!fs::is_regular_file(page, ec)) co_return HttpResponse::not_found();
    co_return HttpResponse::send_file(page, content_type_for(page));
  });
}

void add_json(App& app, const std::string& path, std::function<Json()> make) {
  app.route("GET", path, [make = std::move(make)](const HttpRequest&) -> awaitable<HttpResponse> {
    co_return HttpResponse::json(make());
  });
}

// Serves files under `root` for "<prefix><relative path>".
void add_folder(App& app, const std::string& prefix, fs::path root) {
  app.prefix_route("GET", prefix, [prefix, root](const HttpRequest& req) -> awaitable<HttpResponse> {
    auto rel = content::percent_decode(std::string_view(req.path).substr(prefix.size()));
    if (!rel) co_return HttpResponse::not_found();
    auto file = file_inside(root, *rel);
    if (!file) co_return HttpResponse::not_found();
    co_return HttpResponse::send_file(*file, content_type_for(*file));
  });
}

constexpr const char* OPEN_CONTENT_REFUSED =
    "The content folder can only be opened from the computer running the game.";

// Wiping the season is for the people running the game: a request from the
// server's own machine, or one carrying a live room's host token. A page of
// some other web site is already turned away by its Origin before any route
// runs.
bool holds_host_token(const HttpRequest& req) {
  std::string token = req.param("token").value_or("");
  if (token.empty() && !req.body.empty()) {
    const Json body = msg::read_message(req.body, req.body.size()).value;
    if (body.is_object() && body.contains("token") && body["token"].is_string()) token = body["token"].get<std::string>();
  }
  if (token.empty()) return false;
  bool match = false;
  for (const auto& room : ROOMS().snapshot())
    if (!room->host_token.empty() && runtime::secrets_equal(token, room->host_token)) match = true;
  return match;
}

}  // namespace

bool any_room_online() {
  for (auto& room : ROOMS().snapshot()) {
    if (!room || !room->settings.is_object()) continue;
    // The same reading of the switch as everywhere else (adoption included).
    if (msg::truthy(msg::field(room->settings, "online_mode"))) return true;
  }
  return false;
}

std::unique_ptr<App> create_app(const NetSettings& settings) {
  // 1. Folders.
  content::ensure_packs_folder();
  // 2. The content folder and its sub-folders.
  content::ensure_content_dir();

  // 3. The HTTP application, the QR route and the no-cache step.
  auto app = std::make_unique<App>();
  app->route("GET", "/qr", [](const HttpRequest& req) -> awaitable<HttpResponse> {
    std::string svg = qr_svg(req.param("data").value_or(""));
    HttpResponse r;
    r.content_type = "image/svg+xml";
    r.status = svg.empty() ? 204 : 200;
    r.body = std::move(svg);
    co_return r;
  });
  if (!qr_available())
    server_log()->warn("QR code encoder unavailable: join QR codes will not appear; players can still type the address");
  app->on_response([](HttpResponse& r) {
    r.set_header("Cache-Control", NO_CACHE_CONTROL);
    r.set_header("Pragma", NO_CACHE_PRAGMA);
  });

  // 4. Quiz packs and the room registry.
  set_security_limits(settings.limits);
  clear_address_records();
  content::reload_packs();
  ROOMS().clear();
  install_game_hooks();

  // 5. Themes, the quip pools and the game log.
  content::load_themes();
  load_quips();
  setup_game_log();
  log_banner(APP_VERSION);

  // 6. JSON routes, the start-up hook, the sockets, then the file routes.
  set_route_probe(settings.route_probe);
  set_wan_lookup(http_wan_lookup(settings.wan_services, settings.wan_timeout));
  app->route("GET", "/api/wan", [](const HttpRequest& req) -> awaitable<HttpResponse> {
    long fresh = 0;
    try {
      fresh = std::stol(req.param("fresh").value_or("0"));
    } catch (...) {
      fresh = 0;
    }
    co_return HttpResponse::json(co_await wan_answer(fresh != 0));
  });
  add_json(*app, "/quips", [] { return quips_json(); });
  add_json(*app, "/api/content/soundboard", [] { return content::soundboard_listing(); });
  add_json(*app, "/api/content/animations", [] { return content::animations_listing(); });
  add_json(*app, "/api/content/music", [] { return content::music_listing(); });
  app->route("GET", "/api/open-content", [](const HttpRequest& req) -> awaitable<HttpResponse> {
    // It opens a window on this desktop: only for a page of ours on this
    // very machine, never for another site's page or another device (which
    // are not told where the folder is, either).
    if (!req.from_this_machine || !req.same_origin)
      co_return HttpResponse::json(Json{{"ok", false}, {"error", OPEN_CONTENT_REFUSED}}, 403);
    auto result = content::open_content_folder(any_room_online());
    co_return HttpResponse::json(result.body, result.status);
  });

  add_json(*app, "/api/season", [] { return season_summary(); });
  add_version_routes(*app);
  app->route("POST", "/api/season/reset", [](const HttpRequest& req) -> awaitable<HttpResponse> {
    if (!req.from_this_machine && !holds_host_token(req))
      co_return HttpResponse::json({{"ok", false}, {"error", "Only the host can reset the season."}}, 403);
    Json answer = season_reset();
    if (answer.value("ok", false)) game_info("season reset: the next game starts a new season");
    co_return HttpResponse::json(answer);
  });

  app->on_startup([] {
    ensure_heartbeat();
    // Stopping and starting the server again keeps the rooms, not the timers
    // of the loop that ran them.
    rearm_room_timers();
  });

  app->websocket("/ws/host", [](Socket ws) { return host_endpoint(std::move(ws)); });
  app->websocket("/ws/play", [](Socket ws) { return play_endpoint(std::move(ws)); });
  app->websocket("/ws/scoreboard", [](Socket ws) { return scoreboard_endpoint(std::move(ws)); });
  app->websocket("/ws/live", [](Socket ws) { return live_endpoint(std::move(ws)); });

  std::error_code ec;
  fs::path static_dir = content::WEB() / "static";
  if (!fs::is_directory(static_dir, ec))
    throw std::runtime_error("the pages' static folder is missing: " + static_dir.string());
  add_folder(*app, "/static/", static_dir);

  // "/media" publishes only the three media sub-folders; the content folder
  // also holds keys, logs and settings.
  if (fs::is_directory(content::CONTENT_DIR(), ec)) {
    app->prefix_route("GET", "/media/", [](const HttpRequest& req) -> awaitable<HttpResponse> {
      auto rel = content::percent_decode(std::string_view(req.path).substr(7));
      if (!rel) co_return HttpResponse::not_found();
      auto file = content::media_file(*rel);
      if (!file) co_return HttpResponse::not_found();
      co_return HttpResponse::send_file(*file, content_type_for(*file));
    });
  } else {
    server_log()->warn("content folder unavailable: media files will not be served");
  }

  add_page(*app, "/", "home.html");
  add_page(*app, "/host", "host.html");
  add_page(*app, "/play", "play.html");
  add_page(*app, "/guide", "guide.html");
  add_page(*app, "/scoreboard", "scoreboard.html");
  add_page(*app, "/live", "live.html");
  return app;
}

}  // namespace ploverly::net
