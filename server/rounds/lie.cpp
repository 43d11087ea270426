/*
 * Plays a round in which players invent false answers to a fact, then try to spot the true one.
 * start_lie opens the writing phase, record_lie fills `subs` by author pid, begin_lie_pick turns
 * those lies, the truth and some decoys into shuffled options, record_lie_pick fills `picks`, and
 * lie_result pays and shows the outcome. The two closes run when a phase's clock ends or its moves
 * are in. Scoring works on own ids, which can be an author's pid, while screens get random ids;
 * shown_ids and own_ids translate between the two.
 */
#include "server/rounds/lie.h"

#include <algorithm>
#include <map>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/board_send.h"
#include "server/game/highlights.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/lie_compare.h"
#include "server/rounds/moves.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;


std::string fact_of(const Room& room) { return msg::as_text(msg::field(room.game->lie.q, "text")); }
std::string answer_of(const Room& room) { return msg::trim(msg::as_text(msg::field(room.game->lie.q, "answer"))); }

/// How two options are told apart when decoys are added: the truth written
/// another way ("Flamboyance.", "flamboyances") is the same option.
bool same_option(const std::string& a, const std::string& b) { return same_as_truth(a, b); }

/// An option's id as the screens see it.
std::string shown_id(const Room& room, const std::string& own) {
  return msg::as_text(msg::field(room.game->lie.shown_ids, own.c_str()));
}

/// An option as the screens see it: its shown id and its text.
Json shown_option(const Room& room, const Json& o) {
  return Json{{"sid", shown_id(room, o["sid"].get<std::string>())}, {"text", o["text"]}};
}

bool auto_advance_on(const Room& room) {
  const Json& v = msg::field(room.settings, "auto_advance");
  return v.is_null() || msg::truthy(v);
}


awaitable<void> after_lie(RoomPtr room) { co_await next_question(room); }

// A player's own lie is left out by comparing its own id, which is the author's pid, before it is
// swapped for the shown one.
Json pick_options_for(const Room& r, const Player& p) {
  Json mine = Json::array();
  for (const auto& o : r.game->lie.options)
    if (o["sid"] != p.pid) mine.push_back(shown_option(r, o));
  return mine;
}

Json shown_options(const Room& r) {
  Json all = Json::array();
  for (const auto& o : r.game->lie.options) all.push_back(shown_option(r, o));
  return all;
}

bool is_decoy_sid(const Room& room, const std::string& sid) { return room.game->lie.decoys.contains(sid); }

}  // namespace

// The truth comes first, then the lies, then decoys until LIE_OPTIONS_WANTED options exist. The
// limit holds back decoys but no lies, and two players with the same lie keep an option each, so
// both can be paid. The order is not yet fit for a screen; begin_lie_pick shuffles it.
Json _lie_options(Room& room) {
  Json options = Json::array();
  const std::string answer = answer_of(room);
  options.push_back(Json{{"sid", TRUTH_SID}, {"text", answer}});
  for (const auto& [pid, lie] : room.game->lie.subs.items()) options.push_back(Json{{"sid", pid}, {"text", lie}});

  room.game->lie.decoys = Json::object();
  const Json& decoys = msg::field(room.game->lie.q, "decoys");
  if (decoys.is_array()) {
    for (std::size_t i = 0; i < decoys.size() && options.size() < LIE_OPTIONS_WANTED; ++i) {
      const std::string d = msg::trim(msg::as_text(decoys[i]));
      if (d.empty() || same_option(d, answer)) continue;
      // Compared with the lies and the decoys already in, so a decoy that repeats a player's lie
      // gives way and the author keeps the picks.
      const bool already = std::any_of(options.begin(), options.end(), [&](const Json& o) {
        return same_option(o["text"].get<std::string>(), d);
      });
      if (already) continue;
      // The number is the place in the item's list, so ids stay unique with gaps: if the second of
      // three is skipped, DECOY0 and DECOY2 remain.
      const std::string sid = "DECOY" + std::to_string(i);
      room.game->lie.decoys[sid] = msg::trim(d);
      options.push_back(Json{{"sid", sid}, {"text", msg::trim(d)}});
    }
  }
  return options;
}

awaitable<bool> start_lie(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  if (!r.game->lie.q.is_object() || msg::trim(fact_of(r)).empty() || answer_of(r).empty()) {
    game_warn("room {}: the lie round has no usable item, skipping it", r.code);
    co_return false;
  }
  game_info("room {}: ROUND START  lie ({} player(s))", r.code, connected_count(r));
  co_await announce_round(room, "lie");

  // Cleared before the phase opens, since open_phase builds its views from these at once.
  r.game->lie.subs = Json::object();
  r.game->lie.picks = Json::object();
  r.game->lie.decoys = Json::object();
  RoundPhase phase;
  phase.state = "lie_write";
  phase.secs = rsecs(r, "lie_write_secs");
  phase.host_view = [](const Room& rm, double left) {
    return Json{{"type", "lie_prompt"},
                {"text", fact_of(rm)},
                {"written", rm.game->lie.subs.size()},
                {"players", connected_count(rm)},
                {"time", left}};
  };
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m{{"type", "lie_prompt"}, {"text", fact_of(rm)}, {"time", left}};
    // A phone coming back sees the lie it already wrote, and may rewrite it.
    const Json& mine = msg::field(rm.game->lie.subs, p.pid.c_str());
    if (mine.is_string()) {
      m["yours"] = mine;
      m["move"] = Json{{"text", mine}};
    }
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return begin_lie_pick(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

// Takes or replaces a player's lie while writing is open. A blank text or one that matches the
// truth gets a reply and stores nothing, so the player can try again; a text that comes outside
// the phase is dropped silently.
awaitable<void> record_lie(RoomPtr room, PlayerPtr player, std::string text) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (!kit::phase_in(r, "lie_write")) co_return;
  const std::string lie = msg::cut(msg::trim(text), LIE_MAX_CHARS);
  if (lie.empty()) {
    to_player(*player, Json{{"type", "lie_rejected"}, {"message", LIE_EMPTY}});
    co_return;
  }
  if (same_as_truth(lie, answer_of(r))) {
    to_player(*player, Json{{"type", "lie_rejected"}, {"message", LIE_IS_TRUTH}});
    co_return;
  }
  r.game->lie.subs[player->pid] = lie;  // a rewrite keeps its place in the order
  // A rewrite is not counted as a second move, though it still gets the reply and progress below.
  kit::count_move(r, *player);
  note_answer(r, *player, "lie");
  to_player(*player, Json{{"type", "lie_written"}});
  to_host(r, Json{{"type", "lie_progress"}, {"written", r.game->lie.subs.size()}, {"players", count_answering(r)}});
  // Comes last because it may run begin_lie_pick at once, which builds the options from `subs`.
  co_await kit::maybe_close(room);
}

awaitable<void> begin_lie_pick(RoomPtr room) {
  // The clock and the last lie can both lead here; end_phase lets the first through and turns the
  // second away.
  if (!room || !kit::end_phase(*room, "lie_write")) co_return;
  Room& r = *room;
  r.game->lie.picks = Json::object();
  Json options = _lie_options(r);
  // _lie_options puts the truth first, so without the shuffle its place would give it away.
  std::shuffle(options.begin(), options.end(), runtime::rng());
  // Every option gets an id of its own for this round; only the server knows
  // which is the truth, a decoy or whose lie.
  r.game->lie.shown_ids = Json::object();
  r.game->lie.own_ids = Json::object();
  for (const auto& o : options) {
    // The own id would tell too much: it is the truth's marker, a decoy name or the author's pid.
    const std::string own = o["sid"].get<std::string>();
    std::string shown;
    do shown = runtime::token_urlsafe(6);
    while (r.game->lie.own_ids.contains(shown));
    r.game->lie.shown_ids[own] = shown;
    r.game->lie.own_ids[shown] = own;
  }
  // Options and both id maps must be in place before open_phase, whose views read them.
  r.game->lie.options = std::move(options);

  RoundPhase phase;
  phase.state = "lie_pick";
  phase.secs = rsecs(r, "lie_pick_secs");
  phase.host_view = [](const Room& rm, double left) {
    return Json{{"type", "lie_pick"},
                {"text", fact_of(rm)},
                {"options", shown_options(rm)},
                {"picked", rm.game->lie.picks.size()},
                {"players", connected_count(rm)},
                {"time", left}};
  };
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m{{"type", "lie_pick"}, {"text", fact_of(rm)}, {"options", pick_options_for(rm, p)}, {"time", left}};
    const Json& mine = msg::field(rm.game->lie.picks, p.pid.c_str());
    if (mine.is_string()) {
      m["picked"] = shown_id(rm, mine.get<std::string>());
      m["move"] = Json{{"sid", m["picked"]}};
    }
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return lie_result(rm); };
  kit::open_phase(room, std::move(phase));
  co_return;
}

awaitable<void> record_lie_pick(RoomPtr room, PlayerPtr player, std::string shown) {
  if (!room || !player) co_return;
  Room& r = *room;
  // Unlike a lie, a pick is final: a second one is dropped.
  if (!kit::phase_in(r, "lie_pick") || r.game->lie.picks.contains(player->pid)) co_return;
  // A phone names an option by the id it was shown; any other id is no option.
  const Json& own = msg::field(r.game->lie.own_ids, shown.c_str());
  if (!own.is_string()) co_return;
  const std::string sid = own.get<std::string>();
  const bool known = sid == TRUTH_SID || r.game->lie.subs.contains(sid) || is_decoy_sid(r, sid);
  // The phone's list leaves out its player's own lie, but the id is checked here too, so nobody
  // earns points by picking their own.
  if (!known || sid == player->pid) co_return;
  r.game->lie.picks[player->pid] = sid;
  kit::count_move(r, *player);
  note_answer(r, *player, "lie");
  to_player(*player, Json{{"type", "lie_picked"}});
  to_host(r, Json{{"type", "lie_pickprogress"}, {"picked", r.game->lie.picks.size()}, {"players", connected_count(r)}});
  co_await kit::maybe_close(room);
}

awaitable<void> lie_result(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  game_info("room {}: ROUND END    lie ({} submission(s), state={})", r.code, r.game->lie.subs.size(), r.state);
  if (!kit::end_phase(r, "lie_pick")) co_return;
  // Set before the result is remembered and waited on, because a resync and the wait both compare
  // the room's state with the result's.
  r.state = "lie_result";

  took_part(r, r.game->lie.picks);
  settle_round(r, "lie");

  // Picks in the order they came: the truth pays its picker at once; every
  // other option counts the players it fooled.
  std::map<std::string, int> fooled;
  std::vector<std::string> first_picked;  // options other than the truth, in order of their first pick
  std::map<std::string, long long> gained;
  std::map<std::string, bool> found;
  for (const auto& [picker, sid_json] : r.game->lie.picks.items()) {
    const std::string sid = sid_json.get<std::string>();
    if (sid == TRUTH_SID) {
      // A picker who is no longer in the room is paid nothing, yet the pick still counts in the
      // row totals.
      if (auto p = r.find_player(picker)) {
        award(*p, LIE_TRUTH_POINTS, "lie");
        gained[picker] += LIE_TRUTH_POINTS;
        found[picker] = true;
      }
    } else if (fooled[sid]++ == 0) {
      // The old count is 0 just on the first pick, so an option is listed once however many choose
      // it.
      first_picked.push_back(sid);
    }
  }
  for (const auto& sid : first_picked) {
    if (!r.game->lie.subs.contains(sid)) continue;  // a decoy pays nobody
    if (auto author = r.find_player(sid)) {
      // One award covers the whole count: three players fooled pay three times LIE_FOOL_POINTS. In
      // `gained` it adds to what the author got for finding the truth.
      award(*author, LIE_FOOL_POINTS * fooled[sid], "lie");
      gained[sid] += static_cast<long long>(LIE_FOOL_POINTS) * fooled[sid];
    }
  }

  const std::string answer = answer_of(r);
  auto picks_of = [&](const std::string& sid) {
    if (sid == TRUTH_SID) {
      int n = 0;
      for (const auto& [_, s] : r.game->lie.picks.items()) n += s == TRUTH_SID;
      return n;
    }
    auto it = fooled.find(sid);
    return it == fooled.end() ? 0 : it->second;
  };
  std::vector<Json> rows;
  rows.push_back(Json{{"sid", TRUTH_SID}, {"text", answer}, {"author", "THE TRUTH"}, {"picks", picks_of(TRUTH_SID)}, {"truth", true}});
  for (const auto& [pid, lie] : r.game->lie.subs.items()) {
    auto author = r.find_player(pid);
    rows.push_back(Json{{"sid", pid}, {"text", lie}, {"author", author ? author->name : "?"}, {"picks", picks_of(pid)}, {"truth", false}});
  }
  for (const auto& [sid, text] : r.game->lie.decoys.items())
    rows.push_back(Json{{"sid", sid}, {"text", text}, {"author", "🤖 Decoy"}, {"picks", picks_of(sid)}, {"truth", false}});
  // Starts at the second row to keep the truth on top. Ties keep their order, lies before decoys:
  // lies A, B and C with 1, 3 and 1 picks come out as B, A, C.
  std::stable_sort(rows.begin() + 1, rows.end(),
                   [](const Json& a, const Json& b) { return a["picks"].get<int>() > b["picks"].get<int>(); });
  // The result names every option's author; its id is the one the screens were shown.
  for (auto& row : rows) row["sid"] = shown_id(r, row["sid"].get<std::string>());

  // The reel's best lie: the option that fooled most (the first picked on a tie).
  std::string best;
  for (const auto& sid : first_picked)
    if (best.empty() || fooled[sid] > fooled[best]) best = sid;
  // When a decoy comes out best, no lie is noted for the reel.
  if (!best.empty() && r.game->lie.subs.contains(best)) {
    if (auto author = r.find_player(best))
      note_lie(r, author->name, r.game->lie.subs[best].get<std::string>(), fact_of(r), answer, fooled[best]);
  }

  // Taken after the awards, so the board and the ranks include this round's points.
  const Json board = leaderboard(r);
  const Json host_msg{{"type", "lie_result"},
                      {"text", fact_of(r)},
                      {"answer", answer},
                      {"rows", rows},
                      {"leaderboard", board},
                      {"last", is_last_step(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "lie_result", host_msg, !auto_advance_on(r));
  const BoardSender racers(board);
  for (const auto& p : connected_players(r)) {
    Json mine{{"type", "lie_result"},
              {"answer", answer},
              {"found", found.count(p->pid) > 0},
              {"fooled", picks_of(p->pid) * (r.game->lie.subs.contains(p->pid) ? 1 : 0)},
              {"gained", gained.count(p->pid) ? gained[p->pid] : 0},
              {"score", p->score},
              {"rank", racers.place_of(p->pid)}};
    // Stored before the send, which moves the message away.
    kit::remember_phone_result(r, *p, mine);
    racers.send(*p, std::move(mine));
  }

  // With auto-advance on, the wait is the longer of the reveal time and LIE_RESULT_MIN_SECS, and
  // after_lie then goes on. With it off, no wait is started here.
  if (auto_advance_on(r))
    kit::after_result(room, "lie_result", std::max(reveal_secs(r), LIE_RESULT_MIN_SECS), after_lie);
}

}  // namespace ploverly
