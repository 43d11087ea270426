/*
 * Plays two-option items from the game's binary queue, one at a time. start_binary takes the next
 * item off the queue, shows its rules card and opens a timed phase; record_binary stores taps
 * while that phase is open; binary_result scores them and schedules after_item, which starts the
 * next item or moves the plan on. The current item and the answers, keyed by pid, sit in the
 * game's binary state, where prompt, tap handler and scoring read them.
 */
#include "server/rounds/binary.h"

#include <map>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/core/shared_list.h"
#include "server/game/holding.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

namespace {

// Built on the first call and kept for the program's life, so references into it stay good across
// a coroutine's waits.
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

// Falls back to the same flavour as _binary_meta, so the kind sent to a screen and the title
// beside it agree even for an unknown kind.
std::string kind_of(const Json& item) {
  const std::string k = msg::as_text(msg::field(item, "kind"));
  return kinds().count(k) ? k : "realfake";
}

// Folds the answer to an option index, 0 for a and 1 for b: an answer of 2 gives 1, a missing one
// gives 0.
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

Json prompt_for(const Room& r, double left) {
  const Json& item = r.game->binary.item;
  const std::string kind = kind_of(item);
  return Json{{"type", "binary_prompt"},
              {"kind", kind},
              {"title", _binary_meta(kind).title},
              {"pack", pack_name(item)},
              {"text", msg::as_text(msg::field(item, "text"))},
              {"a", msg::as_text(msg::field(item, "a"))},
              {"b", msg::as_text(msg::field(item, "b"))},
              {"time", left},
              {"answered", static_cast<int>(r.game->binary.answers.size())},
              {"players", static_cast<int>(r.game->moves.expected())}};
}

/// After the result: the next item, or the next plan step.
runtime::awaitable<void> after_item(RoomPtr room) {
  // With nobody left the walker halts the game instead of playing on to an empty room.
  if (!room->game->binary.queue.empty() && !connected_players(*room).empty())
    co_await start_binary(room);
  else
    co_await next_question(room);
}

}  // namespace

// The fallback uses at(), which throws if the table has no "realfake" entry, so that key has to
// stay.
const BinaryKind& _binary_meta(const std::string& kind) {
  auto it = kinds().find(kind);
  return it == kinds().end() ? kinds().at("realfake") : it->second;
}

runtime::awaitable<bool> start_binary(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  // Both cases return false, but only a room still on a result screen is moved on from here.
  if (!r.game->binary.queue.is_array() || r.game->binary.queue.empty()) {
    // Called between items with nothing left: the round is over.
    if (r.state == "binary_result") co_await next_question(room);
    co_return false;
  }
  // Copied before the erase, which would leave a reference to the front element dangling.
  Json item = r.game->binary.queue.front();
  r.game->binary.queue.erase(r.game->binary.queue.begin());
  r.game->binary.item = item;
  // Emptied along with the item change, so the last item's taps cannot be scored against this one.
  r.game->binary.answers = Json::object();
  const std::string kind = kind_of(item);
  game_info("room {}: ROUND START  binary/{} ({} player(s))", r.code, kind, connected_players(r).size());

  const BinaryKind& meta = _binary_meta(kind);
  co_await announce_round_custom(room, kind, meta.title, meta.tagline, meta.rules);

  RoundPhase phase;
  phase.state = "binary";
  phase.secs = rsecs(r, "binary_secs");
  phase.host_view = prompt_for;
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m = prompt_for(rm, left);
    // Tested by type because 0 is a valid choice; a player without a tap gets neither extra
    // member.
    const Json& mine = msg::field(rm.game->binary.answers, p.pid.c_str());
    if (mine.is_number_integer()) {
      m["your_choice"] = mine;
      m["move"] = Json{{"choice", mine}};
    }
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return binary_result(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

runtime::awaitable<void> record_binary(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  // The choice is checked before count_move, so a bad value does not use up the player's one tap.
  if (!kit::phase_in(r, "binary") || (choice != 0 && choice != 1)) co_return;
  if (!kit::count_move(r, *player)) co_return;  // the first tap is final
  r.game->binary.answers[player->pid] = choice;
  note_answer(r, *player, "binary");
  to_player(*player, Json{{"type", "binary_locked"}, {"choice", choice}});
  to_host(r, Json{{"type", "binary_progress"},
                  {"answered", static_cast<int>(r.game->binary.answers.size())},
                  {"players", static_cast<int>(r.game->moves.expected())}});
  co_await kit::maybe_close(room);
}

runtime::awaitable<void> binary_result(RoomPtr room) {
  // The state changes right after this gate with no wait between, so a second close of the same
  // item, say the timer just after the last tap, stops here.
  if (!room || !kit::end_phase(*room, "binary")) co_return;
  Room& r = *room;
  r.state = "binary_result";

  // Taken from answering_players rather than the stored taps, so someone who never tapped can be
  // listed too.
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
    // With b right, a tap of 1 is awarded 300 points and a tap of 0 gets none. What award returns
    // is kept for the player's own screen.
    gained[pid] = ok ? award(*p, BINARY_POINTS, "binary") : 0;
  }

  // Read after the awards, so that the board can carry this item's points.
  const Json board = leaderboard(r);
  Json host_msg{{"type", "binary_result"},
                {"correct", right},
                {"correct_text", msg::as_text(msg::field(item, right ? "b" : "a"))},
                {"fact", msg::as_text(msg::field(item, "fact"))},
                {"leaderboard", board}};
  to_host(r, host_msg);
  kit::remember_result(r, "binary_result", host_msg, false, /*racers=*/false);
  // The board is serialised once and spliced into each phone's own part:
  // a copy per phone would cost the room's size squared.
  const std::string board_text = json_text(board);
  const msg::FieldIndex choice_of(r.game->binary.answers);
  for (const auto& p : connected_players(r)) {
    // The null leaderboard is the slot that splice_member fills with board_text.
    Json m{{"type", "binary_result"},
           {"correct", right},
           {"correct_text", host_msg["correct_text"]},
           {"fact", host_msg["fact"]},
           {"leaderboard", nullptr}};
    const Json& c = choice_of[p->pid];
    m["your_choice"] = c.is_number_integer() ? c : Json();
    auto g = gained.find(p->pid);
    // A connected player without a tap has no entry and is shown 0, with a null choice.
    m["gained"] = g == gained.end() ? 0 : g->second;
    m["score"] = p->score;
    _safe_send(p->ws, std::make_shared<const std::string>(splice_member(m, "leaderboard", board_text)));
    kit::remember_phone_result(r, *p, std::move(m));
  }

  kit::after_result(room, "binary_result", BINARY_RESULT_SECS, after_item);
  co_return;
}

}  // namespace ploverly
