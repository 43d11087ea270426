#include "server/core/lobby.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/lan_ips.h"
#include "server/core/msg_fields.h"
#include "server/core/rooms.h"
#include "server/core/shared_list.h"
#include "server/game/plan.h"
#include "server/game/settings.h"
#include "server/runtime/clock.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

// The packs a game started now would draw from, as a sorted list.
Json selected_packs(const Room& room) {
  Json out = Json::array();
  for (const auto& id : effective_packs(room)) out.push_back(id);
  return out;
}

Json pack_list() {
  Json packs = Json::array();
  for (const auto& [id, pack] : content::PACK_DB().items()) {
    Json entry = {{"id", id}, {"name", pack.contains("name") ? pack["name"] : Json(id)}};
    if (pack.contains("logo") && msg::truthy(pack["logo"])) entry["logo"] = pack["logo"];
    packs.push_back(std::move(entry));
  }
  return _logoless(packs);
}

Json team_list(const Room& room) {
  Json teams = Json::array();
  const int n = teams_in_play(room);
  for (int i = 0; i < n; ++i) {
    Json meta = team_meta(i, &room);
    meta["id"] = i;
    teams.push_back(std::move(meta));
  }
  return teams;
}

// The fields every screen shares, built once per send. `players` holds the
// whole entries (photos included) of the connected players; phones get
// trimmed copies. The host lists everyone, so a phone that dropped stays on
// the big screen, shown as away, until it is back or the host removes it.
struct LobbyParts {
  Json shared;  ///< type .. team_standings, players untrimmed
  Json packs;
  Json everyone;  ///< the host's `players`: every player, each marked `away`
};

LobbyParts lobby_parts(Room& room) {
  LobbyParts parts;
  Json& j = parts.shared;
  j = Json::object();
  j["type"] = "lobby";
  j["code"] = room.code;
  Json players = Json::array();
  parts.everyone = Json::array();
  const double now = runtime::wall();
  for (const auto& p : room.players) {
    Json entry = p->public_view();
    if (p->connected) players.push_back(entry);
    // Away as the heartbeat sees it: dropped, or connected but silent.
    entry["away"] = presence(*p, now) == "away";
    parts.everyone.push_back(std::move(entry));
  }
  j["players"] = std::move(players);
  j["categories"] = content::enabled_categories_for(youngest_age(room), setting_on(room, "allow_adult"),
                                                    std::nullopt);
  j["settings"] = room.settings;
  const bool teams_on = setting_on(room, "team_mode");
  j["team_mode"] = teams_on;
  j["teams"] = teams_on ? team_list(room) : Json();
  j["team_standings"] = teams_on ? team_standings(room) : Json();
  parts.packs = pack_list();
  return parts;
}

// Who holds the questions back by age: the youngest player (the first of them
// in join order, connected or not, as the plan's age gate counts them), with
// how many questions the gate keeps out that the adult setting alone would
// let in. None when no player holds any question back.
Json age_gate(const Room& room) {
  if (room.players.empty()) return Json();
  const int youngest = youngest_age(room);
  const bool adult_ok = setting_on(room, "allow_adult");
  long long held_back = 0;
  for (const auto& q : content::QUESTIONS()) {
    if (!adult_ok && msg::truthy(q.value("adult", Json(false)))) continue;
    if (q.value("min_age", 0LL) > youngest) ++held_back;
  }
  if (held_back == 0) return Json();
  for (const auto& p : room.players)
    if (p->age == youngest)
      return Json{{"pid", p->pid}, {"name", p->name}, {"age", youngest}, {"held_back", held_back}};
  return Json();
}

Json host_copy(Room& room, LobbyParts parts, bool resume) {
  Json j = std::move(parts.shared);
  j["players"] = std::move(parts.everyone);
  j["resume"] = resume;
  j["packs"] = std::move(parts.packs);
  Json errors = Json::array();
  for (const auto& e : content::PACK_ERRORS()) errors.push_back(e);
  j["pack_errors"] = std::move(errors);
  j["override_enabled"] = setting_on(room, "override_enabled");
  j["override_packs"] = room.settings.value("override_packs", Json::array());
  j["override_categories"] = room.settings.value("override_categories", Json::array());
  j["selected_packs"] = selected_packs(room);
  Json setups = Json::array();
  for (const auto& name : setup_names()) setups.push_back(name);
  j["setups"] = std::move(setups);
  j["first_run"] = !tour_done();
  j["active_setup"] = room.active_setup ? Json(*room.active_setup) : Json();
  Json ips = Json::array();
  for (const auto& ip : lan_ips()) ips.push_back(ip);
  j["lan_ips"] = std::move(ips);
  j["age_gate"] = age_gate(room);
  return j;
}

// The phone's own fields, which follow the shared ones in its lobby: those
// before the (shared) pack list, and those after it.
struct PersonalPart {
  Json before;
  Json after;
};

// The room's flags that close every phone's lobby, the same for all.
Json phone_flags(const Room& room) {
  Json k = Json::object();
  k["override_enabled"] = setting_on(room, "override_enabled");
  k["music_stream"] = room.stream_music;
  k["moments_stream"] = room.stream_moments;
  k["gifs_stream"] = room.stream_gifs;
  k["online_mode"] = setting_on(room, "online_mode");
  return k;
}

PersonalPart personal_part(Room& room, const Player& player, const Json& available) {
  const bool teams_on = setting_on(room, "team_mode");
  PersonalPart part{Json::object(), Json::object()};
  Json& j = part.before;
  j["you"] = player.pid;
  j["your_category"] = player.category ? Json(*player.category) : Json();
  j["your_team"] = player.team ? Json(*player.team) : Json();
  j["your_team_meta"] = teams_on && player.team ? team_meta(*player.team, &room) : Json();
  Json& k = part.after;
  k["your_packs"] = player.picked_packs;
  k["your_categories"] = player.picked_categories;
  k["your_available_categories"] = available;
  Json flags = phone_flags(room);
  for (auto& [key, v] : flags.items()) k[key] = std::move(v);
  return part;
}

std::vector<std::string> first_two(const Player& player) {
  return std::vector<std::string>(player.picked_packs.begin(),
                                  player.picked_packs.begin() + std::min<std::size_t>(2, player.picked_packs.size()));
}

Json available_categories(Room& room, const Player& player) {
  return content::enabled_categories_for(youngest_age(room), setting_on(room, "allow_adult"), first_two(player));
}

// What every phone's lobby shares, serialised once per send: the player list
// entry by entry (photos turned into markers), and the text of the other
// shared fields either side of it.
struct PhoneLobby {
  SharedList players;
  std::unordered_map<const Player*, std::size_t> row;  ///< where each phone is listed
  std::string head;  ///< `{"type":..,"code":..,"players":`
  std::string rest;  ///< `,"categories":..,"team_standings":..` (not closed)
  std::string packs;  ///< the pack list's text
  std::string tail;   ///< `,"override_enabled":..,"online_mode":..}` (phone_flags)
  bool teams_on;
  std::map<int, std::string> team_metas;
  // Phones with the same first two packs have the same categories to pick
  // from: serialised once for each such choice.
  std::map<std::vector<std::string>, std::string> available;

  PhoneLobby(Room& room, const LobbyParts& parts)
      : players(parts.shared["players"], entry_text),
        packs(json_text(parts.packs)),
        teams_on(setting_on(room, "team_mode")) {
    // The flags after the categories: "{...}" with its brace turned into a comma.
    tail = json_text(phone_flags(room));
    tail[0] = ',';
    std::size_t i = 0;
    for (const auto& p : room.players)
      if (p->connected) row.emplace(p.get(), i++);
    // The shared members written out one by one, as the whole object would
    // serialise them, with the list's place left open between head and rest
    // (nothing is copied: the settings alone are dozens of members).
    head = "{";
    std::string* out = &head;
    bool first = true;
    for (const auto& [k, v] : parts.shared.items()) {
      if (!first) *out += ',';
      first = false;
      *out += json_text(Json(k));
      *out += ':';
      if (k != "players") {
        *out += json_text(v);
        continue;
      }
      out = &rest;
      // A cut list says how long the whole one is.
      if (players.cut()) rest = ",\"players_total\":" + std::to_string(players.size());
    }
  }

  // A phone's text of a lobby entry: a photo turned into its marker; an
  // entry without one (most of them) serialised as it stands, not copied.
  static std::string entry_text(const Json& entry) {
    const auto avatar = entry.is_object() ? entry.find("avatar") : entry.end();
    if (avatar != entry.end() && avatar->is_object() && avatar->contains("photo")) return json_text(_trim_player(entry));
    return json_text(entry);
  }

  std::string text_for(Room& room, const Player& player) {
    std::optional<std::size_t> own;
    if (auto it = row.find(&player); it != row.end()) own = it->second;
    auto key = first_two(player);
    auto found = available.find(key);
    if (found == available.end())
      found = available.emplace(std::move(key), json_text(available_categories(room, player))).first;
    // The player's own fields, written straight out in the order of the
    // message built whole (personal_part): they are a handful of values,
    // and this runs for every phone of the room.
    std::string out;
    out.reserve(head.size() + players.longest_text() + rest.size() + packs.size() + found->second.size() + tail.size() + 256);
    out += head;
    players.append_to(out, own);
    out += rest;
    out += ",\"you\":";
    out += json_text(Json(player.pid));
    out += ",\"your_category\":";
    out += player.category ? json_text(Json(*player.category)) : "null";
    out += ",\"your_team\":";
    out += player.team ? std::to_string(*player.team) : "null";
    out += ",\"your_team_meta\":";
    out += teams_on && player.team ? team_meta_text(room, *player.team) : "null";
    out += ",\"packs\":";
    out += packs;
    out += ",\"your_packs\":";
    out += json_text(Json(player.picked_packs));
    out += ",\"your_categories\":";
    out += json_text(Json(player.picked_categories));
    out += ",\"your_available_categories\":";
    out += found->second;
    out += tail;
    return out;
  }

  // The text of a team's meta, once per team and send.
  const std::string& team_meta_text(Room& room, int team) {
    auto it = team_metas.find(team);
    if (it == team_metas.end()) it = team_metas.emplace(team, json_text(team_meta(team, &room))).first;
    return it->second;
  }
};

Json player_copy(Room& room, const LobbyParts& parts, const Player& player) {
  Json j = Json::object();
  for (const auto& [k, v] : parts.shared.items()) {
    if (k != "players") {
      j[k] = v;
      continue;
    }
    Json trimmed = Json::array();
    for (const auto& entry : v) trimmed.push_back(_trim_player(entry, &player));
    j[k] = std::move(trimmed);
  }
  PersonalPart own = personal_part(room, player, available_categories(room, player));
  for (auto& [k, v] : own.before.items()) j[k] = std::move(v);
  j["packs"] = parts.packs;
  for (auto& [k, v] : own.after.items()) j[k] = std::move(v);
  return j;
}

bool loop_running() {
  auto* loop = runtime::current_loop();
  return loop && !loop->stopped();
}

// The flusher's send: as _send_lobby, with the phones' copies going out
// SEND_CHUNK phones per turn of the loop. Above LIST_FULL_MAX players the
// host's copy, the whole list, goes after the phones' rather than before:
// building and writing it first held every phone's copy back for it.
runtime::awaitable<void> send_lobby_paced(RoomPtr room, bool host_only) {
  Room& r = *room;
  LobbyParts parts = lobby_parts(r);
  std::optional<PhoneLobby> phones;
  if (!host_only) phones.emplace(r, parts);
  const bool host_last = phones && phones->players.size() > LIST_FULL_MAX;
  // The host's copy takes the shared fields over: the phones' are made.
  if (!host_last) to_host(r, host_copy(r, std::move(parts), false));
  if (phones) {
    const auto players = r.players;
    const std::string state = r.state;
    std::size_t sent = 0;
    for (const auto& p : players) {
      if (!p->connected || !p->ws) continue;
      if (sent > 0 && sent % SEND_CHUNK == 0) {
        co_await runtime::yield();
        if (r.state != state) {
          // A game started meanwhile: the phones are on their next screen.
          if (!host_last) break;
          // The host has not had this lobby, and it would now arrive after
          // the game's first messages: it gets a fresh one at the next flush.
          r.lobby_dirty = true;
          co_return;
        }
        if (!p->connected || !p->ws) continue;
      }
      _safe_send(p->ws, std::make_shared<const std::string>(phones->text_for(r, *p)));
      ++sent;
    }
  }
  if (host_last) to_host(r, host_copy(r, std::move(parts), false));
  ensure_trickle(room);
}

runtime::awaitable<void> flusher(RoomPtr room, std::shared_ptr<Task> self) {
  try {
    for (;;) {
      co_await runtime::sleep(LOBBY_COALESCE);
      if (!room->lobby_dirty) break;
      // A host that is behind gets its lobby once it has caught up (the
      // update stays due); phones' picks must never pile up in its queue.
      if (room->host && room->host->backlog() >= security_limits().host_lobby_backlog) continue;
      room->lobby_dirty = false;
      // A game started or ended inside the window: the phones are already
      // on their next screen, so only the host's lobby is refreshed.
      // Mid-game only the host's roster follows, whatever the window saw.
      const bool host_only = room->state != room->lobby_state || !between_games(room->state);
      co_await send_lobby_paced(room, host_only);
    }
  } catch (const std::exception& e) {
    if (!runtime::is_cancellation(std::current_exception())) game_warn("lobby flush failed: {}", e.what());
  } catch (...) {
    game_warn("lobby flush failed: {}", "unknown error");
  }
  // Only forget the task when it is still this one: a cancelled flusher may
  // already have been replaced by a fresh one.
  if (room->lobby_task == *self) room->lobby_task = Task();
}

}  // namespace

int teams_in_play(const Room& room) {
  auto n = msg::as_int(msg::field(room.settings, "team_count"));
  if (!n) return 2;
  return static_cast<int>(std::clamp<long long>(*n, 2, 4));
}

Json team_meta(int team, const Room* room) {
  const int idx = ((team % 4) + 4) % 4;
  const TeamInfo& t = TEAMS[idx];
  std::string name = t.name;
  if (room) {
    const Json& names = msg::field(room->settings, "team_names");
    if (names.is_array() && static_cast<std::size_t>(idx) < names.size()) {
      const std::string given = msg::trim(msg::as_text(names[idx]));
      if (!given.empty()) name = msg::cut(given, TEAM_NAME_MAX);
    }
  }
  return Json{{"name", name}, {"emoji", t.emoji}, {"color", t.color}};
}

void assign_teams(Room& room) {
  if (!setting_on(room, "team_mode")) {
    for (auto& p : room.players) p->team.reset();
    return;
  }
  const int n = teams_in_play(room);
  // Once a game runs, everyone keeps the team they play for, so a team's
  // score stays what its members made: only a newcomer is placed, on the
  // smallest team. Dealing afresh is for the lobby.
  const bool keep_teams = !between_games(room.state);
  std::array<int, 4> sizes{};
  std::vector<Player*> loose;
  for (auto& p : room.players) {
    const bool valid = p->team && *p->team >= 0 && *p->team < n;
    if (valid && (p->team_pinned || keep_teams)) {
      ++sizes[*p->team];
    } else {
      p->team_pinned = false;
      loose.push_back(p.get());
    }
  }
  for (Player* p : loose) {
    int best = 0;
    for (int t = 1; t < n; ++t)
      if (sizes[t] < sizes[best]) best = t;
    p->team = best;
    ++sizes[best];
  }
}

bool set_team(Room& room, const std::string& pid, const Json& team) {
  auto p = room.find_player(pid);
  if (!p) return false;
  if (team.is_null()) {
    p->team_pinned = false;
    assign_teams(room);
    return true;
  }
  auto t = msg::as_int(team);
  if (!t || *t < 0 || *t >= teams_in_play(room)) return false;
  p->team = static_cast<int>(*t);
  p->team_pinned = true;
  assign_teams(room);
  return true;
}

void release_all_teams(Room& room) {
  for (auto& p : room.players) p->team_pinned = false;
  assign_teams(room);
}

Json team_standings(const Room& room) {
  Json out = Json::array();
  if (!setting_on(room, "team_mode")) return out;
  const int n = teams_in_play(room);
  std::array<long long, 4> score{};
  std::array<int, 4> members{};
  for (const auto& p : room.players) {
    if (!p->team || *p->team < 0 || *p->team >= n) continue;
    score[*p->team] += p->score;
    ++members[*p->team];
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[a] > score[b]; });
  for (int i : order) {
    Json row = Json::object();
    row["id"] = i;
    const Json meta = team_meta(i, &room);
    for (const auto& [k, v] : meta.items()) row[k] = v;
    row["score"] = score[i];
    row["members"] = members[i];
    out.push_back(std::move(row));
  }
  return out;
}

Json lobby_for_host(Room& room, bool resume) { return host_copy(room, lobby_parts(room), resume); }

Json lobby_for_player(Room& room, const Player& player) {
  return player_copy(room, lobby_parts(room), player);
}

std::string _phone_lobby_text(Room& room, const Player& player) {
  const LobbyParts parts = lobby_parts(room);
  PhoneLobby phones(room, parts);
  return phones.text_for(room, player);
}

void _send_lobby(Room& room, bool resume, bool host_only) {
  LobbyParts parts = lobby_parts(room);
  std::optional<PhoneLobby> phones;
  // Mid-game a phone is on the game's screen: a lobby would throw it back
  // to the lobby. Only the host's roster follows joins and drops then.
  if (!between_games(room.state)) host_only = true;
  if (!host_only) phones.emplace(room, parts);
  to_host(room, host_copy(room, std::move(parts), resume));
  if (phones) {
    // A copy of the list: a send never changes the players, but stay safe.
    const auto players = room.players;
    for (const auto& p : players)
      if (p->connected && p->ws) _safe_send(p->ws, std::make_shared<const std::string>(phones->text_for(room, *p)));
  }
  ensure_trickle(room);
}

void push_lobby(const RoomPtr& room, bool resume, bool host_only) {
  if (!room) return;
  if (resume || host_only) {
    _send_lobby(*room, resume, host_only);
    return;
  }
  room->lobby_dirty = true;
  room->lobby_state = room->state;
  if (runtime::_pending_here(room->lobby_task)) return;
  if (loop_running()) {
    auto self = std::make_shared<Task>();
    *self = runtime::spawn(flusher(room, self), "lobby flusher " + room->code);
    room->lobby_task = *self;
    if (room->lobby_task) return;
  }
  // No loop to coalesce on: send at once.
  room->lobby_dirty = false;
  _send_lobby(*room);
}

void push_lobby(Room& room, bool resume, bool host_only) {
  RoomPtr ptr = ROOMS().find(room.code);
  if (ptr.get() == &room) {
    push_lobby(ptr, resume, host_only);
    return;
  }
  // Not the registered room: nothing keeps it alive for a flusher.
  room.lobby_dirty = false;
  _send_lobby(room, resume, host_only);
}

runtime::awaitable<void> _lobby_flusher(RoomPtr room) {
  auto self = std::make_shared<Task>(room->lobby_task);
  co_await flusher(std::move(room), std::move(self));
}

}  // namespace ploverly
