#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/rounds/kit.h"
#include "server/rounds/moves.h"
#include "server/core/host_conn.h"
#include "server/core/msg_fields.h"
#include "server/core/shared_list.h"
#include "server/game/board_send.h"
#include "server/game/commentary.h"
#include "server/game/game_over.h"
#include "server/game/highlights.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/timing.h"
#include "server/runtime/clock.h"
#include "server/runtime/random.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

using runtime::awaitable;

/// The options of a question or item as a list (empty when it has none).
const Json& options_of(const Json& item) {
  static const Json none = Json::array();
  const Json& o = msg::field(item, "options");
  return o.is_array() ? o : none;
}

/// The right option's index when it is a whole number inside the options.
std::optional<int> right_index(const Json& item) {
  const auto n = options_of(item).size();
  auto a = msg::as_int32(msg::field(item, "answer"));
  if (!a || *a < 0 || static_cast<std::size_t>(*a) >= n) return std::nullopt;
  // A fractional answer ("1.5") is not a position.
  const Json& raw = msg::field(item, "answer");
  if (raw.is_number_float() && raw.get<double>() != static_cast<double>(*a)) return std::nullopt;
  return a;
}

/// A choice that names one of the current options.
bool valid_choice(const Json& item, const Json& choice) {
  if (!choice.is_number_integer()) return false;
  const auto c = choice.get<long long>();
  return c >= 0 && static_cast<std::size_t>(c) < options_of(item).size();
}

bool is_true_false(const Json& options) {
  if (options.size() != 2) return false;
  auto norm = [](const Json& v) { return msg::lower(msg::trim(msg::as_text(v))); };
  const std::string a = norm(options[0]), b = norm(options[1]);
  return (a == "true" && b == "false") || (a == "false" && b == "true");
}

/// A random permutation of n positions from the game's generator.
std::vector<std::size_t> permutation(std::size_t n) {
  std::vector<std::size_t> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::shuffle(p.begin(), p.end(), runtime::rng());
  return p;
}

/// Shuffle `item`'s options (and, when `images`, its option pictures) in
/// place under the shuffle conditions; returns whether anything moved.
bool shuffle_options(const Room& room, Json& item, bool images) {
  if (!setting_on(room, "shuffle_answers", true)) return false;
  if (!item.is_object()) return false;
  const Json& opts = options_of(item);
  const auto n = opts.size();
  auto right = right_index(item);
  if (n < 2 || !right || is_true_false(opts)) return false;
  const auto p = permutation(n);
  Json shuffled = Json::array();
  int new_right = 0;
  for (std::size_t d = 0; d < n; ++d) {
    shuffled.push_back(opts[p[d]]);
    if (p[d] == static_cast<std::size_t>(*right)) new_right = static_cast<int>(d);
  }
  if (images) {
    const Json& pics = msg::field(item, "option_images");
    const bool any = pics.is_array() && std::any_of(pics.begin(), pics.end(), [](const Json& v) {
                       return !v.is_null() && !(v.is_string() && v.get<std::string>().empty());
                     });
    if (any) {
      Json padded = pics;
      while (padded.size() < n) padded.push_back(nullptr);
      Json reordered = Json::array();
      for (std::size_t d = 0; d < n; ++d) reordered.push_back(padded[p[d]]);
      item["option_images"] = std::move(reordered);
    }
  }
  item["options"] = std::move(shuffled);
  item["answer"] = new_right;
  return true;
}

Json category_of(const Json& question) {
  const std::string id = msg::as_text(msg::field(question, "category"));
  Json cat = Json::object();
  const Json& all = content::CATEGORIES();
  if (!id.empty() && all.is_object() && all.contains(id)) cat = all[id];
  const std::string pack_id = msg::as_text(msg::field(question, "pack"));
  std::string pack_name;
  if (const Json* pack = content::find_pack(pack_id)) pack_name = msg::as_text(msg::field(*pack, "name"));
  return Json{{"name", msg::as_text(msg::field(cat, "name"))},
              {"emoji", msg::as_text(msg::field(cat, "emoji"))},
              {"pack", pack_name}};
}

/// The fields every "question" shares, host and phone alike.
Json question_base(const Room& room, double time) {
  const Json& q = room.game->current;
  Json opt_images = msg::field(q, "option_images");
  return Json{{"type", "question"},
              {"index", room.game->index + 1},
              {"total", room.game->order.is_array() ? room.game->order.size() : 0},
              {"category", category_of(q)},
              {"text", msg::as_text(msg::field(q, "text"))},
              {"options", options_of(q)},
              {"image", msg::field(q, "image")},
              {"option_images", opt_images},
              {"time", time}};
}

std::string source_now(const Room& room) { return room.game->wager.active ? "wager" : "trivia"; }


/// Ids of the players who answered, in answer order.
Json answered_ids(const Room& room) {
  Json ids = Json::array();
  for (const auto& [pid, _] : room.game->answers.items()) ids.push_back(pid);
  return ids;
}


}  // namespace

void open_question_phase(Room& room) {
  RoundPhase ph;
  ph.state = "question";
  // The question has a clock of its own (it stands still while nobody can
  // answer, and for a pause); the phase only says how it closes.
  ph.secs = 0.0;
  ph.host_view = [](const Room& r, double left) {
    return question_for_host(r, left, static_cast<int>(r.game->answers.size()), static_cast<int>(count_answering(r)));
  };
  ph.close = [](const RoomPtr& r) { return reveal(r); };
  room.game->phase = std::make_shared<RoundPhase>(std::move(ph));
  room.game->result = ResultScreen{};
  room.game->moves.open(room);
}

double question_secs(const Room& room) { return std::max(1.0, setting_secs(room, "question_time", 20.0)); }

double reveal_secs(const Room& room) { return setting_secs(room, "reveal_time", 6.0); }

double question_time_left(const Room& room) {
  if (room.game->paused && room.game->paused_remaining) return std::max(0.0, *room.game->paused_remaining);
  return std::max(0.0, question_secs(room) - (runtime::mono() - room.game->q_start));
}

// ---- shuffling ----

void _shuffle_current(Room& room) { shuffle_options(room, room.game->current, /*images=*/true); }

Json& shuffle_item_options(Room& room, Json& item) {
  shuffle_options(room, item, /*images=*/false);
  return item;
}

// ---- serving ----

Json question_for_host(const Room& room, double time, int answered, int players) {
  Json m = question_base(room, time);
  m["answered"] = answered;
  m["players"] = players;
  return m;
}

Json question_for_player(const Room& room, const Player& player, double time, double lock) {
  Json m = question_base(room, time);
  m["lock"] = lock;
  m["can_5050"] = msg::truthy(msg::field(player.lifelines, "5050"));
  return m;
}

void serve_trivia(const RoomPtr& room, int position) {
  if (!room) return;
  runtime::cancel_and_clear(room->game->reveal_task);
  // A hold still pending from the last question only knows the state it
  // was started in, and "question" again would let it close this one.
  clear_hold(*room);
  room->game->paused = false;
  room->game->paused_remaining.reset();
  if (!room->game->order.is_array() || position < 0 || static_cast<std::size_t>(position) >= room->game->order.size()) {
    // A step that points outside the order has nothing to show; the room
    // must not be left on a blank screen, so the plan moves on.
    game_warn("room {}: question {} is not in the game's order, skipping it", room->code, position + 1);
    room->game->spawn(next_question(room), "next after missing question " + room->code);
    return;
  }
  room->game->index = position;
  room->game->current = room->game->order[static_cast<std::size_t>(position)];
  room->game->answers = Json::object();
  room->game->removed = Json::object();
  _shuffle_current(*room);
  open_question_phase(*room);

  const Json cat = category_of(room->game->current);
  room->state = "question";
  room->game->q_start = runtime::mono();

  std::string emoji = cat["emoji"].get<std::string>();
  round_intro(*room, emoji.empty() ? "❓" : emoji, "Question " + std::to_string(position + 1),
              cat["name"].get<std::string>());

  const double time = question_secs(*room);
  to_host(*room, question_for_host(*room, time, 0, connected_count(*room)));
  const double lock = msg::as_number(msg::field(room->settings, "answer_lock_seconds")).value_or(0.0);
  for (const auto& p : connected_players(*room)) to_player(*p, question_for_player(*room, *p, time, lock));

  start_question_clock(room);
}

// ---- the clock ----

awaitable<void> _question_timer(RoomPtr room, int index, std::optional<double> duration) {
  double remaining = clamp_delay(duration.value_or(question_secs(*room)));
  double stalled = 0.0;
  bool carried_on = false;
  try {
    while (remaining > 1e-9) {
      co_await runtime::sleep(QUESTION_TICK);
      if (room->state != "question" || room->game->index != index) co_return;
      if (room->game->paused) continue;
      if (answering_players(*room).empty()) {
        stalled += QUESTION_TICK;
        if (stalled < MAX_STALL_WAIT) {
          // The clock stands still, and so does the question's start: the
          // time left shown to a returning phone and the speed score both
          // measure only time somebody could answer in.
          room->game->q_start += QUESTION_TICK;
          continue;
        }
        if (!carried_on) {
          carried_on = true;
          game_info("room {}: question {} carried on after {:.0f}s with nobody connected", room->code,
                    index + 1, MAX_STALL_WAIT);
        }
      } else if (stalled > 0) {
        game_info("room {}: question {} resumed after {:.1f}s paused for a reconnect ({:.1f}s left)", room->code,
                  index + 1, std::min(stalled, MAX_STALL_WAIT), remaining);
        stalled = 0.0;
        carried_on = false;
      }
      remaining -= QUESTION_TICK;
    }
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (room->state == "question" && room->game->index == index && !room->game->paused) co_await reveal(room);
}

void start_question_clock(const RoomPtr& room, std::optional<double> duration) {
  runtime::cancel_and_clear(room->game->timer_task);
  room->game->timer_task =
      room->game->spawn(_question_timer(room, room->game->index, duration), "question clock " + room->code);
}

// ---- answers ----

double _answered_at(const Room& room, const Player& player) {
  double t = runtime::mono();
  if (setting_on(room, "online_mode", false)) {
    const double rtt = std::clamp(player.rtt_ms.value_or(0.0), 0.0, RTT_ALLOWANCE_CAP_MS);
    t -= rtt / 2000.0;
  }
  return t;
}

awaitable<void> record_answer(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  if (room->state != "question" || room->game->paused || room->game->answers.contains(player->pid)) co_return;
  // A choice that is not one of the options never reaches the counts or
  // the scoring: refused on arrival, so the player can still answer.
  if (choice < 0 || static_cast<std::size_t>(choice) >= options_of(room->game->current).size()) co_return;
  const Json& gone = msg::field(room->game->removed, player->pid.c_str());
  if (gone.is_array() && std::find(gone.begin(), gone.end(), Json(choice)) != gone.end()) co_return;

  room->game->answers[player->pid] = Json{{"choice", choice}, {"t", _answered_at(*room, *player)}};
  room->game->moves.note(*room, *player);
  note_answer(*room, *player, source_now(*room));
  to_player(*player, Json{{"type", "locked"}, {"choice", choice}});
  const int players = connected_count(*room);
  Json progress{{"type", "progress"}, {"answered", room->game->answers.size()}, {"players", players}};
  // Who answered lights their faces on the big screen, which has room for
  // a few dozen. Above LIST_FULL_MAX players the count alone goes: a whole
  // list with every answer would send the host the room's size squared.
  if (static_cast<std::size_t>(players) <= LIST_FULL_MAX) progress["who"] = answered_ids(*room);
  to_host(*room, progress);

  // Every present player who can answer has: a phone that answered and then
  // dropped, or one that joined during this question, stands in for nobody.
  if (room->game->moves.everyone(*room))
    co_await close_early(room, room->game->answers, [](const RoomPtr& r) { return reveal(r); });
}

awaitable<void> use_5050(const RoomPtr& room, const PlayerPtr& player) {
  if (!room || !player) co_return;
  if (room->state != "question" || room->game->answers.contains(player->pid)) co_return;
  // The wager question is one question on a stake, with no lifeline.
  if (room->game->wager.active) co_return;
  if (!msg::truthy(msg::field(player->lifelines, "5050"))) co_return;
  const Json& opts = options_of(room->game->current);
  if (opts.size() < 3) {
    to_player(*player, Json{{"type", "lifeline_refused"}, {"kind", "5050"}, {"message", LIFELINE_TWO_OPTIONS}});
    co_return;
  }
  auto right = right_index(room->game->current);
  if (!right) co_return;  // nothing to keep: the lifeline stays unused
  std::vector<int> wrong;
  for (int i = 0; i < static_cast<int>(opts.size()); ++i)
    if (i != *right) wrong.push_back(i);
  std::shuffle(wrong.begin(), wrong.end(), runtime::rng());
  wrong.pop_back();  // one wrong option stays beside the right one
  std::sort(wrong.begin(), wrong.end());
  player->lifelines["5050"] = false;
  room->game->removed[player->pid] = wrong;
  to_player(*player, Json{{"type", "lifeline"}, {"kind", "5050"}, {"removed", wrong}});
}

// ---- the reveal ----

awaitable<void> reveal(const RoomPtr& room) {
  if (!room || room->state != "question") co_return;
  room->state = "reveal";
  Room& r = *room;
  // However the question closed (its clock, everyone in, a hold), a notice
  // of waiting for somebody comes down with it.
  r.game->phase.reset();
  clear_hold(r);
  const bool wager = r.game->wager.active;
  const std::string source = wager ? "wager" : "trivia";

  took_part(r, r.game->answers);
  settle_round(r, source);

  const Json& q = r.game->current;
  const Json& opts = options_of(q);
  const auto right = right_index(q);
  _record_history(r, right ? Json(*right) : Json());

  // Answers that count: a valid choice from a player still in the room.
  std::vector<std::pair<PlayerPtr, Json*>> counted;
  Json counts = Json::array();
  for (std::size_t i = 0; i < opts.size(); ++i) counts.push_back(0);
  for (auto& [pid, a] : r.game->answers.items()) {
    auto p = r.find_player(pid);
    if (!p || !valid_choice(q, a["choice"])) continue;
    counts[a["choice"].get<std::size_t>()] = counts[a["choice"].get<std::size_t>()].get<int>() + 1;
    counted.emplace_back(p, &a);
  }

  const double qt = question_secs(r);
  Json stakes = wager ? Json::array() : Json();  // the big screen's stakes won and lost
  for (auto& [p, a] : counted) {
    const bool ok = right && (*a)["choice"].get<int>() == *right;
    if (wager) {
      const Json& st = msg::field(r.game->wager.stakes, p->pid.c_str());
      const long long stake = msg::as_int(st).value_or(100);
      award(*p, ok ? static_cast<double>(stake) : -static_cast<double>(stake), "wager");
      (*a)["gained"] = ok ? stake : -stake;  // the whole stake, even when the score fell by less
      (*a)["correct"] = ok;
      stakes.push_back(Json{{"name", p->name}, {"stake", stake}, {"gained", (*a)["gained"]}, {"correct", ok}});
      continue;
    }
    if (ok) {
      const double used = (*a)["t"].get<double>() - r.game->q_start;
      // An answer can seem to come before the question under the online
      // allowance; it still scores at most the full 1000.
      const double fraction = std::clamp(1.0 - used / qt, 0.0, 1.0);
      long long gained = round_half_even(500.0 + 500.0 * fraction);
      p->streak += 1;
      p->_max_streak = std::max(p->_max_streak.value_or(0), p->streak);
      if (p->streak >= 3) gained += 100;
      award(*p, static_cast<double>(gained), "trivia");
      (*a)["gained"] = gained;
      (*a)["correct"] = true;
    } else {
      p->streak = 0;
      (*a)["gained"] = 0;
      (*a)["correct"] = false;
    }
  }
  if (wager) r.game->wager.active = false;

  const Json board = leaderboard(r);
  const bool last = is_last_step(r);
  Json correct_names = Json::array();
  for (auto& [p, a] : counted)
    if ((*a)["correct"].get<bool>()) correct_names.push_back(p->name);

  const std::string correct_text = right ? msg::as_text(opts[*right]) : "";
  const Json fact = msg::field(q, "fact");

  // The whole room confidently wrong: a card for the highlight reel.
  if (!wager && counted.size() >= 3 && correct_names.empty()) {
    std::vector<int> per(opts.size(), 0);
    std::vector<std::size_t> first_seen;
    for (auto& [p, a] : counted) {
      const auto c = (*a)["choice"].get<std::size_t>();
      if (per[c]++ == 0) first_seen.push_back(c);
    }
    std::size_t top = first_seen.front();
    for (auto c : first_seen)
      if (per[c] > per[top]) top = c;
    const int n = static_cast<int>(counted.size());
    if (per[top] >= std::max(3, n - 1))
      note_confident(r, msg::as_text(msg::field(q, "text")), msg::as_text(opts[top]), correct_text, per[top]);
  }

  to_host(r, Json{{"type", "reveal"},
                  {"correct", right ? Json(*right) : Json()},
                  {"correct_text", correct_text},
                  {"counts", counts},
                  {"correct_names", correct_names},
                  {"total_players", connected_count(r)},
                  {"leaderboard", board},
                  {"wager", wager},
                  {"stakes", stakes},
                  {"last", last},
                  {"text", msg::as_text(msg::field(q, "text"))},
                  {"options", opts},
                  {"image", msg::field(q, "image")},
                  {"option_images", msg::field(q, "option_images")},
                  {"fact", fact}});
  const BoardSender racers(board);
  const int index = r.game->index, gen = r.gen;
  const msg::FieldIndex answer_of(r.game->answers);
  std::size_t sent = 0;
  for (const auto& p : connected_players(r)) {
    if (sent > 0 && sent % SEND_CHUNK == 0) {
      co_await runtime::yield();
      // The host moved on meanwhile: the rest of the phones follow the room.
      if (r.state != "reveal" || r.game->index != index || r.gen != gen) co_return;
    }
    ++sent;
    const Json& a = answer_of[p->pid];
    const bool counted_answer = a.is_object() && a.contains("correct");
    racers.send(*p, Json{{"type", "reveal"},
                         {"correct", right ? Json(*right) : Json()},
                         {"correct_text", correct_text},
                         {"your_choice", counted_answer ? a["choice"] : Json()},
                         {"correct_answer", counted_answer && a["correct"].get<bool>()},
                         {"gained", counted_answer ? a["gained"] : Json(0)},
                         {"wager", wager},
                         {"score", p->score},
                         {"rank", racers.place_of(p->pid)},
                         {"streak", p->streak},
                         {"fact", fact}});
  }

  banter_after_question(r);

  if (setting_on(r, "auto_advance", true) && !r.game->paused) start_reveal_wait(room);
}

// ---- waiting on a result screen ----

awaitable<void> _wait_or_skip(RoomPtr room, double seconds) {
  // The wait belongs to the game it was started in and keeps it alive: a
  // restart meanwhile puts another game on the room, and the Event waited on
  // must outlive the wait.
  const GamePtr game = room->game;
  game->skip_wait.clear();
  game->waiters += 1;
  game->hold_extra = 0.0;
  // However the wait ends (time, "next" or cancellation), the screen stops
  // counting as waiting.
  struct Done {
    Game& g;
    ~Done() {
      g.waiters = std::max(0, g.waiters - 1);
      g.hold_extra = 0.0;
    }
  } done{*game};
  double given = 0.0;
  double wait = clamp_delay(seconds);
  for (;;) {
    if (co_await game->skip_wait.wait(wait)) co_return;
    const double owed = std::min(game->hold_extra, MAX_REVEAL_HOLD - given);
    game->hold_extra = 0.0;
    if (owed <= 0) co_return;
    given += owed;
    wait = owed;
  }
}

awaitable<void> _reveal_timer(RoomPtr room, int index, std::optional<double> delay) {
  const int gen = room->gen;
  try {
    co_await _wait_or_skip(room, delay.value_or(reveal_secs(*room)));
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (room->state == "reveal" && room->game->index == index && room->gen == gen && !room->game->paused)
    co_await next_question(room);
}

void start_reveal_wait(const RoomPtr& room, std::optional<double> delay) {
  runtime::cancel_and_clear(room->game->reveal_task);
  room->game->reveal_task = room->game->spawn(_reveal_timer(room, room->game->index, delay), "reveal wait " + room->code);
}

}  // namespace ploverly
