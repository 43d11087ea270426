/*
 * Keeps one holder in r.game->potato and runs three timed tasks around it: a hold timer that
 * forces the potato on, a watch that takes it off a quiet phone, and a fuse that ends the round.
 * Taps, the hold timer and the watch all go through move_potato, which restarts the first two
 * tasks for the new holder and leaves the fuse alone. potato_boom then stops the movement and sets
 * the state "potato_boom", in which potato_blame settles the round, at once or when the host has
 * named the loser. Each task checks after its sleep that the game and the state are still the ones
 * it was started for.
 */
#include "server/rounds/potato.h"

#include <algorithm>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

// Scales one unit draw to the range: a draw of 0.5 between 16 and 34 gives 16 + 18 * 0.5 = 25.
double uniform(double lo, double hi) { return lo + (hi - lo) * runtime::rand_unit(); }

PlayerPtr pick(const std::vector<PlayerPtr>& from) {
  // Must come first: an empty list would ask for an index between 0 and -1.
  if (from.empty()) return nullptr;
  return from[static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(from.size()) - 1))];
}

// Takes the list by value, so the caller's own list keeps its players.
std::vector<PlayerPtr> without(std::vector<PlayerPtr> ps, const std::string& pid) {
  ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const PlayerPtr& p) { return p->pid == pid; }), ps.end());
  return ps;
}

// Null in two cases: nobody holds the potato, or the holder's id is still set but that player is
// no longer in the room. potato_watchdog relies on the difference and checks the id separately.
PlayerPtr holder_of(const Room& r) { return r.game->potato.holder ? r.find_player(*r.game->potato.holder) : nullptr; }

std::string holder_name(const Room& r) {
  const PlayerPtr h = holder_of(r);
  return h ? h->name : "—";
}

// The seconds argument goes unused and the message carries no time, so the screens are not told
// how long the fuse has left.
Json host_view(const Room& r, double) {
  return Json{{"type", "potato"}, {"phase", r.game->potato.phase}, {"holder", holder_name(r)}};
}

Json player_view(const Room& r, const Player& p, double) {
  const PlayerPtr h = holder_of(r);
  // `eligible` uses the same test as potato_eligible, so a phone is told whether it can be handed
  // the potato at all.
  return Json{{"type", "potato"},
              {"phase", r.game->potato.phase},
              {"mine", h && h->pid == p.pid},
              {"holder", holder_name(r)},
              {"eligible", p.connected && presence(p) != "away"}};
}

void send_potato_state(Room& r, const std::string& phase) {
  // Set before the views are built, because they read the phase from the game rather than from the
  // argument.
  r.game->potato.phase = phase;
  to_host(r, host_view(r, 0));
  for (const auto& p : connected_players(r)) to_player(*p, player_view(r, *p, 0));
}

/// The bang as the host sees it when the host decides who was caught.
void ask_host_to_blame(Room& r) {
  const PlayerPtr h = holder_of(r);
  Json roster = Json::array();
  for (const auto& p : connected_players(r)) roster.push_back(Json{{"pid", p->pid}, {"name", p->name}});
  to_host(r, Json{{"type", "potato_boom"},
                  {"suspect", h ? Json(h->pid) : Json()},
                  {"suspect_name", h ? Json(h->name) : Json()},
                  {"roster", roster}});
}

// Declared ahead because the calls form a loop: move_potato arms the hold, and the hold timer
// calls move_potato when it runs out.
void arm_hold(const RoomPtr& room);
void watch_holder(const RoomPtr& room);

/// Hand the potato on: to somebody "here" other than the holder, else to
/// anyone eligible; with nobody to take it, it stays put.
void move_potato(const RoomPtr& room, const std::string& phase) {
  Room& r = *room;
  const std::string current = r.game->potato.holder.value_or("");
  auto candidates = without(potato_receivers(r), current);
  if (candidates.empty()) candidates = without(potato_eligible(r), current);
  // Returning here arms nothing new: the holder is unchanged, the screens are not told anything,
  // and the fuse goes on burning.
  if (candidates.empty()) return;
  r.game->potato.holder = pick(candidates)->pid;
  send_potato_state(r, phase);
  arm_hold(room);
  watch_holder(room);
}

// Forces the potato on after `secs`, provided `holder` still has it. The id and the game are held
// by value because both may have changed in the room by the time the sleep ends.
awaitable<void> hold_timer(RoomPtr room, std::string holder, GamePtr game, double secs) {
  co_await runtime::sleep(secs);
  if (!room->plays(game) || room->state != "potato" || game->potato.holder != holder) co_return;
  // Forget this task before the move arms its successor, so arming cannot
  // cancel the very task doing the move.
  room->game->potato.hold_task = runtime::Task();
  move_potato(room, "forced");
}

// Replaces any running hold timer, so one holder's leftover time never shortens the next one's
// turn.
void arm_hold(const RoomPtr& room) {
  Room& r = *room;
  runtime::cancel_and_clear(r.game->potato.hold_task);
  if (!r.game->potato.holder) return;
  r.game->potato.hold_task = r.game->spawn(
      hold_timer(room, *r.game->potato.holder, r.game, uniform(POTATO_MIN_HOLD, POTATO_MAX_HOLD)), "potato hold " + r.code);
}

// Looks at the holder every POTATO_WATCH_SECS and moves the potato as soon as the holder is not
// "here" and another player is. It ends after one move, since move_potato starts a new watch for
// the next holder.
awaitable<void> potato_watchdog(RoomPtr room, GamePtr game) {
  for (;;) {
    co_await runtime::sleep(POTATO_WATCH_SECS);
    Room& r = *room;
    if (!r.plays(game) || r.state != "potato" || !game->potato.holder) co_return;
    const PlayerPtr h = holder_of(r);
    if (h && presence(*h) == "here") continue;
    // Only receivers are considered here, while move_potato would fall back to anyone eligible; a
    // quiet holder does not lose the potato to another quiet phone this way.
    if (without(potato_receivers(r), *r.game->potato.holder).empty()) {
      if (h) co_return;  // nobody better to give it to
      continue;          // its holder left: keep looking for somebody to take it
    }
    game_info("room {}: potato taken off {}, whose device went quiet", r.code,
              h ? msg::log_text(h->name) : std::string("a player who left"));
    // The move starts a fresh watch; this one must not be cancelled by it.
    r.game->potato.watch_task = runtime::Task();
    move_potato(room, "forced");
    co_return;
  }
}

void watch_holder(const RoomPtr& room) {
  Room& r = *room;
  runtime::cancel_and_clear(r.game->potato.watch_task);
  r.game->potato.watch_task = r.game->spawn(potato_watchdog(room, r.game), "potato watch " + r.code);
}

awaitable<void> potato_fuse(RoomPtr room, GamePtr game, double secs) {
  co_await runtime::sleep(secs);
  if (!room->plays(game) || room->state != "potato") co_return;
  // Dropped for the same reason as in hold_timer: nothing reached from potato_boom can then
  // cancel, through fuse_task, the task that is running it.
  room->game->potato.fuse_task = runtime::Task();
  co_await potato_boom(room);
}

awaitable<void> after_potato(RoomPtr room) { co_await next_question(room); }

}  // namespace

std::vector<PlayerPtr> potato_eligible(const Room& room) {
  std::vector<PlayerPtr> out;
  for (const auto& p : connected_players(room))
    if (presence(*p) != "away") out.push_back(p);
  return out;
}

// A stricter list than potato_eligible: a presence that is neither "here" nor "away" is eligible
// but receives the potato only when nobody better is found.
std::vector<PlayerPtr> potato_receivers(const Room& room) {
  std::vector<PlayerPtr> out;
  for (const auto& p : connected_players(room))
    if (presence(*p) == "here") out.push_back(p);
  return out;
}

awaitable<bool> start_potato(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  co_await announce_round(room, "potato");
  // Counted after the rules card, because presence can change while the card is on screen.
  const auto eligible = potato_eligible(r);
  if (static_cast<int>(eligible.size()) < POTATO_MIN_ELIGIBLE) {
    game_info("room {}: Hot Potato skipped — only {} player(s) able to play", r.code, eligible.size());
    co_return false;
  }
  const auto receivers = potato_receivers(r);
  r.game->potato.holder = pick(receivers.empty() ? eligible : receivers)->pid;
  game_info("room {}: ROUND START  potato ({} player(s))", r.code, eligible.size());
  // Set before open_phase, since both views read it.
  r.game->potato.phase = "start";
  RoundPhase phase;
  phase.state = "potato";
  phase.closes_early = false;  // the fuse ends it, whoever has moved
  phase.host_view = host_view;
  phase.player_view = player_view;
  phase.close = [](const RoomPtr& rm) { return potato_boom(rm); };
  kit::open_phase(room, std::move(phase));
  arm_hold(room);
  watch_holder(room);
  // A fuse left from an earlier potato round of the same game would pass both checks in
  // potato_fuse and set this round off early.
  runtime::cancel_and_clear(r.game->potato.fuse_task);
  // With nobody tapping and somebody there to receive, a 16 second fuse and holds of 5 seconds
  // still give three forced moves before the bang.
  r.game->potato.fuse_task =
      r.game->spawn(potato_fuse(room, r.game, uniform(POTATO_MIN_FUSE, POTATO_MAX_FUSE)), "potato fuse " + r.code);
  co_return true;
}

awaitable<void> pass_potato(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  // A tap that arrives just after the potato moved fails the holder check, so a double tap cannot
  // pass it on for the next player.
  if (room->state != "potato" || room->game->potato.holder != player->pid) co_return;
  move_potato(room, "pass");
}

awaitable<void> potato_boom(RoomPtr room) {
  Room& r = *room;
  if (!kit::end_phase(r, "potato")) co_return;
  // From here the holder must stay as the bang found it, so neither task may move the potato any
  // more.
  runtime::cancel_and_clear(r.game->potato.hold_task);
  runtime::cancel_and_clear(r.game->potato.watch_task);
  const PlayerPtr h = holder_of(r);
  if (!h) {
    // Its holder left the room and nobody was there to take it: no bang.
    r.state = "potato_boom";
    co_await potato_blame(room, "");
    co_return;
  }
  if (presence(*h) == "away") {
    // Nobody is punished for a phone that could not have passed it on.
    game_info("room {}: potato FIZZLED — {}'s device was away when the fuse ran out", r.code, msg::log_text(h->name));
    // Set before the call because potato_blame returns at once in any other state.
    r.state = "potato_boom";
    co_await potato_blame(room, "", h->name);
    co_return;
  }
  r.state = "potato_boom";
  for (const auto& p : connected_players(r)) to_player(*p, Json{{"type", "potato_boom"}, {"caught", p == h}});
  // With potato_confirm off the holder is blamed straight away, and the empty roster and `auto`
  // tell the host that there is nothing to choose.
  if (!setting_on(r, "potato_confirm", false)) {
    to_host(r, Json{{"type", "potato_boom"},
                    {"suspect", h->pid},
                    {"suspect_name", h->name},
                    {"roster", Json::array()},
                    {"auto", true}});
    co_await potato_blame(room, h->pid);
    co_return;
  }
  ask_host_to_blame(r);
  // The host names the loser (potato_blame); nothing runs meanwhile.
}

// Needs both conditions: "potato_boom" is a waiting state only while the host has the choice.
void potato_resync_host(Room& room) {
  if (room.state == "potato_boom" && setting_on(room, "potato_confirm", false)) ask_host_to_blame(room);
}

awaitable<void> potato_blame(RoomPtr room, std::string pid, std::string fizzled) {
  if (!room || room->state != "potato_boom") co_return;
  Room& r = *room;
  // Changed first, so a second call, such as a repeated choice by the host, finds another state
  // and does nothing.
  r.state = "potato_result";
  runtime::cancel_and_clear(r.game->potato.hold_task);
  runtime::cancel_and_clear(r.game->potato.watch_task);

  std::vector<std::string> took;
  for (const auto& p : potato_eligible(r)) took.push_back(p->pid);
  took_part(r, took);
  settle_round(r, "potato");

  // An unknown id ends the same way as an empty one: no loser and no penalty, but the round is
  // still settled and shown.
  const PlayerPtr loser = pid.empty() ? nullptr : r.find_player(pid);
  int penalty = 0;
  if (loser) {
    // The loss to show, worked out before award changes the score: a score of 120 with a penalty
    // of 200 shows 120, and a score of 0 or less shows 0.
    penalty = loser->score > 0 ? static_cast<int>(std::min<long long>(loser->score, r.potato_penalty)) : 0;
    award(*loser, -static_cast<double>(r.potato_penalty), "potato");
    say(r, "potato_loser", true, {{"n", loser->name}});
  }
  const bool fizzle = !fizzled.empty();
  game_info("room {}: ROUND END    potato (loser {}, -{})", r.code,
            loser ? msg::log_text(loser->name) : std::string("nobody"), penalty);
  r.game->potato.holder.reset();

  // Built after the award, so the board already contains the loss.
  const Json board = leaderboard(r);
  // A fizzle puts the away holder's name here although the penalty is 0; the separate `fizzled`
  // field lets a screen tell the two apart.
  const std::string loser_name = loser ? loser->name : fizzle ? fizzled : "—";
  const Json host_msg{{"type", "potato_result"},
                      {"loser", loser_name},
                      {"fizzled", fizzle ? Json(fizzled) : Json()},
                      {"penalty", penalty},
                      {"leaderboard", board},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "potato_result", host_msg, !setting_on(r, "auto_advance", true));
  const BoardSender racers(board);
  for (const auto& p : connected_players(r)) {
    const bool lost = loser && loser->pid == p->pid;
    Json mine{{"type", "potato_result"},
              {"you_lost", lost},
              {"fizzled", fizzle ? Json(fizzled) : Json()},
              {"penalty", lost ? penalty : 0},
              {"score", p->score}};
    kit::remember_phone_result(r, *p, mine);
    racers.send(*p, std::move(mine));
  }
  // Without auto_advance no follow-up is scheduled and the result stays up. With it, a reveal time
  // of 3 seconds is raised to the minimum of 5.
  if (setting_on(r, "auto_advance", true))
    kit::after_result(room, "potato_result", std::max(reveal_secs(r), POTATO_RESULT_MIN_SECS), after_potato);
}

}  // namespace ploverly
