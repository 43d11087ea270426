/*
 * Builds the JSON snapshots for two kinds of watching screen and runs the coroutine that serves
 * each socket. Both endpoints begin with named_room, which reads the first message and finds the
 * room. A scoreboard then joins room.spectators, where push_scoreboard reaches it, and can also
 * ask for a snapshot by sending a message. A live view must first show a credential, and then gets
 * a fresh live_snapshot at intervals of LIVE_TICK until it closes or its token goes stale. The
 * scoreboard carries standings and progress; the live snapshot adds the question with its answer
 * and figures for each player.
 */
#include "server/game/screens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "content/contentdirs.h"
#include "server/core/delivery.h"
#include "server/core/guards.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/rooms.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

// Round kinds whose answer times the live view averages, in its order.
constexpr std::array<const char*, 12> TIMED_ROUNDS = {"trivia", "wager",    "binary", "oddone", "number", "reveal",
                                                     "guesswho", "music", "lie",    "draw",   "race",   "fillin"};

// Gives an empty string for a kind that has no label, so each caller chooses its own fallback.
std::string kind_label(const std::string& kind) {
  auto it = SOURCE_LABELS.find(kind);
  return it != SOURCE_LABELS.end() ? it->second : std::string();
}

// Mean to two decimals, halves to the even neighbour; null for no values.
Json mean2(const std::vector<double>& values) {
  // Without this check an empty list would divide by zero; callers rely on the null to mean "no
  // time yet".
  if (values.empty()) return Json();
  double sum = 0;
  for (double v : values) sum += v;
  // Rounds in hundredths and scales back: 1.0 and 1.25 have the mean 1.125, which is 112.5
  // hundredths, goes to the even 112 and comes out as 1.12.
  return static_cast<double>(::ploverly::round_half_even(sum / static_cast<double>(values.size()) * 100.0)) / 100.0;
}

// A state not named here reads as "Playing", so a new room state needs its own line only if it
// should say something else.
std::string phase_of(const std::string& state) {
  if (state == "lobby") return "In the lobby";
  if (state == "question") return "Question in progress";
  if (state == "reveal") return "Revealing answer";
  if (state == "over") return "Final results";
  return "Playing";
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The pids of what is being answered now: a question's answers while one
// is up, else the moves of the round running now, as the round names them.
std::vector<std::string> answered_set(const Room& room) {
  const Game& g = *room.game;
  const Json* moves = nullptr;
  // An empty answers object does not count as a question being answered, so the round's own moves
  // are looked at instead.
  if (g.answers.is_object() && !g.answers.empty()) {
    moves = &g.answers;
  } else if (const RoundSpec* spec = find_round(g.round_kind); spec && spec->live_answers) {
    moves = spec->live_answers(room);
  }
  std::vector<std::string> out;
  // The moves are keyed by pid, and only the keys are taken. With no moves object the result is
  // empty.
  if (moves && moves->is_object())
    for (const auto& [pid, v] : moves->items()) out.push_back(pid);
  return out;
}

}  // namespace

// ---- the scoreboard ----

Json scoreboard_snapshot(const Room& room) {
  const Game& g = *room.game;
  const Json& title = msg::field(room.settings, "title");
  Json question;
  const std::size_t total = g.order.is_array() ? g.order.size() : 0;
  // The index counts from 0 and is shown from 1, capped at the total: with 10 questions, index 0
  // shows as 1 and index 10 still shows as 10. With no questions the field stays null.
  if (total > 0)
    question = Json{{"index", std::min<long long>(g.index + 1, static_cast<long long>(total))}, {"total", total}};
  // Players who are not connected are left off this board, and so is a row without the flag; the
  // live view keeps its rows for them.
  Json board = Json::array();
  for (auto& row : leaderboard(room))
    if (row.value("connected", false)) board.push_back(row);
  return Json{{"type", "scoreboard"},
              {"title", title.is_null() ? std::string("Ploverly") : msg::as_text(title)},
              {"theme", content::room_theme(room.settings)},
              {"code", room.code},
              {"state", room.state},
              {"phase", phase_of(room.state)},
              {"question", question},
              {"leaderboard", std::move(board)},
              {"players", count_connected(room)},
              {"teams", setting_on(room, "team_mode") ? team_standings(room) : Json()},
              {"games_played", room.games_played},
              {"room_standings", room_standings(room)}};
}

void push_scoreboard(Room& room) {
  // Building a snapshot ranks the whole room, so none is made when nobody is watching.
  if (room.spectators.empty()) return;
  std::shared_ptr<const std::string> text;
  try {
    text = frame(scoreboard_snapshot(room));
  } catch (...) {
    // A snapshot that cannot be built costs this one update: the list of scoreboards is untouched
    // and the caller sees no exception.
    return;
  }
  // The sockets to keep go into a new list, so nothing is erased from room.spectators while the
  // loop walks it. Empty pointers, closed screens and failed sends are simply not carried over.
  std::vector<Socket> kept;
  kept.reserve(room.spectators.size());
  for (auto& ws : room.spectators) {
    if (!ws) continue;
    // A screen that cannot keep up is let go; nobody else waits for it.
    if (ws->backlog() > SPECTATOR_BACKLOG_MAX) {
      ws->close();
      continue;
    }
    if (_safe_send(ws, text)) kept.push_back(ws);
  }
  room.spectators = std::move(kept);
}

namespace {

// A screen's first message names its room. Nothing in time, or no JSON
// object, ends the socket quietly; an unknown code is told so.
awaitable<std::optional<std::pair<RoomPtr, Json>>> named_room(const Socket& ws) {
  auto first = co_await ws->receive(SCREEN_FIRST_MESSAGE_SECS);
  if (!first) co_return std::nullopt;
  auto m = msg::parse_message(*first);
  if (!m) {
    ws->close();
    co_return std::nullopt;
  }
  // The code is trimmed and upper-cased before the lookup, so " abcd " finds the room ABCD.
  RoomPtr room = ROOMS().find(msg::upper(msg::trim(msg::as_text(msg::field(*m, "code")))));
  if (!room) {
    _safe_send(ws, Json{{"type", "error"}, {"message", NO_SUCH_ROOM}});
    ws->close();
    co_return std::nullopt;
  }
  // The message goes back along with the room because live_endpoint still has to read the token or
  // PIN from it.
  co_return std::make_pair(std::move(room), std::move(*m));
}

}  // namespace

awaitable<void> scoreboard_endpoint(Socket ws) {
  auto named = co_await named_room(ws);
  if (!named) co_return;
  RoomPtr room = std::move(named->first);
  ws->admit(false);
  // From here on push_scoreboard sends to this socket too, so each way out below has to run
  // leave().
  room->spectators.push_back(ws);
  // Removes by value, not by a remembered position, since push_scoreboard may have rebuilt the
  // list in the meantime. If it has already dropped this socket, nothing happens.
  auto leave = [&] {
    auto& s = room->spectators;
    s.erase(std::remove(s.begin(), s.end(), ws), s.end());
  };
  try {
    if (!_safe_send(ws, scoreboard_snapshot(*room))) {
      leave();
      co_return;
    }
    for (;;) {
      // Waits without a time limit: a silent scoreboard is normal and gets its updates from
      // push_scoreboard. Whatever text arrives counts as a request for a snapshot; its content is
      // not read.
      auto text = co_await ws->receive();
      if (!text) break;
      if (!_safe_send(ws, scoreboard_snapshot(*room))) break;
      // Asking again and again gets one snapshot a moment: what arrives
      // meanwhile waits (and a page that floods is closed by its inbox).
      co_await runtime::sleep(0.25);
    }
  } catch (...) {
    // An exception thrown out of a wait or a snapshot must not leave the socket in the list; it is
    // passed on once the socket is out.
    leave();
    throw;
  }
  leave();
}

// ---- the live view ----

Json _live_question(const Room& room) {
  const Game& g = *room.game;
  const std::string& s = room.state;
  // A current question is shown only while it is being asked or revealed. In other states, or with
  // no question object, the round describes itself below.
  if ((s == "question" || s == "reveal") && g.current.is_object()) {
    Json options = msg::field(g.current, "options");
    if (!options.is_array()) options = Json::array();
    // Counted before the options are moved into the result; live_tally needs the number of
    // options.
    const std::size_t n = options.size();
    return Json{{"text", msg::as_text(msg::field(g.current, "text"))},
                {"options", std::move(options)},
                {"answer", msg::field(g.current, "answer")},
                {"tally", kit::live_tally(g.answers, n)}};
  }
  // Every round says for itself what its screen shows, or why it has
  // nothing to tally.
  const RoundSpec* spec = find_round(g.round_kind);
  if (!spec) return Json();
  if (spec->live_question) {
    // A round may answer null here when it has nothing to show at the moment; its note, if it has
    // one, is then used.
    Json q = spec->live_question(room);
    if (!q.is_null()) return q;
  }
  if (spec->live_note) {
    std::string label = kind_label(g.round_kind);
    return Json{{"text", label.empty() ? g.round_kind : label},
                {"options", Json::array()},
                {"answer", Json()},
                {"tally", Json::array()},
                {"note", spec->live_note}};
  }
  return Json();
}

// Works in passes: the round header, who has answered, the kinds that have times, one row for each
// player on the leaderboard, then the log and the presence count. The kinds come before the rows
// because each row's by_round uses the same list.
Json live_snapshot(const Room& room) {
  const Game& g = *room.game;
  const std::string title = msg::as_text(msg::field(room.settings, "title"));
  // An empty kind counts as trivia for the header only; the lookups further down use g.round_kind
  // as it stands.
  const std::string kind = g.round_kind.empty() ? "trivia" : g.round_kind;
  std::string label = kind_label(kind);
  if (label.empty()) label = "Questions";
  const std::size_t total = g.order.is_array() ? g.order.size() : 0;
  Json secs_left;
  // Stays null unless a question is up and its start time is set, so the view can tell "no clock"
  // from "0 seconds left".
  if (room.state == "question" && g.q_start > 0) secs_left = question_time_left(room);
  // The index is shown from 1 and is null before the first question (below 0). Unlike on the
  // scoreboard, it is not capped at the total.
  Json round = {{"kind", kind},
                {"label", label},
                {"index", g.index >= 0 ? Json(g.index + 1) : Json()},
                {"total", total > 0 ? Json(total) : Json()},
                {"secs_left", secs_left}};

  const auto answered = answered_set(room);
  const std::set<std::string> answered_pids(answered.begin(), answered.end());
  // Read once, so that the presence in the rows and the count of those present are judged at the
  // same moment.
  const double now = runtime::wall();

  // Every kind someone has a time for, with the mean over everyone.
  Json kinds = Json::array();
  std::vector<std::string> kind_ids;
  for (const char* k : TIMED_ROUNDS) {
    // Pools the single times, so a player with more answers weighs more: times 2 and 4 from one
    // player and 9 from another give 5, not the 6 that averaging their two means would give.
    std::vector<double> all;
    for (const auto& p : room.players) {
      auto it = p->speeds.find(k);
      if (it != p->speeds.end()) all.insert(all.end(), it->second.begin(), it->second.end());
    }
    if (all.empty()) continue;
    std::string kl = kind_label(k);
    if (kl.empty()) {
      kl = k;
      // The cast matters: toupper is undefined for a negative char.
      kl[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kl[0])));
    }
    kinds.push_back(Json{{"id", k}, {"label", kl}, {"mean", mean2(all)}});
    kind_ids.emplace_back(k);
  }

  Json rows = Json::array();
  int place = 0;
  for (const auto& b : leaderboard(room)) {
    auto p = room.find_player(msg::as_text(msg::field(b, "pid")));
    if (!p) continue;
    // Places count the rows in leaderboard order, so two players with equal scores still get
    // different places. A row whose player is not found is skipped above and uses up no place.
    ++place;
    const bool has_answered = answered_pids.count(p->pid) > 0;
    Json secs;
    if (has_answered) {
      auto last_of = [&](const std::string& k) -> std::optional<double> {
        auto it = p->speeds.find(k);
        if (it == p->speeds.end() || it->second.empty()) return std::nullopt;
        return it->second.back();
      };
      // Tries the running round's own times first, then the wager's while one is active, then
      // trivia's. If none has a time, secs stays null although the player has answered.
      std::optional<double> t = last_of(g.round_kind);
      if (!t && g.wager.active) t = last_of("wager");
      if (!t) t = last_of("trivia");
      if (t) secs = *t;
    }
    int given = 0, right = 0;
    if (p->history.is_array())
      for (const auto& e : p->history) {
        // An entry with a null "yours" was not answered, so it lowers neither the count given nor
        // the accuracy.
        if (!e.is_object() || msg::field(e, "yours").is_null()) continue;
        ++given;
        if (msg::field(e, "right") == true) ++right;
      }
    // Takes in the times of every kind the player has, including a kind that TIMED_ROUNDS does not
    // list.
    std::vector<double> every;
    for (const auto& [k, v] : p->speeds) every.insert(every.end(), v.begin(), v.end());
    Json by_round = Json::object();
    for (const auto& k : kind_ids) {
      auto it = p->speeds.find(k);
      by_round[k] = it == p->speeds.end() ? Json() : mean2(it->second);
    }
    Json points = Json::object();
    for (const auto& [source, pts] : p->ledger) {
      std::string s = source;
      // Points from a "-par" source are added to the round they stand in for: 100 under "trivia"
      // and 30 under "trivia-par" come out as 130 under "trivia". The size check leaves a source
      // named just "-par" alone.
      if (s.size() > 4 && s.compare(s.size() - 4, 4, "-par") == 0) s.resize(s.size() - 4);
      points[s] = msg::as_int(msg::field(points, s.c_str())).value_or(0) + pts;
    }
    int missed = 0, par = 0;
    if (p->away_questions.is_object())
      for (const auto& [round_no, outcome] : p->away_questions.items()) {
        // Each entry counts as missed, and one with the outcome "par" counts in both numbers, so
        // par is a part of missed and not an addition to it.
        ++missed;
        if (outcome == "par") ++par;
      }
    // Accuracy is a whole percentage of the answers given: 2 right of 3 gives 67, and 1 of 8 is
    // 12.5, which rounds to the even 12. It is null, not 0, for a player who has given none.
    rows.push_back(Json{{"pid", p->pid},
                        {"name", p->name},
                        {"place", place},
                        {"score", p->score},
                        {"avatar", msg::field(b, "avatar")},
                        {"team", p->team ? Json(*p->team) : Json()},
                        {"presence", presence(*p, now)},
                        {"answered", has_answered},
                        {"secs", secs},
                        {"accuracy", given > 0 ? Json(::ploverly::round_half_even(100.0 * right / given)) : Json()},
                        {"avg_secs", mean2(every)},
                        {"by_round", std::move(by_round)},
                        {"points_by_round", std::move(points)},
                        {"missed", missed},
                        {"par", par},
                        {"drops", p->drops}});
  }

  Json log = Json::array();
  if (room.live_log.is_array()) {
    const std::size_t n = room.live_log.size();
    // Sends the last 80 entries, oldest first: with 100 entries it starts at 20. The comparison
    // comes before the subtraction because n is unsigned and would wrap below 80.
    for (std::size_t i = n > 80 ? n - 80 : 0; i < n; ++i) log.push_back(room.live_log[i]);
  }
  std::size_t present = 0;
  for (const auto& p : room.players)
    if (presence(*p, now) != "away") ++present;

  return Json{{"type", "live"},
              {"code", room.code},
              {"state", room.state},
              {"title", title.empty() ? std::string("Ploverly") : title},
              {"theme", content::room_theme(room.settings)},
              {"state_label", room.state == "lobby" ? "In the lobby" : room.state == "over" ? "Finished" : "In play"},
              {"round", std::move(round)},
              {"question", _live_question(room)},
              {"answered", answered.size()},
              {"present", present},
              {"away_policy", away_policy(room)},
              {"round_kinds", std::move(kinds)},
              {"players", std::move(rows)},
              {"log", std::move(log)}};
}

namespace {

// Whether the first message carries the host's credential for `room`: the
// host token the big screen was given, or the room's PIN. Wrong PINs count
// against the sender's address as when taking a room over.
bool holds_host_credential(const Connection& ws, const Room& room, const Json& first) {
  const std::string token = msg::as_text(msg::field(first, "token"));
  // A token that is present decides alone: a wrong one is refused without looking at the PIN, and
  // is not counted as a PIN miss.
  if (!token.empty()) return runtime::secrets_equal(token, room.host_token);
  const std::string pin = msg::as_text(msg::field(first, "pin"));
  if (pin.empty()) return false;
  const auto& lim = security_limits();
  AddressRecord* rec = address_record(peer_address(ws));
  // Checked before the PIN is compared, so even the right PIN is refused while the address is
  // blocked.
  if (rec && rec->pins.blocked()) return false;
  if (runtime::secrets_equal(pin, room.host_pin)) {
    // The right PIN wipes the earlier misses of this address, so a few typing errors do not add up
    // over time.
    if (rec) rec->pins.clear();
    return true;
  }
  if (rec) rec->pins.miss(lim.pin_free_tries_address, lim.pin_delay, lim.pin_delay_max);
  return false;
}

}  // namespace

awaitable<void> live_endpoint(Socket ws) {
  auto named = co_await named_room(ws);
  if (!named) co_return;
  RoomPtr room = std::move(named->first);
  const Json& m = named->second;
  if (!holds_host_credential(*ws, *room, m)) {
    _safe_send(ws, Json{{"type", "error"}, {"message", LIVE_NEEDS_HOST}});
    ws->close();
    co_return;
  }
  // Opened with the host's token: a host that takes the room over with a new
  // token ends the views the old one opened.
  const bool by_token = !msg::as_text(msg::field(m, "token")).empty();
  // A copy, not a reference: the loop compares it with the room's present token to notice a
  // change. A view opened by PIN skips that comparison and outlives a change of token.
  const std::string token = room->host_token;
  ws->admit(false);
  // The first snapshot goes out at once. With too large a backlog, the condition below stops
  // before building a snapshot, and the loop goes on, so a slow view catches up later where a slow
  // scoreboard would be closed.
  while (ws->is_open()) {
    if (by_token && !runtime::secrets_equal(token, room->host_token)) {
      _safe_send(ws, Json{{"type", "error"}, {"message", LIVE_NEEDS_HOST}});
      ws->close();
      break;
    }
    // A live view that cannot keep up loses snapshots, not the server's memory.
    if (ws->backlog() <= SPECTATOR_BACKLOG_MAX && !_safe_send(ws, live_snapshot(*room))) break;
    co_await runtime::sleep(LIVE_TICK);
  }
}

}  // namespace ploverly
