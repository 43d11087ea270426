/*
 * Carries out what a phone asks for, one coroutine for each message type, found by name in a fixed
 * table. Actions for presence, picks, the victory clip, relays and reactions change the player or
 * send messages themselves. Round messages only have their fields converted here and then go to
 * the matching hook in game_hooks(), or nowhere while that hook is empty. Fields that cannot be
 * used mostly end an action without a reply. Leaving goes through player_leave, which separates
 * the socket from its player before deciding whether the player stays in the room.
 */
#include "server/core/play_actions.h"

#include <algorithm>
#include <unordered_map>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/game_hooks.h"
#include "server/core/guards.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/presence.h"
#include "server/core/rooms.h"
#include "server/runtime/clock.h"

namespace ploverly {

namespace {

using runtime::awaitable;
using msg::field;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// An unknown pack, or one without a list of categories, has none. Ids must be text here; other
// types are not converted.
bool pack_has_category(const std::string& pack_id, const std::string& cat) {
  const Json* pack = content::find_pack(pack_id);
  if (!pack) return false;
  const Json& cats = field(*pack, "categories");
  if (!cats.is_array()) return false;
  for (const auto& c : cats)
    if (field(c, "id").is_string() && field(c, "id").get_ref<const std::string&>() == cat) return true;
  return false;
}

// ---- presence and pictures ----

awaitable<void> beat(PlayContext c) {
  // From now on presence() judges this player by the time since the last beat; before this, an
  // open socket alone meant "here".
  c.b.player->beats = true;  // receiving it already refreshed last_beat and the round trip
  co_return;
}

awaitable<void> need_avatar(PlayContext c) {
  const std::string pid = msg::as_text(field(c.msg, "pid"));
  // Asking faster than it reads gets a phone nothing more until it catches up.
  if (c.ws->backlog() >= security_limits().reply_backlog) co_return;
  // An unknown pid, or an avatar without a photo, gets no reply.
  if (auto p = c.b.room->find_player(pid))
    if (msg::truthy(field(p->avatar, "photo"))) {
      c.b.player->seen_photos.insert(p->pid);
      _safe_send(c.ws, Json{{"type", "avatar"}, {"pid", p->pid}, {"avatar", p->avatar}});
    }
  co_return;
}

// ---- picks ----

awaitable<void> category(PlayContext c) {
  Player& p = *c.b.player;
  const std::string cat = msg::as_text(field(c.msg, "category"));
  if (contains(open_categories(*c.b.room, p), cat)) {
    p.category = cat;
    p.picked_categories = {cat};
  } else {
    // A category that is not open clears the earlier pick as well, whereas pick_categories just
    // skips such entries.
    p.category.reset();
    p.picked_categories.clear();
  }
  push_lobby(c.b.room);
  co_return;
}

awaitable<void> pick_packs(PlayContext c) {
  const Json& packs = field(c.msg, "packs");
  if (!packs.is_array()) co_return;
  Player& p = *c.b.player;
  std::vector<std::string> picked;
  for (const auto& v : packs) {
    // The limit counts accepted packs, so unknown ids use up no places, but a repeated id does.
    if (picked.size() == MAX_PICKED_PACKS) break;
    std::string id = msg::as_text(v);
    if (content::find_pack(id)) picked.push_back(std::move(id));
  }
  // Must be stored before the filter below, which reads the new packs. With no packs picked, no
  // category survives it.
  p.picked_packs = std::move(picked);
  // Categories of packs no longer picked go with them.
  std::vector<std::string> kept;
  for (const auto& cat : p.picked_categories)
    if (std::any_of(p.picked_packs.begin(), p.picked_packs.end(),
                    [&](const std::string& id) { return pack_has_category(id, cat); }))
      kept.push_back(cat);
  p.picked_categories = std::move(kept);
  push_lobby(c.b.room);
}

awaitable<void> pick_categories(PlayContext c) {
  const Json& cats = field(c.msg, "categories");
  if (!cats.is_array()) co_return;
  Player& p = *c.b.player;
  const auto open = open_categories(*c.b.room, p);
  std::vector<std::string> picked;
  for (const auto& v : cats) {
    if (picked.size() == MAX_PICKED_CATEGORIES) break;
    std::string id = msg::as_text(v);
    if (contains(open, id)) picked.push_back(std::move(id));
  }
  p.picked_categories = std::move(picked);
  // The single category follows the first of the list: picks of x and y give x, and an empty list
  // gives none.
  if (p.picked_categories.empty())
    p.category.reset();
  else
    p.category = p.picked_categories.front();
  push_lobby(c.b.room);
}

awaitable<void> victory_clip(PlayContext c) {
  Player& p = *c.b.player;
  const Json& data = field(c.msg, "data");
  // A missing field reads as null too, so a message without data deletes the clip.
  if (data.is_null()) {
    p.victory_clip.reset();
  } else if (data.is_string()) {
    const auto& s = data.get_ref<const std::string&>();
    // Anything else leaves the earlier clip in place. The reply's "has" therefore tells whether a
    // clip is stored, not whether this one was accepted.
    if (s.rfind("data:audio", 0) == 0 && msg::char_len(s) <= MAX_VICTORY_CLIP) p.victory_clip = s;
  }
  _safe_send(c.ws, Json{{"type", "victory_saved"}, {"has", p.victory_clip.has_value()}});
  co_return;
}

// ---- the direct audio link and reactions ----

// Phone messages the server passes on to the host: a few at a time per
// socket, so no phone can flood the big screen.
bool may_relay(PlayContext& c) {
  // The allowance sits on the binding and is shared by rtc_want and rtc_signal; react has its own
  // gap instead.
  const auto& lim = security_limits();
  return c.b.relays.take(lim.relay_burst, lim.relay_per_sec);
}

awaitable<void> rtc_want(PlayContext c) {
  Room& room = *c.b.room;
  if (!may_relay(c)) co_return;
  relay_to_host(room, Json{{"type", "rtc_want"}, {"from", c.b.player->pid}});
  // The asking phone is told where the music is only while the room streams it and a position is
  // known.
  if (room.stream_music && !room.game->music.at.is_null())
    _safe_send(c.ws, Json{{"type", "music_at"}, {"info", room.game->music.at}});
  co_return;
}

awaitable<void> rtc_signal(PlayContext c) {
  // The sender's pid comes from the binding, not from the message, so a phone cannot sign as
  // another player.
  Json relayed = {{"type", "rtc_signal"}, {"from", c.b.player->pid}, {"data", field(c.msg, "data")}};
  // Signalling is a few small descriptions; anything bigger is not.
  if (frame(relayed)->size() > security_limits().relay_max_bytes) co_return;
  // Asked after the size check, so an oversized message uses up none of the allowance.
  if (!may_relay(c)) co_return;
  relay_to_host(*c.b.room, relayed);
  co_return;
}

awaitable<void> react(PlayContext c) {
  Player& p = *c.b.player;
  const std::string emoji = msg::cut(msg::as_text(field(c.msg, "emoji")), REACT_MAX_CHARS);
  if (!is_reaction(emoji)) co_return;
  const double now = runtime::mono();
  // A reaction refused here does not touch _last_react, so tapping early does not lengthen the
  // wait.
  if (p._last_react && now - *p._last_react < REACT_GAP) co_return;
  p._last_react = now;
  relay_to_host(*c.b.room, Json{{"type", "react"}, {"emoji", emoji}, {"name", p.name}});
}

awaitable<void> leave(PlayContext c) {
  player_leave(c.b, c.ws);
  co_return;
}

// ---- round messages: converted here, handled by the game's round code ----
// Each hook is installed by its round when that round is built; until then
// the message is converted and dropped.

PlayAction with_int(GameHooks::PlayerFn<int> GameHooks::*hook, const char* key) {
  // The captures live in the closure, not in the coroutine, so the closure must outlive every call
  // it starts; the static TABLE sees to that. The hook is looked up when a message arrives, so one
  // installed after the table was built is still found.
  return [hook, key](PlayContext c) -> awaitable<void> {
    // Text "2" and the fraction 2.9 both arrive as 2; a missing or unreadable value is dropped.
    auto v = msg::as_int32(field(c.msg, key));
    auto& h = game_hooks().*hook;
    if (v && h) co_await h(c.b.room, c.b.player, *v);
  };
}

PlayAction with_text(GameHooks::PlayerFn<std::string> GameHooks::*hook, const char* key, bool empty_default) {
  return [hook, key, empty_default](PlayContext c) -> awaitable<void> {
    const Json& v = field(c.msg, key);
    // With empty_default a missing field goes on as empty text, as fill_submit wants; the other
    // text actions drop the message.
    if (v.is_null() && !empty_default) co_return;
    auto& h = game_hooks().*hook;
    if (h) co_await h(c.b.room, c.b.player, msg::as_text(v));
  };
}

PlayAction bare(GameHooks::PlayerFn<> GameHooks::*hook) {
  return [hook](PlayContext c) -> awaitable<void> {
    auto& h = game_hooks().*hook;
    if (h) co_await h(c.b.room, c.b.player);
  };
}

awaitable<void> reveal_answer(PlayContext c) {
  // Unlike with_int, an unreadable choice still reaches the hook.
  const int choice = msg::as_int32(field(c.msg, "choice")).value_or(-1);  // the handler rejects -1
  if (auto& h = game_hooks().record_reveal_answer) co_await h(c.b.room, c.b.player, choice);
}

awaitable<void> lifeline(PlayContext c) {
  // Compared as text, so the number 5050 matches as well.
  if (msg::as_text(field(c.msg, "kind")) != "5050") co_return;
  if (auto& h = game_hooks().use_5050) co_await h(c.b.room, c.b.player);
}

awaitable<void> wager_stake(PlayContext c) {
  // A huge amount such as 1e30 arrives as the largest long long rather than wrapping round.
  const long long amount = msg::as_int(field(c.msg, "amount")).value_or(0);  // the handler rejects 0
  if (auto& h = game_hooks().record_wager_stake) co_await h(c.b.room, c.b.player, amount);
}

awaitable<void> number_guess(PlayContext c) {
  // Fractions are kept: text "3.5" arrives as 3.5.
  auto v = msg::as_number(field(c.msg, "value"));
  if (!v) co_return;
  if (auto& h = game_hooks().record_number_guess) co_await h(c.b.room, c.b.player, *v);
}

awaitable<void> race_bet(PlayContext c) {
  auto horse = msg::as_int(field(c.msg, "horse"));
  auto stake = msg::as_int(field(c.msg, "stake"));
  // Tests whether both values could be read, not what they are, so a horse or stake of 0 still
  // goes to the hook.
  if (!horse || !stake) co_return;
  if (auto& h = game_hooks().record_race_bet) co_await h(c.b.room, c.b.player, *horse, *stake);
}

const std::unordered_map<std::string, PlayAction>& table() {
  using H = GameHooks;
  static const std::unordered_map<std::string, PlayAction> TABLE = {
      {"beat", beat},
      {"need_avatar", need_avatar},
      {"category", category},
      {"pick_packs", pick_packs},
      {"pick_categories", pick_categories},
      {"victory_clip", victory_clip},
      {"answer", with_int(&H::record_answer, "choice")},
      {"reveal_answer", reveal_answer},
      {"lifeline", lifeline},
      {"fill_submit", with_text(&H::record_fill_submission, "text", true)},
      {"fill_vote", with_text(&H::record_fill_vote, "sid", false)},
      {"wager_stake", wager_stake},
      {"number_guess", number_guess},
      {"lie_submit", with_text(&H::record_lie, "text", false)},
      {"lie_pick", with_text(&H::record_lie_pick, "sid", false)},
      {"draw_submit", with_text(&H::record_draw, "img", false)},
      {"draw_vote", with_text(&H::record_draw_vote, "sid", false)},
      {"potato_pass", bare(&H::pass_potato)},
      {"music_answer", with_int(&H::record_music_answer, "choice")},
      {"guesswho_pick", with_int(&H::record_guesswho, "choice")},
      {"oddone_pick", with_int(&H::record_oddone, "choice")},
      {"wipeout_pick", with_int(&H::record_wipeout, "choice")},
      {"wipeout_bank", bare(&H::record_wipeout_bank)},
      {"binary_pick", with_int(&H::record_binary, "choice")},
      {"race_bet", race_bet},
      {"rtc_want", rtc_want},
      {"rtc_signal", rtc_signal},
      {"react", react},
      {"leave", leave},
  };
  return TABLE;
}

}  // namespace

// Null for an unknown type; the match is exact, including case. The pointer stays valid because
// the table is static and never changes.
const PlayAction* find_play_action(const std::string& type) {
  const auto& t = table();
  auto it = t.find(type);
  return it == t.end() ? nullptr : &it->second;
}

void player_leave(PlayBinding& b, const Socket& ws) {
  // Both are copied first because clear() below empties the binding they come from.
  RoomPtr room = b.room;
  PlayerPtr player = b.player;
  b.clear();
  // A socket the player has since left for a newer one speaks for nobody:
  // its page may go, the player on the live socket stays.
  if (player->ws != ws) {
    _safe_send(ws, Json{{"type", "left"}});
    return;
  }
  // Mid-game the player stays (score kept, reclaimable); between games it goes.
  if (between_games(room->state)) room->remove_player(player->pid);
  // Must come before the connected_players check below, or the leaver would still be counted and
  // an emptied game would never be seen as empty.
  player->connected = false;
  // ws must not refer to this same field, since it is still needed for the last message.
  player->ws = nullptr;
  // When the last connected player leaves mid-game, a halt is scheduled instead of a lobby update.
  if (!between_games(room->state) && connected_players(*room).empty())
    schedule_empty_halt(room);
  else
    push_lobby(room);
  _safe_send(ws, Json{{"type", "left"}});
}

}  // namespace ploverly
