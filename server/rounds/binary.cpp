#include "server/rounds/binary.h"

#include <map>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/moves.h"
#include "server/rounds/round_starters.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

const std::map<std::string, BinaryKind>& kinds() {
  static const std::map<std::string, BinaryKind> KINDS = {
      {"hilo",
       {"Hi or Lo",
        "Bigger, or smaller?",
        {"One question, with a fact to measure against", "Two buttons: pick which way the answer goes",
         "A guess is a coin flip — the fact is your edge"}}},
      {"beforeafter",
       {"Before or After",
        "Which came first?",
        {"Two events, one screen", "Say which one happened FIRST", "Closer than you think"}}},
      {"realfake",
       {"Real or Fake",
        "One of these is made up",
        {"You'll see two names or facts", "Pick the REAL one", "They're both ridiculous. That's the problem"}}},
  };
  return KINDS;
}

std::string kind_of(const Json& item) {
  const std::string k = msg::as_text(msg::field(item, "kind"));
  return kinds().count(k) ? k : "realfake";
}

int right_option(const Json& item) {
  const auto a = msg::as_int(msg::field(item, "answer"));
  return a.value_or(0) != 0 ? 1 : 0;
}

std::string pack_name(const Json& item) {
  const std::string id = msg::as_text(msg::field(item, "pack"));
  if (id.empty()) return "";
  if (const Json* pack = content::find_pack(id)) return msg::as_text(msg::field(*pack, "name"));
  return "";
}

int answering_count(const Room& r) { return static_cast<int>(count_answering(r)); }

/// The item clock: `binary_secs`, then the result if the same item is still open.
runtime::awaitable<void> item_timer(RoomPtr room, Json item, int gen) {
  co_await runtime::sleep(rsecs(*room, "binary_secs"));
  if (room->state != "binary" || room->gen != gen || room->game->binary.item != item) co_return;
  // This task is the recorded clock; forget it so the result's own cancel of
  // the clock cannot stop the task that is running the result.
  room->game->timer_task = runtime::Task();
  co_await binary_result(room);
}

/// The result screen's wait, then the next item or the next plan step.
runtime::awaitable<void> after_result(RoomPtr room, int gen) {
  try {
    co_await _wait_or_skip(room, BINARY_RESULT_SECS);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) co_return;
    throw;
  }
  if (room->state != "binary_result" || room->gen != gen) co_return;
  // With nobody left the walker halts the game instead of playing on to an empty room.
  if (!room->game->binary.queue.empty() && !connected_players(*room).empty())
    co_await start_binary(room);
  else
    co_await next_question(room);
}

}  // namespace

const BinaryKind& _binary_meta(const std::string& kind) {
  auto it = kinds().find(kind);
  return it == kinds().end() ? kinds().at("realfake") : it->second;
}

runtime::awaitable<bool> start_binary(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  if (!r.game->binary.queue.is_array() || r.game->binary.queue.empty()) {
    // Called between items with nothing left: the round is over.
    if (r.state == "binary_result") co_await next_question(room);
    co_return false;
  }
  const int gen = r.gen;
  Json item = r.game->binary.queue.front();
  r.game->binary.queue.erase(r.game->binary.queue.begin());
  r.game->binary.item = item;
  r.game->binary.answers = Json::object();
  const std::string kind = kind_of(item);
  game_info("room {}: ROUND START  binary/{} ({} player(s))", r.code, kind, connected_players(r).size());

  const BinaryKind& meta = _binary_meta(kind);
  co_await announce_round_custom(room, kind, meta.title, meta.tagline, meta.rules);
  if (r.gen != gen) co_return true;  // a new game or a halt came during the card

  r.state = "binary";
  const int players = answering_count(r);
  const Json prompt{{"type", "binary_prompt"},
                    {"kind", kind},
                    {"title", meta.title},
                    {"pack", pack_name(item)},
                    {"text", msg::as_text(msg::field(item, "text"))},
                    {"a", msg::as_text(msg::field(item, "a"))},
                    {"b", msg::as_text(msg::field(item, "b"))},
                    {"time", rsecs(r, "binary_secs")},
                    {"answered", 0},
                    {"players", players}};
  to_host(r, prompt);
  to_all_players(r, prompt);

  runtime::cancel_and_clear(r.game->timer_task);
  r.game->timer_task = r.game->spawn(item_timer(room, item, gen), "binary clock " + r.code);
  co_return true;
}

runtime::awaitable<void> record_binary(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  if (r.state != "binary" || (choice != 0 && choice != 1)) co_return;
  if (r.game->binary.answers.contains(player->pid)) co_return;  // the first tap is final
  r.game->binary.answers[player->pid] = choice;
  note_answer(r, *player, "binary");
  to_player(*player, Json{{"type", "binary_locked"}, {"choice", choice}});
  const int answered = static_cast<int>(r.game->binary.answers.size());
  const int players = answering_count(r);
  to_host(r, Json{{"type", "binary_progress"}, {"answered", answered}, {"players", players}});
  if (everyone_moved(r, r.game->binary.answers))
    co_await close_early(room, r.game->binary.answers, [](const RoomPtr& rm) { return binary_result(rm); });
}

runtime::awaitable<void> binary_result(RoomPtr room) {
  if (!room || room->state != "binary") co_return;
  Room& r = *room;
  r.state = "binary_result";
  clear_hold(r);

  std::vector<std::string> answerers;
  for (const auto& p : answering_players(r)) answerers.push_back(p->pid);
  took_part(r, answerers);
  settle_round(r, "binary");

  const Json& item = r.game->binary.item;
  const int right = right_option(item);
  game_info("room {}: ROUND END    binary ({} submission(s))", r.code, r.game->binary.answers.size());

  std::map<std::string, int> gained;
  for (const auto& [pid, choice] : r.game->binary.answers.items()) {
    auto p = r.find_player(pid);
    if (!p) continue;
    const bool ok = choice.is_number_integer() && choice.get<int>() == right;
    gained[pid] = ok ? award(*p, BINARY_POINTS, "binary") : 0;
  }

  const Json board = leaderboard(r);
  Json host_msg{{"type", "binary_result"},
                {"correct", right},
                {"correct_text", msg::as_text(msg::field(item, right ? "b" : "a"))},
                {"fact", msg::as_text(msg::field(item, "fact"))},
                {"leaderboard", board}};
  to_host(r, host_msg);
  for (const auto& p : connected_players(r)) {
    Json m = host_msg;
    const Json& c = msg::field(r.game->binary.answers, p->pid.c_str());
    m["your_choice"] = c.is_number_integer() ? c : Json();
    auto g = gained.find(p->pid);
    m["gained"] = g == gained.end() ? 0 : g->second;
    m["score"] = p->score;
    to_player(*p, m);
  }

  runtime::cancel_and_clear(r.game->timer_task);
  runtime::cancel_and_clear(r.game->reveal_task);
  r.game->reveal_task = r.game->spawn(after_result(room, r.gen), "binary result " + r.code);
  co_return;
}

void install_binary_round() {
  replace_round_starter("binary", [](const RoomPtr& room) { return start_binary(room); });
}

}  // namespace ploverly
