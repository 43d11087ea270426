#include "server/core/host_actions.h"

#include <algorithm>
#include <unordered_map>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/host_conn.h"
#include "server/core/lan_ips.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/rooms.h"
#include "server/core/settings_keys.h"
#include "server/game/settings.h"
#include "server/runtime/clock.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;
using msg::field;

// Text relayed to the phones must be shorter than `limit` characters.
bool relayable(const Json& v, std::size_t limit) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  // The byte count is never below the character count, so the character count is needed only for
  // text at or over the limit in bytes. With a limit of 10, six two-byte letters take 12 bytes and
  // still pass.
  return s.size() < limit || msg::char_len(s) < limit;
}

// A local path on this server: "/..." but not "//host/..." or "/\host",
// which a browser would fetch from somewhere else.
bool local_path(const std::string& url) {
  return !url.empty() && url[0] == '/' && (url.size() == 1 || (url[1] != '/' && url[1] != '\\'));
}

double number_or(const Json& v, double dflt) { return msg::as_number(v).value_or(dflt); }
long long int_or(const Json& v, long long dflt) { return msg::as_int(v).value_or(dflt); }

void recheck_moves_soon(const RoomPtr& room) {
  const auto& hook = game_hooks().recheck_moves;
  if (!hook || between_games(room->state)) return;
  room->game->spawn([](GameHooks::Fn<> run, RoomPtr r) -> awaitable<void> { co_await run(r); }(hook, room),
                    "recheck " + room->code);
}

awaitable<void> run_hook(const GameHooks::Fn<>& hook, const RoomPtr& room) {
  // Calling an empty std::function throws, which would reach the host as a failed action; a hook
  // that is not installed is skipped instead.
  if (hook) co_await hook(room);
}

// ---- pictures on request ----

awaitable<void> need_logo(HostContext c) {
  send_pack_logo(c.ws, msg::as_text(field(c.msg, "id")));
  co_return;
}

awaitable<void> need_avatar(HostContext c) {
  const Json& id = field(c.msg, "id");
  // The player may be named by "id" or, when that is null, by "pid". An unknown player or an
  // avatar without a photo gets no answer.
  const std::string pid = msg::as_text(id.is_null() ? field(c.msg, "pid") : id);
  if (auto p = c.room->find_player(pid))
    if (msg::truthy(field(p->avatar, "photo")))
      _safe_send(c.ws, Json{{"type", "avatar"}, {"pid", p->pid}, {"avatar", p->avatar}});
  co_return;
}

// ---- the page itself ----

awaitable<void> client_info(HostContext c) {
  // Kept on the room because the log line for a dropped host reports it.
  c.room->host_tab = msg::truthy(field(c.msg, "hidden")) ? "hidden" : "visible";
  const Json& gaps = field(c.msg, "gaps");
  game_info("host.tab   room={} {} (throttled gaps={})", c.room->code, c.room->host_tab,
            gaps.is_null() ? std::string("?") : msg::log_text(msg::as_text(gaps), 40));
  co_return;
}

// ---- lobby, teams, settings ----

awaitable<void> set_team_action(HostContext c) {
  const Json& pid = field(c.msg, "pid");
  // A null pid means everyone: all teams are released and the lobby is pushed in any case. For a
  // single player the push happens only if set_team reports success.
  if (pid.is_null()) {
    release_all_teams(*c.room);
    push_lobby(c.room);
  } else if (set_team(*c.room, msg::as_text(pid), field(c.msg, "team"))) {
    push_lobby(c.room);
  }
  co_return;
}

awaitable<void> settings(HostContext c) {
  const Json& s = field(c.msg, "settings");
  try {
    // Anything but an object is treated as an empty set of changes.
    apply_settings(*c.room, s.is_object() ? s : Json::object());
  } catch (...) {
    // Keys before the bad one did change: show the host what the room holds.
    push_lobby(c.room);
    // Passed on so that the host connection still logs the failure and answers with its error.
    throw;
  }
  push_lobby(c.room);
  co_return;
}

awaitable<void> tour_done_action(HostContext) {
  mark_tour_done();
  co_return;
}

awaitable<void> save_setup_action(HostContext c) {
  save_setup(*c.room, field(c.msg, "name"));
  co_return;
}

awaitable<void> apply_setup_action(HostContext c) {
  apply_setup(*c.room, field(c.msg, "name"));
  co_return;
}

awaitable<void> delete_setup_action(HostContext c) {
  delete_setup(*c.room, field(c.msg, "name"));
  co_return;
}

awaitable<void> kick(HostContext c) {
  auto p = c.room->remove_player(msg::as_text(field(c.msg, "pid")));
  if (!p) co_return;
  _safe_send(p->ws, Json{{"type", "kicked"}});
  // The phone's connection notices the player is gone and stops acting for it.
  p->connected = false;
  assign_teams(*c.room);
  push_lobby(c.room);
  // The player kicked may have been the last one the open phase waited for.
  recheck_moves_soon(c.room);
}

awaitable<void> rescan(HostContext c) {
  if (c.room->state != "lobby") co_return;
  // Reloading every pack holds the loop for a while: not on every press.
  const double now = runtime::mono();
  if (now - c.room->guard.last_rescan < security_limits().rescan_gap) {
    _safe_send(c.ws, Json{{"type", "error"}, {"message", RESCAN_TOO_SOON}});
    co_return;
  }
  // Stamped before the reload, so a reload that throws also uses up the gap. The very early
  // starting value in RoomGuard lets a room's first rescan through.
  c.room->guard.last_rescan = now;
  // The machine may be on another network since: look its addresses up again.
  refresh_lan_ips();
  const Json& db = content::reload_packs();
  to_host(*c.room, Json{{"type", "packs_reloaded"}, {"count", db.size()}});
  push_lobby(c.room);
}

// ---- game flow ----

awaitable<void> start(HostContext c) {
  // A repeated press while the start task is pending must not launch a second one for the same
  // room.
  if (runtime::_pending_here(c.room->start_task)) {
    game_info("room {}: start ignored, a game is already starting", c.room->code);
    co_return;
  }
  // The hook and the room go to the lambda below as parameters, not captures: a coroutine copies
  // its by-value parameters into its frame, while captures would die with the temporary lambda.
  auto& hook = game_hooks().start_game;
  if (!hook) co_return;  // start_game arrives with the game flow
  // Its own task, so this socket keeps being read during titles and countdown.
  // The task owns its room: the host socket (and the room it was holding) may
  // be long gone before the start is through.
  c.room->start_task = runtime::spawn(
      [](GameHooks::Fn<> run, RoomPtr room) -> awaitable<void> { co_await run(room); }(hook, c.room),
      "start_game " + c.room->code);
}

// The result screens a host's "next" moves on from by advancing the plan.
bool advances_on_next(const std::string& state) {
  static const char* const TO_NEXT_STEP[] = {"reveal",      "number_result", "reveal_result", "lie_result",
                                             "draw_result", "race_result",   "potato_result", "music_reveal"};
  return std::find(std::begin(TO_NEXT_STEP), std::end(TO_NEXT_STEP), state) != std::end(TO_NEXT_STEP);
}

// A pause ends when the host moves on from it, and every screen hears so:
// a flag cleared quietly would leave the overlay up with Resume doing nothing.
void end_pause_for_next(Room& room) {
  if (!room.game->paused) return;
  room.game->paused = false;
  room.game->paused_remaining.reset();
  game_info("room {}: next from a pause, resumed", room.code);
  const Json m{{"type", "resumed"}};
  to_host(room, m);
  to_all_players(room, m);
}

awaitable<void> next(HostContext c) {
  Room& room = *c.room;
  room.game->skip_wait.set();
  if (room.game->waiters > 0) {
    end_pause_for_next(room);
    co_return;  // cutting the wait short is all it takes
  }
  const GameHooks::Fn<>* hook = nullptr;
  if (advances_on_next(room.state))
    hook = &game_hooks().next_question;
  else if (room.state == "fill_result")
    hook = &game_hooks().next_fillin;
  if (!hook || !*hook) co_return;
  end_pause_for_next(room);
  // The advance is a task of the game, not of this socket: a restart cancels
  // it, and a roll-off or a rules card inside it never holds up what the
  // host sends next.
  room.game->spawn([](GameHooks::Fn<> run, RoomPtr r) -> awaitable<void> { co_await run(r); }(*hook, c.room),
                   "next " + room.code);
}

awaitable<void> titles_done(HostContext c) {
  // Without an event to set there is nothing to signal, and the message is dropped.
  if (c.room->titles_done) c.room->titles_done->set();
  co_return;
}

awaitable<void> extend_reveal(HostContext c) {
  Room& room = *c.room;
  if (room.game->paused || room.game->waiters <= 0) co_return;
  const double extra = std::clamp(number_or(field(c.msg, "ms"), 0.0) / 1000.0, 0.0, MAX_REVEAL_HOLD);
  if (extra > 0) room.game->hold_extra = std::max(room.game->hold_extra, extra);
  co_return;
}

awaitable<void> potato_blame(HostContext c) {
  auto& hook = game_hooks().potato_blame;
  if (hook) co_await hook(c.room, msg::as_text(field(c.msg, "pid")));  // arrives with Hot Potato
}

// pause, resume and restart arrive with the pause and game-over code.
awaitable<void> pause(HostContext c) { co_await run_hook(game_hooks().pause_game, c.room); }
awaitable<void> resume(HostContext c) { co_await run_hook(game_hooks().resume_game, c.room); }
awaitable<void> restart(HostContext c) { co_await run_hook(game_hooks().restart, c.room); }
awaitable<void> end_game(HostContext c) { co_await run_hook(game_hooks().end_game, c.room); }

// ---- music, sounds and animations relayed to the phones ----

awaitable<void> music_tracks(HostContext c) {
  const Json& tracks = field(c.msg, "tracks");
  // A malformed list leaves the old one in place, while an empty array clears it.
  if (!tracks.is_array()) co_return;
  std::vector<std::string> out;
  for (const auto& t : tracks) {
    // Entries past the maximum are dropped without an error, and the first ones are kept.
    if (out.size() == MAX_MUSIC_TRACKS) break;
    out.push_back(msg::cut(msg::as_text(t), MUSIC_TRACK_NAME_MAX));
  }
  // The list is replaced in one step once complete, so a failure while reading the entries leaves
  // the old list whole.
  c.room->music_tracks = std::move(out);
}

awaitable<void> stream_music(HostContext c) {
  c.room->stream_music = msg::truthy(field(c.msg, "on"));
  push_lobby(c.room);
  co_return;
}

awaitable<void> stream_moments(HostContext c) {
  c.room->stream_moments = msg::truthy(field(c.msg, "on"));
  push_lobby(c.room);
  co_return;
}

awaitable<void> stream_gifs(HostContext c) {
  Room& room = *c.room;
  // The switch takes effect at once, since moment_gif reads it for each message. Only the reply
  // depends on the state: a lobby push between games, otherwise an acknowledgement to the host
  // alone.
  room.stream_gifs = msg::truthy(field(c.msg, "on"));
  if (between_games(room.state))
    push_lobby(c.room);
  else
    to_host(room, Json{{"type", "setting_ack"},
                       {"setting", "stream_gifs"},
                       {"on", room.stream_gifs},
                       {"note", "Applies from the next moment."}});
  co_return;
}

awaitable<void> music_clip(HostContext c) {
  if (!c.room->stream_music) co_return;
  const Json& data = field(c.msg, "data");
  // A clip that is not text or is too long is dropped without telling the host.
  if (!relayable(data, MUSIC_CLIP_LIMIT)) co_return;
  to_all_players(*c.room, Json{{"type", "music_clip"},
                               {"data", data},
                               {"start", number_or(field(c.msg, "start"), 0.0)},
                               {"dur", int_or(field(c.msg, "dur"), 2000)}});
  co_return;
}

awaitable<void> music_at(HostContext c) {
  Room& room = *c.room;
  const Json& info = field(c.msg, "info");
  const std::string url = msg::as_text(field(info, "url"));
  if (info.is_object() && local_path(url)) {
    room.game->music.at = Json{{"url", msg::cut(url, MUSIC_AT_URL_MAX)},
                         {"at", std::max(0.0, number_or(field(info, "at"), 0.0))},
                         {"playing", msg::truthy(field(info, "playing"))},
                         {"name", msg::cut(msg::as_text(field(info, "name")), MUSIC_AT_NAME_MAX)}};
  } else {
    room.game->music.at = nullptr;
  }
  if (room.stream_music) to_all_players(room, Json{{"type", "music_at"}, {"info", room.game->music.at}});
  co_return;
}

awaitable<void> moment_audio(HostContext c) {
  if (!c.room->stream_moments) co_return;
  const Json& data = field(c.msg, "data");
  // Sound and animation have separate switches and size limits, so one can be relayed while the
  // other is off.
  if (relayable(data, MOMENT_AUDIO_LIMIT)) to_all_players(*c.room, Json{{"type", "moment_audio"}, {"data", data}});
  co_return;
}

awaitable<void> moment_gif(HostContext c) {
  if (!c.room->stream_gifs) co_return;
  const Json& data = field(c.msg, "data");
  if (relayable(data, MOMENT_GIF_LIMIT))
    to_all_players(*c.room,
                   Json{{"type", "moment_gif"}, {"data", data}, {"dur", int_or(field(c.msg, "dur"), 2500)}});
  co_return;
}

awaitable<void> rtc_signal(HostContext c) {
  // The data is handed unread to the one player named in "to"; if that player is not in the room,
  // the signal is dropped.
  if (auto p = c.room->find_player(msg::as_text(field(c.msg, "to"))))
    to_player(*p, Json{{"type", "rtc_signal"}, {"data", field(c.msg, "data")}});
  co_return;
}

const std::unordered_map<std::string, HostAction>& table() {
  static const std::unordered_map<std::string, HostAction> TABLE = {
      {"client_info", client_info},       {"need_logo", need_logo},
      {"set_team", set_team_action},      {"need_avatar", need_avatar},
      {"titles_done", titles_done},       {"settings", settings},
      {"tour_done", tour_done_action},    {"save_setup", save_setup_action},
      {"apply_setup", apply_setup_action}, {"delete_setup", delete_setup_action},
      {"kick", kick},                     {"start", start},
      {"next", next},                     {"pause", pause},
      {"extend_reveal", extend_reveal},   {"potato_blame", potato_blame},
      {"music_tracks", music_tracks},     {"stream_music", stream_music},
      {"stream_moments", stream_moments}, {"stream_gifs", stream_gifs},
      {"music_clip", music_clip},         {"music_at", music_at},
      {"moment_audio", moment_audio},     {"moment_gif", moment_gif},
      {"rtc_signal", rtc_signal},         {"resume", resume},
      {"rescan", rescan},                 {"restart", restart},
      {"end_game", end_game},
  };
  return TABLE;
}

}  // namespace

const HostAction* find_host_action(const std::string& type) {
  const auto& t = table();
  auto it = t.find(type);
  // The table is static and never changes after it is built, so the pointer stays valid while the
  // action is awaited.
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace ploverly
