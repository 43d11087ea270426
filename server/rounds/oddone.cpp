/*
 * Runs one item at a time: start_oddone takes the front of the queue, shows the rules card and
 * opens a timed phase, record_oddone stores each tap under the player's id, and oddone_result
 * scores the taps and shows the answer. After the result, after_oddone_item either comes back to
 * start_oddone or moves on to the next question. They share r.game->oddone, which holds the queue,
 * the current item with its options already shuffled, and the answers. The room state moves from
 * "oddone" to "oddone_result" along the way.
 */
#include "server/rounds/oddone.h"

#include <map>
#include <string>
#include <vector>

#include "content/packs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/leaderboard.h"
#include "server/game/ledger.h"
#include "server/game/sequence.h"
#include "server/game/settings.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"

namespace ploverly {

namespace {

const char* const ODDONE_TITLE = "Odd One Out";
const char* const ODDONE_TAGLINE = "Three belong together. One doesn't.";
const std::vector<std::string> ODDONE_RULES = {"Pick the one that doesn't fit", "It isn't always the obvious one",
                                        "We'll tell you why afterwards"};
const char* const ODDONE_DEFAULT_TEXT = "Which is the odd one out?";

Json oddone_options(const Json& item) {
  Json out = Json::array();
  const Json& opts = msg::field(item, "options");
  if (opts.is_array())
    for (const auto& o : opts) out.push_back(msg::as_text(o));
  return out;
}

// An answer that cannot be read as an integer counts as 0, the first option.
int oddone_right(const Json& item) { return static_cast<int>(msg::as_int(msg::field(item, "answer")).value_or(0)); }

std::string oddone_text(const Json& item) {
  const std::string t = msg::as_text(msg::field(item, "text"));
  return t.empty() ? ODDONE_DEFAULT_TEXT : t;
}

// Gives an empty name both for an item without a pack id and for an id that find_pack does not
// know.
std::string oddone_pack(const Json& item) {
  const std::string id = msg::as_text(msg::field(item, "pack"));
  if (id.empty()) return "";
  if (const Json* pack = content::find_pack(id)) return msg::as_text(msg::field(*pack, "name"));
  return "";
}

/// The prompt as every screen gets it. Live, `time` is the whole item; a
/// screen coming back is also told the seconds left in `secs`.
Json oddone_prompt(const Room& r, double left) {
  const Json& item = r.game->oddone.item;
  // With no phase open, the seconds left stand in for the total, so the comparison below fails and
  // `secs` is left out.
  const double total = r.game->phase ? r.game->phase->secs : left;
  Json m{{"type", "oddone_prompt"},
         {"text", oddone_text(item)},
         {"pack", oddone_pack(item)},
         {"options", oddone_options(item)},
         {"time", total},
         {"answered", static_cast<int>(r.game->oddone.answers.size())},
         {"players", static_cast<int>(count_answering(r))}};
  // With a 15 second phase and 9 seconds left, the message has time 15 and secs 9; while the two
  // are still equal, secs is absent.
  if (left < total) m["secs"] = left;
  return m;
}

/// After the result: the next item, or the next plan step.
runtime::awaitable<void> after_oddone_item(RoomPtr room) {
  // With nobody left the walker halts the game instead of playing on to an empty room.
  if (!room->game->oddone.queue.empty() && !connected_players(*room).empty())
    co_await start_oddone(room);
  else
    co_await next_question(room);
}

}  // namespace

runtime::awaitable<bool> start_oddone(RoomPtr room) {
  if (!room) co_return false;
  Room& r = *room;
  Json& queue = r.game->oddone.queue;
  if (!queue.is_array() || queue.empty()) {
    // Called between items with nothing left: the round is over.
    if (r.state == "oddone_result") co_await next_question(room);
    co_return false;
  }
  // A private copy: the shuffle must not reorder the pack's own item.
  Json item = queue.front();
  queue.erase(queue.begin());
  // The shuffle has to come before the item is stored, because the prompt, the scoring and the
  // result all read the options and the answer from that one stored copy.
  shuffle_item_options(r, item);
  r.game->oddone.item = std::move(item);
  // Cleared before the phase opens, or taps from the item before would be counted and scored
  // again.
  r.game->oddone.answers = Json::object();
  game_info("room {}: ROUND START  oddone ({} player(s))", r.code, connected_players(r).size());

  co_await announce_round_custom(room, "oddone", ODDONE_TITLE, ODDONE_TAGLINE, ODDONE_RULES);

  RoundPhase phase;
  phase.state = "oddone";
  phase.secs = rsecs(r, "oddone_secs");
  phase.host_view = oddone_prompt;
  phase.player_view = [](const Room& rm, const Player& p, double left) {
    Json m = oddone_prompt(rm, left);
    // Only an integer is a recorded tap, so a phone that has not answered yet gets no `move` and
    // can still choose.
    const Json& mine = msg::field(rm.game->oddone.answers, p.pid.c_str());
    if (mine.is_number_integer()) m["move"] = Json{{"choice", mine}};
    return m;
  };
  phase.close = [](const RoomPtr& rm) { return oddone_result(rm); };
  kit::open_phase(room, std::move(phase));
  co_return true;
}

runtime::awaitable<void> record_oddone(const RoomPtr& room, const PlayerPtr& player, int choice) {
  if (!room || !player) co_return;
  Room& r = *room;
  // The range check keeps a choice that is no option index, such as -1 or 4, out of the answers.
  if (!kit::phase_in(r, "oddone") || choice < 0 || choice > 3) co_return;
  if (!kit::count_move(r, *player)) co_return;  // the first tap is final
  // Stored before maybe_close runs at the end, since closing scores whatever is in the answers at
  // that moment.
  r.game->oddone.answers[player->pid] = choice;
  note_answer(r, *player, "oddone");
  to_player(*player, Json{{"type", "oddone_locked"}, {"choice", choice}});
  to_host(r, Json{{"type", "oddone_progress"},
                  {"answered", static_cast<int>(r.game->oddone.answers.size())},
                  {"players", static_cast<int>(count_answering(r))}});
  co_await kit::maybe_close(room);
}

runtime::awaitable<void> oddone_result(RoomPtr room) {
  // end_phase lets one caller through per item, so a timer and a last tap arriving together cannot
  // score it twice.
  if (!room || !kit::end_phase(*room, "oddone")) co_return;
  Room& r = *room;
  r.state = "oddone_result";

  const Json& answers = r.game->oddone.answers;
  // Only players who tapped count as having taken part; being connected is not enough.
  std::vector<std::string> tappers;
  for (const auto& [pid, _] : answers.items()) tappers.push_back(pid);
  took_part(r, tappers);
  settle_round(r, "oddone");
  game_info("room {}: ROUND END    oddone ({} submission(s))", r.code, answers.size());

  const Json& item = r.game->oddone.item;
  const int right = oddone_right(item);
  const Json options = oddone_options(item);
  // Points by player id: 0 for a wrong tap, and no entry for somebody who did not tap or has left
  // the room.
  std::map<std::string, int> gained;
  for (const auto& [pid, choice] : answers.items()) {
    auto p = r.find_player(pid);
    if (!p) continue;
    const bool ok = choice.is_number_integer() && choice.get<int>() == right;
    gained[pid] = ok ? award(*p, ODDONE_POINTS, "oddone") : 0;
  }

  Json host_msg{{"type", "oddone_result"},
                {"correct", right},
                {"correct_text", right >= 0 && right < static_cast<int>(options.size()) ? options[right] : Json("")},
                {"fact", msg::as_text(msg::field(item, "fact"))},
                // The prompt and its options again, so a big screen that comes
                // back on the result can still show which one was odd.
                {"text", oddone_text(item)},
                {"options", options},
                {"leaderboard", leaderboard(r)}};
  to_host(r, host_msg);
  kit::remember_result(r, "oddone_result", host_msg, false, /*racers=*/false);
  // Each phone gets the host's message plus its own fields. Scoring is finished by now, so `score`
  // includes this item; a player without a tap gets a null choice and 0 gained.
  for (const auto& p : connected_players(r)) {
    Json m = host_msg;
    const Json& c = msg::field(answers, p->pid.c_str());
    m["your_choice"] = c.is_number_integer() ? c : Json();
    auto g = gained.find(p->pid);
    m["gained"] = g == gained.end() ? 0 : g->second;
    m["score"] = p->score;
    // Has to precede the send, which moves the message away.
    kit::remember_phone_result(r, *p, m);
    to_player(*p, std::move(m));
  }

  kit::after_result(room, "oddone_result", ODDONE_RESULT_SECS, after_oddone_item);
  co_return;
}

}  // namespace ploverly
