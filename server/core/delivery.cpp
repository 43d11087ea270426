/*
 * Carries messages to the host page, the players and, through one installed callback, the
 * scoreboard screens. Json is serialised by `frame` and handed to a socket, with exceptions caught
 * here and a bool as the only sign of failure. A host message goes on to update players' best and
 * worst places and to trigger the scoreboard push. Pictures take a separate path: the helpers
 * strip them from entries and leave markers, and a coroutine sends them singly, using per-screen
 * "seen" marks on the room and its players to know what is still owed.
 */
#include "server/core/delivery.h"

#include <boost/system/system_error.hpp>

#include "content/packs.h"
#include "server/core/gamelog.h"
#include "server/core/guards.h"
#include "server/core/msg_fields.h"
#include "server/core/rooms.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

// Null and the empty string count as no photo, while any other value counts, even a non-string.
// The `contains` test must come first, since indexing a const Json by a missing key is not
// allowed.
bool has_photo(const Json& avatar) {
  return avatar.is_object() && avatar.contains("photo") && !avatar["photo"].is_null() &&
         !(avatar["photo"].is_string() && avatar["photo"].get_ref<const std::string&>().empty());
}

/// Place tracking for the comeback highlights: a row at position i is place i + 1.
void track_places(Room& room, const Json& board) {
  int place = 0;
  for (const auto& row : board) {
    // Counted before the row is checked, so a malformed or unknown row still uses up its place: if
    // row 0 has no pid, row 1 is still place 2.
    ++place;
    if (!row.is_object()) continue;
    auto it = row.find("pid");
    if (it == row.end() || !it->is_string()) continue;
    auto p = room.find_player(it->get<std::string>());
    if (!p) continue;
    if (place > p->_worst_rank) p->_worst_rank = place;
    if (place < p->_best_rank) p->_best_rank = place;
  }
}

}  // namespace

bool _safe_send(const Socket& ws, const std::shared_ptr<const std::string>& text) {
  if (!ws || !text) return false;
  try {
    return ws->send(text);
  } catch (...) {
    return false;
  }
}

// Serialising happens inside this try, so a message `frame` cannot turn into text gives false,
// just like a refused send.
bool _safe_send(const Socket& ws, const Json& msg) {
  if (!ws) return false;
  try {
    return _safe_send(ws, frame(msg));
  } catch (...) {
    return false;
  }
}

bool to_host(Room& room, const Json& msg) {
  bool sent = false;
  std::shared_ptr<const std::string> text;
  try {
    text = frame(msg);
  } catch (...) {
    // Cannot be measured, so it is not logged; the send below fails the same way.
  }
  if (text) {
    const auto size = msg::char_len(*text);
    if (size >= BIG_PAYLOAD) {
      // The log shows "?" for a message without a type, and the JSON text of a type that is not a
      // string.
      std::string type = "?";
      if (msg.is_object() && msg.contains("type")) {
        const auto& t = msg["type"];
        type = t.is_string() ? t.get<std::string>() : t.dump();
      }
      game_info("payload.big host room={} type={} bytes={}", room.code, type, size);
    }
    sent = _safe_send(room.host, text);
  }
  // Runs whether or not the host got the message, so places and scoreboards keep up while no host
  // is connected. An exception here leaves `sent` as it was.
  try {
    if (msg.is_object()) {
      auto it = msg.find("leaderboard");
      if (it != msg.end() && it->is_array()) track_places(room, *it);
    }
    echo_to_scoreboards(room, msg);
  } catch (...) {
  }
  return sent;
}

bool relay_to_host(Room& room, const Json& msg) {
  // The null test guards the backlog read. A backlog exactly at the limit already drops the
  // message.
  if (!room.host || room.host->backlog() >= security_limits().host_relay_backlog) return false;
  return to_host(room, msg);
}

namespace {
// Returns a reference to one static pointer, so the setter writes the same slot the echo reads. It
// starts null, and until it is set the echo pushes nothing.
void (*&scoreboard_push())(Room&) {
  static void (*push)(Room&) = nullptr;
  return push;
}
}  // namespace

void echo_to_scoreboards(Room& room, const Json& msg) {
  if (room.spectators.empty() || !msg.is_object()) return;
  const bool has_board = msg.contains("leaderboard");
  const std::string type = msg.value("type", "");
  // A new question changes the phase and the count the scoreboard shows, so
  // it is pushed then as well (still one snapshot for every scoreboard).
  if (!has_board && type != "lobby" && type != "game_over" && type != "question") return;
  if (scoreboard_push()) scoreboard_push()(room);
}

void set_scoreboard_push(void (*push)(Room&)) { scoreboard_push() = push; }

bool to_player(Player& player, const Json& msg) {
  if (!player.connected) return false;
  return _safe_send(player.ws, msg);
}

void to_all_players(Room& room, const Json& msg) {
  std::shared_ptr<const std::string> text;
  try {
    text = frame(msg);
  } catch (...) {
    return;
  }
  // A snapshot: a send may make a page react and the player list change.
  const auto players = room.players;
  // The copied list shares its players with the room, so `connected` is read live and someone who
  // drops during the loop is skipped.
  for (const auto& p : players)
    if (p->connected) _safe_send(p->ws, text);
}

void send_pack_logo(const Socket& ws, const std::string& id, std::size_t max_backlog) {
  if (!ws) return;
  if (const Json* pack = content::find_pack(id)) {
    const Json& logo = msg::field(*pack, "logo");
    // The comparison is strict: a limit of 0 sends nothing, and a backlog equal to the limit holds
    // the logo back.
    if (msg::truthy(logo) && ws->backlog() < max_backlog)
      _safe_send(ws, Json{{"type", "pack_logo"}, {"id", id}, {"logo", logo}});
  }
}

Json _light_avatar(const Json& avatar) {
  if (!avatar.is_object()) return Json::object();
  if (!avatar.contains("photo")) return avatar;
  Json light = avatar;
  light.erase("photo");
  // Asks the original, because `light` has already lost the key. An avatar with photo "" loses the
  // key and gets no marker.
  if (has_photo(avatar)) light["haspic"] = true;
  return light;
}

Json _trim_player(const Json& entry, const Player* /*recipient*/) {
  if (!entry.is_object()) return entry;
  auto it = entry.find("avatar");
  if (it == entry.end() || !it->is_object() || !it->contains("photo")) return entry;
  Json trimmed = entry;
  trimmed["avatar"] = _light_avatar(*it);
  return trimmed;
}

Json _logoless(const Json& packs) {
  Json out = Json::array();
  if (!packs.is_array()) return out;
  for (const auto& pack : packs) {
    if (!pack.is_object() || !pack.contains("logo")) {
      out.push_back(pack);
      continue;
    }
    Json light = pack;
    const auto& logo = pack["logo"];
    const bool had = !logo.is_null() && !(logo.is_string() && logo.get_ref<const std::string&>().empty());
    light.erase("logo");
    if (had) light["haslogo"] = true;
    out.push_back(std::move(light));
  }
  return out;
}

void ensure_trickle(const RoomPtr& room) {
  if (!room) return;
  // One trickle per room is enough: a running one rescans the room until a pass sends nothing, so
  // it picks up newcomers itself.
  if (runtime::_pending_here(room->trickle_task)) return;
  room->trickle_task = runtime::spawn(_trickle_pictures(room), "picture trickle " + room->code);
}

void ensure_trickle(Room& room) {
  // The pointer comparison matters because the code could by now belong to a different room, or to
  // none.
  auto registered = ROOMS().find(room.code);
  if (registered && registered.get() == &room) ensure_trickle(registered);
}

// The room pointer is taken by value so the coroutine owns a share of the room across its
// suspensions.
runtime::awaitable<void> _trickle_pictures(RoomPtr room) {
  try {
    for (;;) {
      int sent = 0;
      const auto logos = _pack_logos();
      // Copied out because players and avatars may change at each yield below. Only string photos
      // are collected, though `has_photo` accepts other values.
      std::vector<std::pair<std::string, std::string>> photos;
      for (const auto& p : room->players)
        if (has_photo(p->avatar) && p->avatar["photo"].is_string())
          photos.emplace_back(p->pid, p->avatar["photo"].get<std::string>());

      // The host gets logos only: its lobby carries the photos.
      if (room->host && !room->host_seen_logos) {
        // Marked before the first yield, so a reset made while this coroutine is suspended is not
        // overwritten afterwards.
        room->host_seen_logos = true;
        const Socket host = room->host;
        for (const auto& [id, logo] : logos) {
          // The page may have come back on a new socket meanwhile, which
          // gets the logos of its own.
          if (room->host != host) break;
          if (!_safe_send(host, Json{{"type", "pack_logo"}, {"id", id}, {"logo", logo}})) break;
          ++sent;
          co_await runtime::yield();
        }
      }

      // A copy, since a join or leave during a yield would invalidate iterators into the room's
      // own list. Someone who joins then is met on the next pass.
      const auto players = room->players;
      for (const auto& p : players) {
        if (!p->connected || !p->ws) continue;
        const Socket ws = p->ws;
        if (!p->seen_logos) {
          p->seen_logos = true;
          for (const auto& [id, logo] : logos) {
            if (p->ws != ws || !p->connected) break;
            if (!_safe_send(ws, Json{{"type", "pack_logo"}, {"id", id}, {"logo", logo}})) break;
            ++sent;
            co_await runtime::yield();
          }
        }
        for (const auto& [pid, photo] : photos) {
          // The player may have reconnected (and been cleared) meanwhile.
          if (p->ws != ws || !p->connected) break;
          if (p->seen_photos.count(pid)) continue;
          // Keyed by pid, not by picture: a changed photo goes out again only once this mark has
          // been removed.
          p->seen_photos.insert(pid);
          if (!_safe_send(ws, Json{{"type", "avatar"}, {"pid", pid}, {"avatar", {{"photo", photo}}}}))
            break;
          ++sent;
          co_await runtime::yield();
        }
      }
      // With two logos and only a host, the first pass sends 2 and the second 0, which ends the
      // task. A pass that sends nothing never yields, so nothing on this loop can change between
      // its checks and the return.
      if (sent == 0) co_return;
    }
  } catch (const boost::system::system_error& e) {
    // Cancellation must leave the coroutine as an exception rather than be logged as a failure.
    // This handler comes first because `system_error` is also a `std::exception`.
    if (e.code() == boost::asio::error::operation_aborted) throw;
    game_warn("picture trickle stopped: {}", e.what());
  } catch (const std::exception& e) {
    game_warn("picture trickle stopped: {}", e.what());
  }
}

}  // namespace ploverly
