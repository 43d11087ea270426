#include <algorithm>

#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/core/settings_keys.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"

namespace ploverly {

Player::Player(std::string pid_, std::string name_, int age_, Socket ws_, Json avatar_)
    : pid(std::move(pid_)),
      name(std::move(name_)),
      age(age_),
      ws(std::move(ws_)),
      avatar(std::move(avatar_)),
      token(runtime::token_urlsafe(12)),
      last_beat(runtime::wall()) {}

Json Player::public_view() const {
  Json j = Json::object();
  j["pid"] = pid;
  j["name"] = name;
  j["score"] = score;
  j["category"] = category ? Json(*category) : Json();
  j["connected"] = connected;
  j["avatar"] = avatar;
  j["team"] = team ? Json(*team) : Json();
  j["team_pinned"] = team_pinned;
  return j;
}

std::string presence(const Player& p) {
  if (!p.connected) return "away";
  // A page that never beats is never shut out while its socket is open.
  if (!p.beats) return "here";
  const double quiet = runtime::wall() - p.last_beat;
  if (quiet >= AWAY_AFTER) return "away";
  if (quiet >= UNSTEADY_AFTER) return "unsteady";
  return "here";
}

bool between_games(const std::string& state) { return state == "lobby" || state == "over"; }

Room::Room(std::string code_)
    : code(std::move(code_)),
      settings(default_settings()),
      host_token(runtime::token_urlsafe(12)),
      host_pin(runtime::secure_digits(6)),
      host_last_seen(runtime::wall()),
      race_tick_ms(RACE_TICK_MS) {}

PlayerPtr Room::find_player(const std::string& pid) const {
  for (const auto& p : players)
    if (p->pid == pid) return p;
  return nullptr;
}

void Room::add_player(PlayerPtr p) {
  for (auto& q : players)
    if (q->pid == p->pid) {
      q = std::move(p);
      return;
    }
  players.push_back(std::move(p));
}

PlayerPtr Room::remove_player(const std::string& pid) {
  auto it = std::find_if(players.begin(), players.end(), [&](const PlayerPtr& p) { return p->pid == pid; });
  if (it == players.end()) return nullptr;
  PlayerPtr p = *it;
  players.erase(it);
  return p;
}

std::vector<PlayerPtr> connected_players(const Room& room) {
  std::vector<PlayerPtr> out;
  for (const auto& p : room.players)
    if (p->connected) out.push_back(p);
  return out;
}

std::vector<PlayerPtr> present_players(const Room& room) {
  std::vector<PlayerPtr> out;
  for (const auto& p : room.players)
    if (presence(*p) != "away") out.push_back(p);
  return out;
}

std::vector<PlayerPtr> answering_players(const Room& room) {
  std::vector<PlayerPtr> out;
  for (const auto& p : room.players)
    if (p->connected && presence(*p) == "here" && !(p->joined_mid && *p->joined_mid == room.index))
      out.push_back(p);
  return out;
}

RoomPtr RoomRegistry::find(const std::string& code) const {
  for (const auto& r : rooms_)
    if (r->code == code) return r;
  return nullptr;
}

void RoomRegistry::add(RoomPtr room) {
  remove(room->code);
  rooms_.push_back(std::move(room));
}

RoomPtr RoomRegistry::remove(const std::string& code) {
  auto it = std::find_if(rooms_.begin(), rooms_.end(), [&](const RoomPtr& r) { return r->code == code; });
  if (it == rooms_.end()) return nullptr;
  RoomPtr r = *it;
  rooms_.erase(it);
  return r;
}

bool RoomRegistry::is_registered(const Room& room) const {
  auto r = find(room.code);
  return r.get() == &room;
}

RoomRegistry& ROOMS() {
  static RoomRegistry registry;
  return registry;
}

std::string new_code() {
  for (;;) {
    std::string code;
    for (int i = 0; i < 4; ++i) code += CODE_ALPHABET[runtime::rand_int(0, 31)];
    if (!ROOMS().contains(code)) return code;
  }
}

RoomPtr make_room(const std::string& code) { return std::make_shared<Room>(code); }

}  // namespace ploverly
