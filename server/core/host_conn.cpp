#include "server/core/host_conn.h"

#include <algorithm>

#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/host_actions.h"
#include "server/core/lan_ips.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/presence.h"
#include "server/core/rooms.h"
#include "server/game/room_lifecycle.h"
#include "server/runtime/clock.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

int connected_count(const Room& room) { return static_cast<int>(connected_players(room).size()); }

Json welcome(const Room& room, bool resumed, bool adopted) {
  Json w = {{"type", "welcome"},
            {"code", room.code},
            {"lan_ips", lan_ips()},
            {"host_token", room.host_token},
            {"host_pin", room.host_pin},
            {"resumed", resumed}};
  if (adopted) w["adopted"] = true;
  return w;
}

// Bring a host that came back to the screen of the moment; a failure there
// must not lose the host its room.
awaitable<void> resync(const RoomPtr& room) {
  auto& hook = game_hooks().resync_host;
  if (!hook) co_return;  // the catch-up screens arrive with the game flow
  try {
    co_await hook(room);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) throw;
    game_warn("room {}: bringing the host back to the current screen failed", room->code);
  }
}

// A host came back: its room's grace timer is called off. Only this is a
// "grace.cancelled"; a grace timer replaced by a fresh one is not.
void call_off_grace(Room& room) {
  if (runtime::_pending_here(room.host_gone_task)) qnlog::event("grace.cancelled", {{"room", room.code}});
  runtime::cancel_and_clear(room.host_gone_task);
}

RoomPtr try_resume(const Socket& ws, const Json& first) {
  const std::string code = msg::upper(msg::trim(msg::as_text(msg::field(first, "code"))));
  const std::string token = msg::as_text(msg::field(first, "token"));
  RoomPtr room = ROOMS().find(code);
  const std::string logged_code = msg::log_text(code, 8);
  if (!room) {
    qnlog::event("host.resume.fail", {{"room", logged_code}, {"reason", "room no longer exists"}});
    return nullptr;
  }
  if (token.empty()) {
    qnlog::event("host.resume.fail", {{"room", room->code}, {"reason", "client sent no token"}});
    return nullptr;
  }
  if (!runtime::secrets_equal(token, room->host_token)) {
    qnlog::event("host.resume.fail", {{"room", room->code}, {"reason", "token mismatch"}});
    return nullptr;
  }
  call_off_grace(*room);
  // The page's old socket, if it lingers, no longer speaks for the room.
  if (room->host && room->host != ws) room->host->close();
  room->host = ws;
  room->host_seen_logos = false;
  qnlog::event("host.resumed", {{"room", room->code}, {"state", room->state}, {"players", connected_count(*room)}});
  return room;
}

// Whether the page asking may be handed `room` without its PIN: only a page on
// the server's own machine, and only once the room's own host has had its
// whole grace period to come back with its token.
const char* no_pin_refusal(const Connection& ws, const Room& room) {
  if (msg::truthy(msg::field(room.settings, "online_mode"))) return "pin";
  if (!ws.from_this_machine()) return "pin";
  if (runtime::mono() - room.host_gone_at < HOST_GRACE_SECONDS) return "grace";
  return nullptr;
}

void log_adopt_refusal(const Room& room, const char* reason) {
  qnlog::event("host.adopt.refused", {{"room", room.code}, {"reason", reason}});
  const bool online = msg::truthy(msg::field(room.settings, "online_mode"));
  if (std::string_view(reason) == "grace")
    game_warn("left room {} for its own host to come back (gone {:.0f}s of {}s grace)", room.code,
              runtime::mono() - room.host_gone_at, static_cast<int>(HOST_GRACE_SECONDS));
  else if (std::string_view(reason) == "pin_wait")
    game_warn("refused to adopt {}room {}: too many wrong PINs, waiting", online ? "online " : "", room.code);
  else
    game_warn("refused to adopt {}room {}: wrong or missing PIN", online ? "online " : "", room.code);
}

// A page that has no token for a room may take over one whose host has gone,
// but only with proof: the room's PIN (in every mode), or, without a PIN, from
// a page on this machine after the room's own host has had its grace period.
RoomPtr try_adopt(const Socket& ws, const std::optional<Json>& first) {
  RoomPtr best;
  int best_connected = -1;
  std::vector<RoomPtr> orphans;
  for (const auto& r : ROOMS().snapshot()) {
    if (r->host || r->players.empty()) continue;
    orphans.push_back(r);
    const int n = connected_count(*r);
    if (n > best_connected) {  // strictly more: the earlier room wins a tie
      best = r;
      best_connected = n;
    }
  }
  if (!best) return nullptr;
  const std::string pin = first ? msg::as_text(msg::field(*first, "pin")) : std::string();
  const auto& lim = security_limits();
  AddressRecord* rec = address_record(peer_address(*ws));
  RoomPtr chosen;
  if (!pin.empty()) {
    // Guessing PINs: a few tries per client address, then a growing wait
    // during which that address's PINs are not even looked at. The wait is
    // the address's own, so a stranger's guesses never lock the real host out.
    if (rec && rec->pins.blocked()) {
      if (refusal_loggable(rec->refusal_logged)) log_adopt_refusal(*best, "pin_wait");
      return nullptr;
    }
    for (const auto& r : orphans)
      if (runtime::secrets_equal(pin, r->host_pin)) chosen = r;
    if (!chosen) {
      if (rec) rec->pins.miss(lim.pin_free_tries_address, lim.pin_delay, lim.pin_delay_max);
      log_adopt_refusal(*best, "pin");
      return nullptr;
    }
    if (rec) rec->pins.clear();
  } else {
    if (const char* reason = no_pin_refusal(*ws, *best)) {
      log_adopt_refusal(*best, reason);
      return nullptr;
    }
    chosen = best;
  }
  call_off_grace(*chosen);
  chosen->host = ws;
  chosen->host_seen_logos = false;
  // A new token: whoever held the old one no longer controls the room.
  chosen->host_token = runtime::token_urlsafe(24);
  game_warn("host ADOPTED orphaned room {} (state={}, {} player(s)) instead of opening a new one", chosen->code,
            chosen->state, chosen->players.size());
  qnlog::event("host.adopted",
               {{"room", chosen->code}, {"state", chosen->state}, {"players", connected_count(*chosen)}});
  return chosen;
}

}  // namespace

awaitable<RoomPtr> host_handshake(const Socket& ws, const std::optional<Json>& first) {
  const bool asked_resume = first && msg::field(*first, "type") == "host_resume";
  RoomPtr room;
  bool resumed = false, adopted = false;
  if (asked_resume) resumed = static_cast<bool>(room = try_resume(ws, *first));
  if (!room) adopted = resumed = static_cast<bool>(room = try_adopt(ws, first));
  if (!room) {
    // Rooms cost memory and log lines: one device may open only so many.
    const auto& lim = security_limits();
    AddressRecord* rec = address_record(peer_address(*ws));
    if (rec && !rec->rooms.take(lim.rooms_burst, 1.0 / lim.room_refill_secs)) {
      if (refusal_loggable(rec->refusal_logged))
        game_warn("refused a new room for {}: too many new rooms from that address", peer_address(*ws));
      _safe_send(ws, Json{{"type", "error"}, {"message", TOO_MANY_ROOMS}});
      ws->close();
      co_return nullptr;
    }
    room = make_room(new_code());
    room->host = ws;
    ROOMS().add(room);
    qnlog::event("room.created", {{"room", room->code}, {"after_failed_resume", asked_resume}});
    // The person running the server sees each room's PIN on its console and
    // in the control panel's log (never in the game log): with it, another
    // screen can take the room over if the big screen loses its token.
    server_log()->info("Room {} is open. Its host PIN is {}: another screen can take the room over with it.",
                       room->code, room->host_pin);
  }
  ws->admit(true);
  // The handshake message is the page speaking too: a resumed or adopted room
  // must not keep the silence of the host it had before.
  if (first) room->host_last_seen = runtime::wall();
  if (!_safe_send(ws, welcome(*room, resumed, adopted))) {
    // The page went away mid-handshake: leave the room as any room whose host
    // has gone (host none, grace timer running) so it can be resumed,
    // adopted or reaped like the others.
    host_disconnected(room, ws);
    co_return nullptr;
  }
  if (resumed)
    co_await resync(room);
  else
    push_lobby(room);
  co_return room;
}

awaitable<void> handle_host_message(const RoomPtr& room, const Socket& ws, const Json& msg) {
  room->host_last_seen = runtime::wall();
  const std::string type = msg::as_text(msg::field(msg, "type"));
  const HostAction* action = find_host_action(type);
  if (!action) co_return;  // unknown types are ignored
  try {
    co_await (*action)(HostContext{room, ws, msg});
  } catch (...) {
    const auto err = std::current_exception();
    if (runtime::is_cancellation(err)) throw;
    std::string what = "unknown error";
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    game_warn("room {}: host message {} failed: {}", room->code, msg::repr(type), msg::log_text(what, 200));
    qnlog::event("host.action.failed", {{"room", room->code}, {"action", msg::log_text(type, 40)}});
    _safe_send(ws, Json{{"type", "error"}, {"message", HOST_ACTION_FAILED}});
  }
}

void host_disconnected(const RoomPtr& room, const Socket& ws) {
  // A page that resumed on a new socket while the old one lingered: the old
  // socket's close says nothing about the host of the room now.
  if (room->host && room->host != ws) return;
  game_warn("host DROP   room {} (state={}, silent={:.0f}s, tab={}) - {}s grace", room->code, room->state,
            runtime::wall() - room->host_last_seen, room->host_tab, static_cast<int>(HOST_GRACE_SECONDS));
  qnlog::event("host.disconnected",
               {{"room", room->code}, {"state", room->state}, {"players", connected_count(*room)}});
  if (!ROOMS().is_registered(*room)) return;
  room->host = nullptr;
  room->host_gone_at = runtime::mono();
  if (!between_games(room->state) && !room->game->paused && game_hooks().pause_game) {
    // Pausing runs as its own task so the drop steps never wait on the game;
    // a failure there is ignored.
    runtime::spawn(
        [](RoomPtr r) -> awaitable<void> {
          try {
            co_await game_hooks().pause_game(r);
          } catch (...) {
            if (runtime::is_cancellation(std::current_exception())) throw;
          }
        }(room),
        "pause on host drop " + room->code);
  }
  start_host_grace(room);
}

void start_host_grace(const RoomPtr& room) {
  runtime::cancel_and_clear(room->host_gone_task);
  room->host_gone_task = runtime::spawn(_host_grace_timer(room), "host grace " + room->code);
}

void rearm_room_timers() {
  for (const auto& room : ROOMS().snapshot()) {
    try {
      if (room->host && !room->host->is_open()) host_disconnected(room, room->host);
      if (!room->host && !runtime::_pending_here(room->host_gone_task)) start_host_grace(room);
      if (connected_players(*room).empty()) schedule_empty_halt(room);
    } catch (...) {
      // One room's trouble never keeps the others from their timers.
    }
  }
}

awaitable<void> _host_grace_timer(RoomPtr room) {
  for (;;) {
    // Cancelled: a host came back (logged where it did) or a fresh timer
    // replaced this one.
    co_await runtime::sleep(HOST_GRACE_SECONDS);
    if (!ROOMS().is_registered(*room)) co_return;
    if (room->host) {
      qnlog::event("grace.host_back", {{"room", room->code}});
      co_return;
    }
    const int n = connected_count(*room);
    if (n > 0) {
      // A room with a connected phone is never removed: wait another period.
      qnlog::event("grace.extended", {{"room", room->code}, {"players", n}, {"state", room->state}});
      continue;
    }
    qnlog::event("room.reaped", {{"room", room->code}, {"state", room->state}, {"reason", "no host and no players"}});
    close_room(room);
    co_return;
  }
}

awaitable<void> host_endpoint(Socket ws) {
  ensure_heartbeat();
  bool timed_out = false;
  std::optional<Json> first;
  if (auto text = co_await ws->receive(HOST_FIRST_MESSAGE_SECS, &timed_out)) first = msg::parse_message(*text);
  // A page that has already gone gets no room at all.
  if (!ws->is_open()) co_return;
  RoomPtr room = co_await host_handshake(ws, first);
  if (!room) co_return;
  for (;;) {
    auto text = co_await ws->receive();
    if (!text) break;
    if (room->host != ws) {
      // Another socket took the room over: this one no longer acts for it.
      ws->close();
      break;
    }
    JsonRead read = msg::read_message(*text, msg::HOST_MESSAGE_MAX);
    if (msg::over_a_limit(read)) {
      game_warn("room {}: host sent a message the game cannot read ({}); ignored", room->code,
                describe(read.problem, msg::message_limits(msg::HOST_MESSAGE_MAX)));
      _safe_send(ws, Json{{"type", "error"}, {"message", msg::MESSAGE_REFUSED}});
      continue;
    }
    if (!read.ok()) {
      // Not a JSON object: the page is broken or not ours; end the connection.
      game_warn("room {}: host sent a frame that is not a JSON object; closing", room->code);
      ws->close();
      break;
    }
    co_await handle_host_message(room, ws, read.value);
  }
  host_disconnected(room, ws);
}

}  // namespace ploverly
