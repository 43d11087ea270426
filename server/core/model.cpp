/*
 * Answers who is in a room, who counts as present or answering right now, and which room a code
 * belongs to. A room's player list comes with a pid-to-position index that is checked against the
 * list on lookup and rebuilt when the two disagree, so finding, adding and removing players all go
 * through index_position. Presence is worked out from the connected flag and the age of the last
 * beat each time it is asked for. The registry holds its rooms both by code and in a list, and add
 * and remove keep the two in step.
 */
#include <algorithm>

#include "server/core/room.h"
#include "server/core/rooms.h"
#include "server/core/msg_fields.h"
#include "server/core/settings_keys.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"

namespace ploverly {

// last_beat starts at the time of creation, so a player's silence is measured from then.
Player::Player(std::string pid_, std::string name_, int age_, Socket ws_, Json avatar_)
    : pid(std::move(pid_)),
      name(std::move(name_)),
      age(age_),
      ws(std::move(ws_)),
      avatar(std::move(avatar_)),
      token(runtime::token_urlsafe(12)),
      last_beat(runtime::wall()) {}

// Leaves out the token. An unset category or team is written as null, so both keys are present in
// each entry.
Json Player::public_view() const {
  Json j = Json::object();
  // Room for every member and the host's `away` mark: one allocation for
  // the entry instead of one each time it outgrows its storage.
  j.get_ref<Json::object_t&>().reserve(9);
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

std::string presence(const Player& p) { return presence(p, runtime::wall()); }

std::string presence(const Player& p, double now) {
  if (!p.connected) return "away";
  // A page that never beats is never shut out while its socket is open.
  if (!p.beats) return "here";
  // A silence that reaches both limits reads as "away", because that one is tested first.
  const double quiet = now - p.last_beat;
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

// Gives players.size() when the pid is not in the list. Although const, it may rebuild
// player_index_.
std::size_t Room::index_position(const std::string& pid) const {
  // An indexed position is trusted only if it is in range and that slot really holds this pid, so
  // a stale entry counts as a miss.
  auto hit = [&]() -> std::size_t {
    auto it = player_index_.find(pid);
    if (it == player_index_.end()) return players.size();
    const std::size_t at = it->second;
    return at < players.size() && players[at] && players[at]->pid == pid ? at : players.size();
  };
  std::size_t at = hit();
  if (at < players.size()) return at;
  // An index as long as the list, with no stale hit, is in step with it: the
  // pid is simply not here. Otherwise the list was edited behind our back.
  if (player_index_.size() == players.size() && !player_index_.count(pid)) return players.size();
  // If two players share a pid, emplace keeps the earlier position.
  player_index_.clear();
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i]) player_index_.emplace(players[i]->pid, i);
  return hit();
}

PlayerPtr Room::find_player(const std::string& pid) const {
  const std::size_t at = index_position(pid);
  return at < players.size() ? players[at] : nullptr;
}

void Room::add_player(PlayerPtr p) {
  // A player with a known pid takes over the old one's place, so the list order does not change.
  const std::size_t at = index_position(p->pid);
  if (at < players.size()) {
    players[at] = std::move(p);
    return;
  }
  // Both lines depend on their order: the new position is the size before the push, and p is empty
  // once moved.
  player_index_[p->pid] = players.size();
  players.push_back(std::move(p));
}

PlayerPtr Room::remove_player(const std::string& pid) {
  const std::size_t at = index_position(pid);
  if (at >= players.size()) return nullptr;
  // This copy keeps the player alive after the erase, which matters when pid refers to that
  // player's own field and is read again below.
  PlayerPtr p = players[at];
  players.erase(players.begin() + static_cast<std::ptrdiff_t>(at));
  // Later players moved up one place.
  player_index_.erase(pid);
  // Taking out position 1 of 4 rewrites the entries for positions 1 and 2.
  for (std::size_t i = at; i < players.size(); ++i)
    if (players[i]) player_index_[players[i]->pid] = i;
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
  const double now = runtime::wall();
  for (const auto& p : room.players)
    if (presence(*p, now) != "away") out.push_back(p);
  return out;
}

// False for a player without a joined_step; room.game is read only when there is one.
bool joined_this_step(const Room& room, const Player& p) {
  return p.joined_step && *p.joined_step == room.game->step;
}

bool counts_as_answering(const Room& room, const Player& p, double now) {
  // presence(p, now) == "here", without making the text: this runs for every
  // player on every count.
  if (!p.connected || joined_this_step(room, p)) return false;
  return !p.beats || now - p.last_beat < UNSTEADY_AFTER;
}

bool counts_as_answering(const Room& room, const Player& p) { return counts_as_answering(room, p, runtime::wall()); }

std::size_t count_answering(const Room& room) {
  std::size_t n = 0;
  const double now = runtime::wall();
  for (const auto& p : room.players)
    if (counts_as_answering(room, *p, now)) ++n;
  return n;
}

std::size_t count_connected(const Room& room) {
  std::size_t n = 0;
  for (const auto& p : room.players)
    if (p->connected) ++n;
  return n;
}

// A stored null counts as absent, just like a missing key.
bool setting_on(const Room& room, const char* key, bool if_absent) {
  const Json& v = msg::field(room.settings, key);
  return v.is_null() ? if_absent : msg::truthy(v);
}

std::vector<PlayerPtr> answering_players(const Room& room) {
  std::vector<PlayerPtr> out;
  const double now = runtime::wall();
  for (const auto& p : room.players)
    if (counts_as_answering(room, *p, now)) out.push_back(p);
  return out;
}

RoomPtr RoomRegistry::find(const std::string& code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : it->second;
}

void RoomRegistry::add(RoomPtr room) {
  // Without this, emplace would keep the old room under the code while the list gained the new
  // one.
  remove(room->code);
  by_code_.emplace(room->code, room);
  rooms_.push_back(std::move(room));
}

RoomPtr RoomRegistry::remove(const std::string& code) {
  auto found = by_code_.find(code);
  if (found == by_code_.end()) return nullptr;
  RoomPtr r = found->second;
  by_code_.erase(found);
  rooms_.erase(std::find(rooms_.begin(), rooms_.end(), r));
  return r;
}

// Compares addresses, so a room replaced by another with the same code is no longer registered.
bool RoomRegistry::is_registered(const Room& room) const {
  auto r = find(room.code);
  return r.get() == &room;
}

RoomRegistry& ROOMS() {
  static RoomRegistry registry;
  return registry;
}

// Does not reserve the code: until a room with it is added, a later call may return the same one.
std::string new_code() {
  for (;;) {
    std::string code;
    for (int i = 0; i < 4; ++i) code += CODE_ALPHABET[runtime::rand_int(0, 31)];
    if (!ROOMS().contains(code)) return code;
  }
}

// Only builds the room; ROOMS() does not know it until it is added.
RoomPtr make_room(const std::string& code) { return std::make_shared<Room>(code); }

}  // namespace ploverly
