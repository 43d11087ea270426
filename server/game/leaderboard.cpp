/*
 * Builds score rows for one game and keeps running totals per person across games.
 * record_room_totals adds a finished board to room.room_totals under the key made by _ident_key,
 * and room_standings reads the totals back under the same key, adding live scores while a game
 * runs. Both sides must build keys the same way, or one person would split into two rows.
 */
#include "server/game/leaderboard.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/text_util.h"
#include "server/core/delivery.h"
#include "server/core/msg_fields.h"

namespace ploverly {

namespace {

// JSON text with sorted keys, ", " and ": " between items, and every
// character beyond ASCII escaped: the form identity keys have always used,
// so the same avatar always gives the same key.
void write_canonical(const nlohmann::json& v, std::string& out) {
  // Written by hand because the library's compact dump puts no space after "," and ":". Keys and
  // plain values still go through dump, which escapes them and replaces invalid UTF-8 instead of
  // throwing.
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [k, item] : v.items()) {  // nlohmann::json keeps keys sorted
      if (!first) out += ", ";
      first = false;
      out += nlohmann::json(k).dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace);
      out += ": ";
      write_canonical(item, out);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      write_canonical(v[i], out);
    }
    out += ']';
  } else {
    out += v.dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace);
  }
}

// A missing or unreadable number counts as 0.
long long whole(const Json& v) { return msg::as_int(v).value_or(0); }

}  // namespace

Json leaderboard(const Room& room) {
  // Sorting a copy of the pointers leaves the order of room.players alone.
  std::vector<PlayerPtr> players = room.players;
  std::stable_sort(players.begin(), players.end(),
                   [](const PlayerPtr& a, const PlayerPtr& b) { return a->score > b->score; });
  Json rows = Json::array();
  for (const auto& p : players)
    rows.push_back({{"pid", p->pid},
                    {"name", p->name},
                    {"score", p->score},
                    {"connected", p->connected},
                    {"avatar", _light_avatar(p->avatar)},
                    {"team", p->team ? Json(*p->team) : Json()}});
  return rows;
}

std::string _ident_key(const std::string& name, const Json& avatar) {
  // " Ann " without an avatar gives "ann|". Two people with the same name and avatar get the same
  // key and so share one total.
  std::string key = content::lower(content::trim(name)) + "|";
  if (!msg::truthy(avatar)) return key;
  try {
    std::string text;
    // Going through text into nlohmann::json sorts the keys, whatever order Json holds them in.
    // The result joins the key only once it is complete, so a failure leaves the plain name and
    // "|".
    write_canonical(nlohmann::json::parse(avatar.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)),
                    text);
    key += text;
  } catch (const std::exception&) {
    // An avatar that cannot be written counts as none.
  }
  return key;
}

void record_room_totals(Room& room, const Json& board) {
  if (!room.room_totals.is_object()) room.room_totals = Json::object();
  if (board.is_array()) {
    msg::MemberIndex totals(room.room_totals);
    for (const auto& row : board) {
      const std::string name = msg::as_text(msg::field(row, "name"));
      // Someone no longer in the room has no avatar to look up, so their key is the name and "|"
      // alone.
      const auto player = room.find_player(msg::as_text(msg::field(row, "pid")));
      const Json avatar = player ? player->avatar : Json();
      const std::string key = _ident_key(name, avatar);
      Json& entry = totals[key];
      // A person's first finished game starts from a zeroed entry, and the additions below then
      // work the same for old and new entries.
      if (!entry.is_object()) entry = {{"name", name}, {"avatar", Json()}, {"score", 0}, {"games", 0}};
      entry["name"] = name;
      if (msg::truthy(avatar)) entry["avatar"] = avatar;
      entry["score"] = whole(msg::field(entry, "score")) + whole(msg::field(row, "score"));
      entry["games"] = whole(msg::field(entry, "games")) + 1;
    }
  }
  // Counted even when the board is not an array.
  room.games_played += 1;
}

Json room_standings(const Room& room) {
  Json rows = Json::array();
  // Maps a key to a row's index rather than its address, because push_back may move the rows.
  std::unordered_map<std::string, std::size_t> at;
  if (room.room_totals.is_object()) {
    for (const auto& [key, entry] : room.room_totals.items()) {
      std::string name = msg::as_text(msg::field(entry, "name"));
      at[key] = rows.size();
      rows.push_back({{"pid", key},
                      {"name", name.empty() ? "Player" : name},
                      {"avatar", msg::field(entry, "avatar")},
                      {"score", whole(msg::field(entry, "score"))},
                      {"games", whole(msg::field(entry, "games"))}});
    }
  }
  // While a game runs its scores are not in the totals yet; between games
  // the last game is already counted, and adding the kept scores again would
  // count it twice.
  if (!between_games(room.state)) {
    for (const auto& p : room.players) {
      if (!p->connected) continue;
      const std::string key = _ident_key(p->name, p->avatar);
      auto it = at.find(key);
      if (it == at.end()) {
        it = at.emplace(key, rows.size()).first;
        rows.push_back({{"pid", key}, {"name", p->name}, {"avatar", Json()}, {"score", 0}, {"games", 0}});
      }
      Json& row = rows[it->second];
      row["name"] = p->name.empty() ? "Player" : p->name;
      if (msg::truthy(p->avatar)) row["avatar"] = p->avatar;
      // With 120 from finished games and 80 in the running one, the row shows 200. Games stays as
      // it was until the game is recorded.
      row["score"] = row["score"].get<long long>() + p->score;
    }
  }
  std::vector<Json> sorted(rows.begin(), rows.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
    return a["score"].get<long long>() > b["score"].get<long long>();
  });
  return Json(sorted);
}

}  // namespace ploverly
