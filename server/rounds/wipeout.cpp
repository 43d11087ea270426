/*
 * Runs a ladder as two alternating phases: an open rung that takes answers, and a gap that shows
 * the result while banking stays possible. Closing a rung scores the players still on the ladder,
 * moves the rung number on and opens the gap; the gap's end asks the next rung, or finishes when
 * no rung or climber is left. Everything works on one state object keyed by player id, holding
 * pots, answers, outcomes and who is off the ladder. Banking pays at once and the finish pays
 * whoever is still on, so the off-ladder record is what keeps a pot from being paid twice.
 */
#include "server/rounds/wipeout.h"

#include <algorithm>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"

namespace ploverly {

namespace {

using runtime::awaitable;

WipeoutState& wo_state(Room& r) { return r.game->wipeout; }
const WipeoutState& wo_state(const Room& r) { return r.game->wipeout; }

// Only the presence of the id counts, whatever reason is stored. Entries are added by banking or
// wiping and cleared when the next ladder starts.
bool off_ladder(const WipeoutState& w, const std::string& pid) { return w.out.contains(pid); }

// Null means still on the ladder; phones receive that null as their status.
Json off_reason(const WipeoutState& w, const std::string& pid) {
  const Json& s = msg::field(w.out, pid.c_str());
  return s.is_string() ? s : Json();
}

long long pot_now(const WipeoutState& w, const std::string& pid) {
  return msg::as_int(msg::field(w.pot, pid.c_str())).value_or(0);
}

const Json& ladder_rungs(const WipeoutState& w) { return msg::field(w.ladder, "rungs"); }

int ladder_size(const WipeoutState& w) {
  const Json& rungs = ladder_rungs(w);
  return rungs.is_array() ? static_cast<int>(rungs.size()) : 0;
}

// Returns a reference, so the empty fallback has to be static. The upper bound matters because the
// rung number stands one past the end once the last rung has closed.
const Json& current_rung(const WipeoutState& w) {
  static const Json NONE = Json::object();
  const Json& rungs = ladder_rungs(w);
  if (!rungs.is_array() || w.rung < 0 || w.rung >= static_cast<int>(rungs.size())) return NONE;
  return rungs[static_cast<std::size_t>(w.rung)];
}

// A missing or non-integer answer reads as option 0, and a number outside the range moves to the
// nearest end, so 7 becomes 3.
int rung_answer(const Json& rung) {
  const auto a = msg::as_int(msg::field(rung, "answer"));
  return static_cast<int>(std::clamp<long long>(a.value_or(0), 0, 3));
}

/// Still climbing and able to answer the open rung: connected and here, on
/// the ladder, and in the room when the rung was asked (one who arrives
/// mid-rung never holds it open).
bool climbing_now(const Room& r, const Player& p) {
  const WipeoutState& w = wo_state(r);
  return p.connected && presence(p) == "here" && !off_ladder(w, p.pid) && w.asked.count(p.pid) > 0;
}

// Counted afresh on each call, so a bank, a wipe or a dropped phone changes the result at once.
int climbers_now(const Room& r) {
  int n = 0;
  for (const auto& p : r.players)
    if (climbing_now(r, *p)) ++n;
  return n;
}

Json contenders_of(const Room& r) {
  const WipeoutState& w = wo_state(r);
  Json out = Json::array();
  for (const auto& p : r.players)
    if (climbing_now(r, *p)) out.push_back(Json{{"name", p->name}, {"pot", pot_now(w, p->pid)}});
  return out;
}

// Empty when the ladder names no pack or the pack is not found.
std::string ladder_pack_name(const Json& ladder) {
  const std::string id = msg::as_text(msg::field(ladder, "pack"));
  if (id.empty()) return "";
  if (const Json* pack = content::find_pack(id)) return msg::as_text(msg::field(*pack, "name"));
  return "";
}

Json prompt_for_host(const Room& r, double left) {
  const WipeoutState& w = wo_state(r);
  const Json& rung = current_rung(w);
  // The full length comes from the open phase, so a returning screen can scale its bar: with an
  // 18-second rung and 7 seconds left, it gets time 18 and secs 7. With no open rung the two are
  // equal and secs is left out.
  const double whole = r.game->phase && r.game->phase->state == "wipeout" ? r.game->phase->secs : left;
  Json m{{"type", "wipeout_prompt"},
         {"text", msg::as_text(msg::field(rung, "text"))},
         {"pack", ladder_pack_name(w.ladder)},
         {"options", msg::field(rung, "options").is_array() ? msg::field(rung, "options") : Json::array()},
         {"time", whole},
         {"rung", w.rung + 1},
         {"total", ladder_size(w)},
         {"worth", _wipeout_value(w.rung)},
         {"still_in", climbers_now(r)},
         {"contenders", contenders_of(r)},
         {"answered", static_cast<int>(w.answers.size())}};
  // A screen coming back mid-rung: the bar starts part-way down.
  if (left < whole) m["secs"] = left;
  return m;
}

// Starts from the host's prompt, so phone and big screen agree on options and counts, then adds
// what is personal. The move is present only if this player has already answered.
Json prompt_for_player(const Room& r, const Player& p, double left) {
  const WipeoutState& w = wo_state(r);
  Json m = prompt_for_host(r, left);
  m["pot"] = pot_now(w, p.pid);
  m["status"] = off_reason(w, p.pid);
  const Json& mine = msg::field(w.answers, p.pid.c_str());
  if (mine.is_number_integer()) m["move"] = Json{{"choice", mine}};
  return m;
}

/// The rung just closed, as one phone sees it (live and on coming back).
Json rung_result_for(const Room& r, const Player& p) {
  const WipeoutState& w = wo_state(r);
  // Before any rung of this ladder has closed there is no stored result, and the message carries
  // only its type and the personal fields.
  Json m = w.rung_shown.is_object() ? w.rung_shown : Json{{"type", "wipeout_rung_result"}};
  const Json& choice = msg::field(w.answers, p.pid.c_str());
  const Json& outcome = msg::field(w.outcomes, p.pid.c_str());
  m["your_choice"] = choice.is_number_integer() ? choice : Json();
  m["outcome"] = outcome.is_string() ? outcome : Json();
  // True for someone with no outcome for this rung who is off the ladder, such as a player who
  // banked while it was open. A player wiped by this very rung has an outcome, so is not
  // spectating.
  m["spectating"] = !outcome.is_string() && off_ladder(w, p.pid);
  m["status"] = off_reason(w, p.pid);
  m["pot"] = pot_now(w, p.pid);
  m["score"] = p.score;
  return m;
}

/// Who left the ladder and where, for the final screens: reason "banked" or "wiped".
Json left_the_ladder(const Room& r, const std::string& reason) {
  const WipeoutState& w = wo_state(r);
  Json out = Json::array();
  for (const auto& p : r.players) {
    // Climbers have a null reason, which matches neither string, so they are left out.
    if (off_reason(w, p->pid) != reason) continue;
    const Json& at = msg::field(w.left_at, p->pid.c_str());
    out.push_back(Json{{"name", p->name}, {"rung", msg::as_int(msg::field(at, "rung")).value_or(0)},
                       {"pot", msg::as_int(msg::field(at, "pot")).value_or(0)}});
  }
  return out;
}

awaitable<void> ask_wipeout_rung(RoomPtr room);

awaitable<void> after_wipeout_gap(RoomPtr room) {
  if (!room || !kit::end_phase(*room, "wipeout_rung")) co_return;
  co_await ask_wipeout_rung(room);
}

awaitable<void> ask_wipeout_rung(RoomPtr room) {
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  w.asked.clear();
  // Filled before the check below, because a player missing from this set does not count as
  // climbing. It takes in the whole room; those off the ladder or away are filtered out by the
  // count. If every remaining climber is away, the ladder ends here and the finish pays their
  // pots.
  for (const auto& p : r.players) w.asked.insert(p->pid);
  if (w.rung >= ladder_size(w) || climbers_now(r) == 0) {
    co_await wipeout_finish(room);
    co_return;
  }
  // The shuffled rung stands in the ladder from here on, so the close scores
  // against the order the screens showed.
  shuffle_item_options(r, w.ladder["rungs"][static_cast<std::size_t>(w.rung)]);
  // Cleared here and not at the close, because the gap's phone view still reads the last rung's
  // choices and outcomes.
  w.answers = Json::object();
  w.outcomes = Json::object();

  RoundPhase phase;
  phase.state = "wipeout";
  phase.secs = rsecs(r, "wipeout_rung_secs");
  phase.host_view = prompt_for_host;
  phase.player_view = prompt_for_player;
  phase.close = [](const RoomPtr& rm) { return wipeout_rung_result(rm); };
  // Only the climbers are waited for, and never with a hold: a phone that
  // drops is frozen instead.
  phase.all_in = [](const Room& rm) { return static_cast<int>(wo_state(rm).answers.size()) >= climbers_now(rm); };
  phase.holds = false;
  kit::open_phase(room, std::move(phase));
}

void send_wipeout_progress(Room& r, Json extra = Json::object()) {
  Json m{{"type", "wipeout_progress"},
         {"answered", static_cast<int>(wo_state(r).answers.size())},
         {"still_in", climbers_now(r)}};
  // Extra fields overwrite any of the same name; banking uses them to tell the host who banked and
  // how much.
  for (auto& [k, v] : extra.items()) m[k] = v;
  to_host(r, m);
}

}  // namespace

int _wipeout_value(int index) {
  // Index 12 becomes 9 and gives 3000; a negative index gives the first rung's 100.
  const int i = std::clamp(index, 0, static_cast<int>(WIPEOUT_RUNG_POINTS.size()) - 1);
  return WIPEOUT_RUNG_POINTS[static_cast<std::size_t>(i)];
}

awaitable<bool> start_wipeout(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  if (!w.queue.is_array() || w.queue.empty()) co_return false;
  // Copied out before the erase, since the front is a reference into the queue. Each start uses up
  // one ladder.
  w.ladder = w.queue.front();
  w.queue.erase(w.queue.begin());
  w.rung = 0;
  w.pot = Json::object();
  // Must be emptied, or players who banked or were wiped on an earlier ladder would be shut out of
  // this one.
  w.out = Json::object();
  w.answers = Json::object();
  w.outcomes = Json::object();
  w.rung_shown = Json();
  w.left_at = Json::object();
  w.asked.clear();
  game_info("room {}: ROUND START  wipeout ({} rungs, {} player(s))", r.code, ladder_size(w),
            connected_players(r).size());
  std::vector<std::string> rules = {"Questions get harder as you climb", "Every right answer grows your pot",
                                    "BANK it at any time to keep it", "One wrong answer and the pot is gone"};
  co_await announce_round_custom(room, "wipeout", "Wipeout", "How far do you dare go?", std::move(rules));
  co_await ask_wipeout_rung(room);
  // Also reached for a ladder without rungs, which has then gone straight to the final result.
  co_return true;
}

awaitable<void> record_wipeout(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  if (!kit::phase_in(r, "wipeout") || choice < 0 || choice > 3) co_return;
  // The close scores from these stored answers, so a repeat is dropped without a reply.
  if (off_ladder(w, player->pid) || w.answers.contains(player->pid)) co_return;  // the first answer is final
  w.answers[player->pid] = choice;
  to_player(*player, Json{{"type", "wipeout_locked"}, {"choice", choice}});
  send_wipeout_progress(r);
  co_await kit::maybe_close(room);
}

awaitable<void> record_wipeout_bank(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  // Remembered now because it decides, at the end, whether to try an early close: one climber
  // fewer may mean that nobody is left to wait for.
  const bool rung_open = kit::phase_in(r, "wipeout") != nullptr;
  if (!rung_open && !kit::phase_in(r, "wipeout_rung")) co_return;
  if (off_ladder(w, player->pid)) co_return;
  // This is the pot as it stood before the open rung. An answer already given to that rung adds
  // nothing, because answers are scored at the close and the close skips banked players.
  const long long pot = pot_now(w, player->pid);
  // The pot stays recorded; nothing pays a player who is off the ladder again.
  w.out[player->pid] = "banked";
  w.left_at[player->pid] = Json{{"rung", w.rung + 1}, {"pot", pot}};
  award(*player, static_cast<double>(pot), "wipeout");
  say(r, pot >= WIPEOUT_BIG_BANK ? "wipeout_banked_big" : "wipeout_banked", false,
      {{"n", player->name}, {"pot", std::to_string(pot)}});
  game_info("room {}: {} banked {} in wipeout at rung {}", r.code, msg::log_text(player->name), pot, w.rung + 1);
  to_player(*player, Json{{"type", "wipeout_banked"}, {"pot", pot}, {"score", player->score}});
  send_wipeout_progress(r, Json{{"banked", player->name}, {"banked_pot", pot}});
  if (rung_open) co_await kit::maybe_close(room);
}

awaitable<void> wipeout_rung_result(RoomPtr room) {
  // Only the call that actually ends the open phase goes on, so a rung is scored once even if the
  // timer and the last answer both close it.
  if (!room || !kit::end_phase(*room, "wipeout")) co_return;
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  r.state = "wipeout_rung";

  // Has to be looked up before the rung number moves on below.
  const Json& rung = current_rung(w);
  const int right = rung_answer(rung);
  const int worth = _wipeout_value(w.rung);
  Json survived = Json::array();
  Json wiped = Json::array();
  w.outcomes = Json::object();
  for (const auto& p : r.players) {
    if (off_ladder(w, p->pid)) continue;  // banked or wiped before this rung closed
    const Json& choice = msg::field(w.answers, p->pid.c_str());
    if (choice.is_number_integer() && choice.get<int>() == right) {
      // A climber with 250 from the first two rungs, 100 and 150, who gets the third right gains
      // 250 and holds 500.
      w.pot[p->pid] = pot_now(w, p->pid) + worth;
      w.outcomes[p->pid] = "right";
      survived.push_back(p->name);
    } else if (!choice.is_number_integer() && presence(*p) == "away") {
      // Needs both no answer and an away phone. A wrong answer sent before going away still wipes,
      // and silence from a player who is here does too.
      w.outcomes[p->pid] = "frozen";  // the pot waits for them
    } else {
      // Saved before the pot is zeroed, so the final screens can show how much was lost.
      const long long lost = pot_now(w, p->pid);
      w.pot[p->pid] = 0;
      w.out[p->pid] = "wiped";
      w.left_at[p->pid] = Json{{"rung", w.rung + 1}, {"pot", lost}};
      w.outcomes[p->pid] = "wiped";
      wiped.push_back(p->name);
      if (lost != 0) game_info("room {}: {} wiped out, losing {}", r.code, msg::log_text(p->name), lost);
    }
  }

  const Json& options = msg::field(rung, "options");
  // The correct option may lie past the end of a short list: with three options and answer 3 the
  // text is empty.
  const std::string correct_text =
      options.is_array() && right < static_cast<int>(options.size()) ? msg::as_text(options[static_cast<std::size_t>(right)])
                                                                      : "";
  // Built after the scoring loop, so the contenders show their grown pots and the wiped are gone.
  // Frozen players are not counted as still in, because they are away. It is kept in the state so
  // that both views can send it again.
  w.rung_shown = Json{{"type", "wipeout_rung_result"},
                      {"correct", right},
                      {"correct_text", correct_text},
                      {"worth", worth},
                      {"still_in", climbers_now(r)},
                      {"survived_now", survived},
                      {"wiped_now", wiped},
                      {"contenders", contenders_of(r)},
                      {"rung", w.rung + 1},
                      {"total", ladder_size(w)}};
  // Moved on only after the result is built, so the result names the rung just closed: index 2 is
  // shown as rung 3, and the gap then leads to index 3.
  ++w.rung;

  // The gap is a phase of its own: banking stays open, and a screen that
  // comes back is shown the rung's result.
  RoundPhase gap;
  gap.state = "wipeout_rung";
  gap.secs = WIPEOUT_GAP_SECS;
  gap.closes_early = false;
  gap.host_view = [](const Room& rm, double) { return wo_state(rm).rung_shown; };
  gap.player_view = [](const Room& rm, const Player& p, double) { return rung_result_for(rm, p); };
  gap.close = [](const RoomPtr& rm) { return after_wipeout_gap(rm); };
  kit::open_phase(room, std::move(gap));
  co_return;
}

awaitable<void> wipeout_finish(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  WipeoutState& w = wo_state(r);
  r.state = "wipeout_result";

  // Everyone was on the ladder: nobody is credited for this round by the away policy.
  std::vector<std::string> everyone;
  for (const auto& p : r.players) everyone.push_back(p->pid);
  took_part(r, everyone);
  settle_round(r, "wipeout");

  Json survivors = Json::array();
  Json banked_away = Json::array();
  std::map<std::string, long long> gained;
  for (const auto& p : r.players) {
    // Already paid on banking, or wiped with nothing left to pay.
    if (off_ladder(w, p->pid)) continue;
    const long long pot = pot_now(w, p->pid);
    // Keeps what the award call returned, not the pot itself. An empty pot makes no entry and is
    // reported below as 0.
    if (pot != 0) gained[p->pid] = award(*p, static_cast<double>(pot), "wipeout");
    // Being away changes only the list a player appears in and the spoken line; the pot is paid
    // the same.
    if (presence(*p) == "away") {
      banked_away.push_back(p->name);
      game_info("room {}: {} was away at the end of the ladder and banked {}", r.code, msg::log_text(p->name), pot);
    } else {
      survivors.push_back(p->name);
      say(r, "wipeout_survived", true, {{"n", p->name}});
    }
  }
  game_info("room {}: ROUND END    wipeout ({} survived to the top)", r.code, survivors.size());

  // Taken after the awards above, so the standings include the pots just paid.
  const Json board = leaderboard(r);
  const Json host_msg{{"type", "wipeout_result"},
                      {"leaderboard", board},
                      {"survivors", survivors},
                      {"banked_away", banked_away},
                      {"banked", left_the_ladder(r, "banked")},
                      {"wiped", left_the_ladder(r, "wiped")},
                      {"total", ladder_size(w)},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "wipeout_result", host_msg, false);
  // Turned into text once and shared by every phone's message, instead of once per player.
  const std::string board_text = board.dump();
  const BoardSender racers(board);
  // Every player's part is kept, so a phone that was away at the end is
  // told on its return what happened and what it kept.
  for (const auto& p : r.players) {
    // Null here means the player was still on the ladder at the end, so the status below becomes
    // survived or banked_away. Someone who banked earlier has 0 gained, as that payment was made
    // at the time; banked_pot carries it instead.
    const Json status = off_reason(w, p->pid);
    auto g = gained.find(p->pid);
    Json mine{{"type", "wipeout_result"},
              {"survivors", survivors},
              {"banked_away", banked_away},
              {"gained", g == gained.end() ? 0 : g->second},
              {"status", status.is_string() ? status : Json(presence(*p) == "away" ? "banked_away" : "survived")},
              {"score", p->score},
              {"last", is_last_step(r)}};
    // What the ladder paid them when they banked, for "what you keep".
    if (status == "banked") mine["banked_pot"] = msg::as_int(msg::field(msg::field(w.left_at, p->pid.c_str()), "pot")).value_or(0);
    // Stored for disconnected players too, and before the send, which moves the message away.
    kit::remember_phone_result(r, *p, mine);
    if (p->connected) racers.send(*p, std::move(mine), {{"leaderboard", board_text}});
  }
  // The final hold runs whether or not auto-advance is on.
  kit::after_result(room, "wipeout_result", WIPEOUT_RESULT_SECS,
                    [](RoomPtr rm) -> awaitable<void> { co_await next_question(rm); });
}

}  // namespace ploverly
