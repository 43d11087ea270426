#include "server/core/play_conn.h"

#include <algorithm>
#include <cmath>

#include "content/packs.h"
#include "server/core/avatar.h"
#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/play_actions.h"
#include "server/core/presence.h"
#include "server/core/rooms.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;
using msg::field;

std::string room_code_of(const Json& m) { return msg::upper(msg::trim(msg::as_text(field(m, "code")))); }

awaitable<void> resync(const RoomPtr& room, const PlayerPtr& player) {
  auto& hook = game_hooks().resync_player;
  if (!hook) co_return;  // the catch-up screens arrive with the game flow
  try {
    co_await hook(room, player);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) throw;
    game_warn("room {}: bringing {} back to the current screen failed", room->code, msg::log_text(player->name));
  }
}

std::string new_pid(const Room& room) {
  for (;;) {
    std::string pid = runtime::token_urlsafe(6);
    if (!room.find_player(pid)) return pid;
  }
}

bool token_matches(const std::string& given, const std::string& held) {
  return !given.empty() && runtime::secrets_equal(given, held);
}

void send_join_error(const Socket& ws, const std::string& message, bool retry = false) {
  Json m = {{"type", "join_error"}, {"message", message}};
  if (retry) m["retry"] = true;
  _safe_send(ws, m);
}

// True when someone else in the room already goes by this name.
bool name_taken(const Room& room, const Player& self) {
  const std::string wanted = msg::lower(msg::trim(self.name));
  for (const auto& p : room.players)
    if (p.get() != &self && msg::lower(msg::trim(p->name)) == wanted) return true;
  return false;
}

// Guessing room codes: a socket, or a client address, that has asked for
// too many codes that do not exist waits before it may ask again.
bool code_tries_blocked(PlayBinding& b, const Socket& ws) {
  if (b.code_misses.blocked()) return true;
  const AddressRecord* rec = address_record(peer_address(*ws));
  return rec && rec->codes.blocked();
}

void code_missed(PlayBinding& b, const Socket& ws) {
  const auto& lim = security_limits();
  b.code_misses.miss(lim.code_free_tries_socket, lim.code_delay, lim.code_delay_max);
  if (AddressRecord* rec = address_record(peer_address(*ws)))
    rec->codes.miss(lim.code_free_tries_address, lim.code_delay, lim.code_delay_max);
}

// The socket now acts for `player`: whatever socket did before stops acting
// for anyone and is closed. A live one (another tab of the same phone) is told
// why first, so that page stops instead of reconnecting and taking the player
// back.
void take_over(const PlayerPtr& player, const Socket& ws) {
  if (player->ws && player->ws != ws) {
    if (player->connected) _safe_send(player->ws, Json{{"type", "replaced"}});
    player->ws->close();
  }
  player->ws = ws;
}

awaitable<void> join(PlayBinding& b, const Socket& ws, const Json& m) {
  if (code_tries_blocked(b, ws)) {
    send_join_error(ws, TOO_MANY_TRIES);
    co_return;
  }
  const std::string code = room_code_of(m);
  RoomPtr room = ROOMS().find(code);
  if (!room) {
    b.clear();
    code_missed(b, ws);
    send_join_error(ws, NO_SUCH_GAME);
    co_return;
  }
  // A name of nothing but invisible characters counts as no name at all.
  std::string name = msg::clean_name(msg::as_text(field(m, "name")), PLAYER_NAME_MAX);
  if (name.empty()) name = DEFAULT_PLAYER_NAME;
  const int age = static_cast<int>(std::clamp<long long>(msg::as_int(field(m, "age")).value_or(0), 0, MAX_PLAYER_AGE));
  Json raw_avatar = field(m, "avatar");
  // Nobody joining a room open to the internet brings a photo.
  if (msg::truthy(field(room->settings, "online_mode")) && raw_avatar.is_object()) raw_avatar.erase("photo");
  Json avatar = _sanitize_avatar(raw_avatar);
  const bool late = !between_games(room->state);

  PlayerPtr player;
  const std::string token = msg::trim(msg::as_text(field(m, "token")));
  if (!token.empty()) {
    for (const auto& p : room->players)
      if (token_matches(token, p->token)) {
        player = p;
        break;
      }
  }
  if (!player) {
    const std::string wanted = msg::lower(name);
    for (const auto& p : room->players)
      if (!p->connected && msg::lower(msg::trim(p->name)) == wanted) {
        player = p;
        break;
      }
  }
  if (!player && room->players.size() >= security_limits().max_players) {
    send_join_error(ws, GAME_FULL);
    co_return;
  }
  const bool reclaimed = static_cast<bool>(player);
  if (player) {
    player->name = name;
    // The same phone on a new socket: the old one must stop acting for it.
    take_over(player, ws);
    player->connected = true;
    player->last_beat = runtime::wall();
    player->seen_logos = false;
    player->seen_photos.clear();
    player->beats = false;
    player->prev_token = player->token;
    player->token = runtime::token_urlsafe(16);
    player->age = age;
    if (!avatar.empty()) player->avatar = std::move(avatar);
  } else {
    player = std::make_shared<Player>(new_pid(*room), name, age, ws, std::move(avatar));
    room->add_player(player);
  }
  b.room = room;
  b.player = player;
  ws->admit(false);

  assign_teams(*room);
  Json joined{{"type", "joined"},
              {"pid", player->pid},
              {"token", player->token},
              {"code", room->code},
              {"late", late},
              {"reclaimed", reclaimed}};
  if (name_taken(*room, *player)) joined["name_taken"] = true;
  _safe_send(ws, joined);
  push_lobby(room);
  cancel_empty_halt(*room);
  game_info("player JOIN  {} -> room {} (state={}, reclaimed={})", msg::log_value(name), room->code, room->state,
            reclaimed);
  if (late) {
    if (room->state == "question") player->joined_mid = room->game->index;
    // Excused from the step under way, and from that step only.
    player->joined_step = room->game->step;
    co_await resync(room, player);
  }
}

awaitable<void> rejoin(PlayBinding& b, const Socket& ws, const Json& m) {
  if (code_tries_blocked(b, ws)) {
    send_join_error(ws, TOO_MANY_TRIES);
    co_return;
  }
  const std::string code = room_code_of(m);
  RoomPtr room = ROOMS().find(code);
  if (!room) {
    b.clear();
    code_missed(b, ws);
    game_info("player REJOIN failed — room {} no longer exists", code.empty() ? "?" : msg::log_text(code, 8));
    send_join_error(ws, GAME_ENDED);
    co_return;
  }
  const std::string token = msg::trim(msg::as_text(field(m, "token")));
  PlayerPtr player;
  for (const auto& p : room->players)
    if (token_matches(token, p->token) || (p->prev_token && token_matches(token, *p->prev_token))) {
      player = p;
      break;
    }
  if (!player) {
    b.clear();
    game_info("room {}: player REJOIN failed — token not recognised", room->code);
    send_join_error(ws, REJOIN_REFUSED, true);
    co_return;
  }
  std::string away;
  if (player->dropped_at)
    away = " after " + std::to_string(static_cast<long long>(std::max(0.0, runtime::wall() - *player->dropped_at))) +
           "s away";
  game_info("player REJOIN {} -> room {} (state={}){}", msg::log_value(player->name), room->code, room->state, away);
  take_over(player, ws);
  player->connected = true;
  player->dropped_at.reset();
  player->last_beat = runtime::wall();
  player->beats = false;
  player->seen_logos = false;
  player->seen_photos.clear();
  b.room = room;
  b.player = player;
  ws->admit(false);
  _safe_send(ws, Json{{"type", "joined"}, {"pid", player->pid}, {"token", player->token}, {"code", room->code}});
  // Somebody is back: an empty-room hold started before must not halt the
  // game later on its old clock.
  cancel_empty_halt(*room);
  if (room->state == "lobby")
    push_lobby(room);
  else
    co_await resync(room, player);
}

awaitable<void> need_logo(const Socket& ws, const Json& m) {
  // A socket that asks faster than it reads gets nothing more until it has
  // caught up: asking must not make the server hold its pictures.
  send_pack_logo(ws, msg::as_text(field(m, "id")), security_limits().reply_backlog);
  co_return;
}

// True while the binding still names a player of a live room whose socket
// this still is; a kicked player's socket, or one another socket has taken
// the player over from, stops acting for it.
bool binding_live(PlayBinding& b, const Socket& ws) {
  if (!b.bound()) return false;
  if (!ROOMS().is_registered(*b.room) || b.room->find_player(b.player->pid) != b.player) {
    b.clear();
    return false;
  }
  if (b.player->ws != ws) {
    b.clear();
    ws->close();
    return false;
  }
  return true;
}

// A player nobody ever played as: nothing would be lost by removing it.
bool never_played(const Player& p) {
  return p.score == 0 && p.ledger.empty() && (!p.history.is_array() || p.history.empty());
}

}  // namespace

bool is_reaction(const std::string& emoji) {
  static const char* const REACTIONS[] = {"\U0001F389", "\U0001F44D", "\U0001F44F", "\U0001F480", "\U0001F525",
                                          "\U0001F602", "\U0001F62D", "\U0001F62E", "\U0001F914", "\u2764\uFE0F"};
  return std::find(std::begin(REACTIONS), std::end(REACTIONS), emoji) != std::end(REACTIONS);
}

std::vector<std::string> open_categories(const Room& room, const Player& player) {
  int youngest = 99;
  if (!room.players.empty()) {
    youngest = room.players.front()->age;
    for (const auto& p : room.players) youngest = std::min(youngest, p->age);
  }
  std::vector<std::string> packs(player.picked_packs.begin(),
                                 player.picked_packs.begin() +
                                     static_cast<long>(std::min(player.picked_packs.size(), MAX_PICKED_PACKS)));
  const Json cats =
      content::enabled_categories_for(youngest, msg::truthy(field(room.settings, "allow_adult")), packs);
  std::vector<std::string> out;
  for (const auto& c : cats) out.push_back(msg::as_text(field(c, "id")));
  return out;
}

void player_dropped(PlayBinding& b, const Socket& ws) {
  if (!b.bound()) return;
  RoomPtr room = b.room;
  PlayerPtr player = b.player;
  b.clear();
  // A newer socket speaks for this player now (or the player was kicked):
  // this close says nothing about them.
  if (player->ws != ws || room->find_player(player->pid) != player) return;
  player->connected = false;
  player->dropped_at = runtime::wall();
  const auto still = connected_players(*room).size();
  game_info("player DROP  {} in room {} (state={}, {} still connected)", msg::log_value(player->name), room->code,
            room->state, still);
  if (!ROOMS().is_registered(*room)) return;
  if (!between_games(room->state) && still == 0)
    schedule_empty_halt(room);
  else if (room->state != "over")
    push_lobby(room);
  // The one who dropped may have been the last the open phase waited for.
  if (!between_games(room->state) && game_hooks().recheck_moves)
    room->game->spawn([](GameHooks::Fn<> run, RoomPtr r) -> awaitable<void> { co_await run(r); }(
                          game_hooks().recheck_moves, room),
                      "recheck " + room->code);
}

awaitable<void> handle_play_message(PlayBinding& b, const Socket& ws, const Json& m) {
  const std::string type = msg::as_text(field(m, "type"));
  const bool live = binding_live(b, ws);
  if (!ws->is_open()) co_return;  // superseded by a newer socket, and closed
  if (live) {
    b.player->last_beat = runtime::wall();
    _note_rtt(*b.player, m);
  }
  if (type == "join" || type == "rejoin") {
    PlayBinding before = b;
    if (type == "join")
      co_await join(b, ws, m);
    else
      co_await rejoin(b, ws, m);
    // The socket now speaks for someone else, or nobody: the player it spoke
    // for has lost this socket, which must not leave them "connected". One
    // that never played is removed, so joining again and again cannot fill
    // a room with ghosts.
    if (before.bound() && before.player != b.player) {
      if (before.player->ws == ws && never_played(*before.player) && ROOMS().is_registered(*before.room) &&
          before.room->find_player(before.player->pid) == before.player) {
        before.room->remove_player(before.player->pid);
        before.player->connected = false;
        before.player->ws = nullptr;
        assign_teams(*before.room);
        push_lobby(before.room);
      } else {
        player_dropped(before, ws);
      }
    }
    co_return;
  }
  if (type == "need_logo") {
    co_await need_logo(ws, m);
    co_return;
  }
  if (!live) co_return;  // everything else waits for a join
  if (const PlayAction* action = find_play_action(type)) co_await (*action)(PlayContext{b, ws, m});
}

awaitable<void> play_endpoint(Socket ws) {
  ensure_heartbeat();
  PlayBinding b;
  for (;;) {
    auto in = co_await ws->receive_message();
    if (!in) break;
    JsonRead read;
    if (in->too_long)
      read.problem = JsonProblem::too_long;
    else
      read = msg::read_message(in->text, security_limits().phone_message_max);
    if (msg::over_a_limit(read)) {
      // Too long, too deep or too big in a part: no phone of ours sends such
      // a thing, but say so rather than drop it without a word.
      if (ws->backlog() < security_limits().reply_backlog)
        _safe_send(ws, Json{{"type", "error"}, {"message", msg::MESSAGE_REFUSED}});
      continue;
    }
    if (!read.ok()) {
      // Not a JSON object: the page is broken or not ours; end the connection.
      ws->close();
      break;
    }
    const Json* m = &read.value;
    try {
      co_await handle_play_message(b, ws, *m);
    } catch (...) {
      // A phone's message never takes the connection down with it.
      if (runtime::is_cancellation(std::current_exception())) throw;
      std::string what = "unknown error";
      try {
        throw;
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      game_warn("room {}: phone message {} failed: {}", b.room ? b.room->code : std::string("?"),
                msg::repr(msg::as_text(msg::field(*m, "type"))), msg::log_text(what, 200));
    }
  }
  player_dropped(b, ws);
}

}  // namespace ploverly
