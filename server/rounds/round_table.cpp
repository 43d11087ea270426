// The built rounds, one entry each: everything the step walker, the kit and
// a returning host need to know of a round besides its own file.
#include "server/rounds/round_table.h"

#include "server/core/msg_fields.h"
#include "server/rounds/binary.h"
#include "server/rounds/guesswho.h"
#include "server/rounds/kit.h"
#include "server/rounds/lie.h"
#include "server/rounds/number.h"
#include "server/rounds/oddone.h"
#include "server/rounds/potato.h"
#include "server/rounds/race.h"
#include "server/rounds/reveal.h"
#include "server/rounds/wager.h"
#include "server/rounds/wipeout.h"

namespace ploverly {

namespace {

/// The first queued item, taken off the queue (null when there is none).
Json take_first(Json& queue) {
  // Null stands for both an empty queue and a value that is not an array, so callers need no check
  // of their own.
  if (!queue.is_array() || queue.empty()) return nullptr;
  // Copied out before the erase, which would leave a reference to the front dangling.
  Json first = queue.front();
  queue.erase(queue.begin());
  return first;
}

}  // namespace

// Hands add_round one entry per round. In each, ready only looks at the room, take uses up what
// the step will play, and start launches the round, so they have to run in that order:
// start_reveal, for one, reads the item that take put in place. The label keys are room states and
// must match the strings the rounds set. Designated initialisers must follow the order in which
// RoundSpec declares its fields.
void install_rounds() {
  // The stake list is handed out as a pointer into the game, as in the other entries with
  // live_answers, so it is good only while that game exists.
  add_round(RoundSpec{
      .key = "wager",
      .min_players = 1,
      .flash_emoji = "💰",
      .flash_title = "Wager Round",
      .flash_sub = "Bet your points!",
      .ready = [](const Room& r) { return !r.game->wager.queue.empty(); },
      .take = [](Room& r) { r.game->wager.q = take_first(r.game->wager.queue); },
      .start = [](RoomPtr room) { return start_wager(std::move(room)); },
      .labels = {{"wager_bet", "the Wager round"}},
      .live_answers = [](const Room& r) { return &r.game->wager.stakes; },
  });
  // Because take leaves the queue alone, ready stays true until the round itself has used up its
  // items.
  add_round(RoundSpec{
      .key = "binary",
      .min_players = 1,
      // Its cards are worded by the item's kind; no flash.
      .ready = [](const Room& r) { return !r.game->binary.queue.empty(); },
      .take = [](Room&) {},  // every queued item plays back to back
      .start = [](RoomPtr room) { return start_binary(std::move(room)); },
      .labels = {{"binary", "a two-option round"}, {"binary_result", "a two-option round"}},
      .live_answers = [](const Room& r) { return &r.game->binary.answers; },
      .live_question = [](const Room& r) -> Json {
        const Json& item = r.game->binary.item;
        // The state test keeps an item left over from a finished round from being shown as the
        // current question.
        if ((r.state != "binary" && r.state != "binary_result") || !item.is_object()) return nullptr;
        Json options = msg::field(item, "options");
        // Items without options are yes-or-no questions. "No" comes first so that it matches
        // answer 0 and "Yes" matches 1.
        if (!options.is_array() || options.empty()) options = Json::array({"No", "Yes"});
        std::string text = msg::as_text(msg::field(item, "text"));
        if (text.empty()) text = msg::as_text(msg::field(item, "prompt"));
        // Read before the options are moved into the result below, when their size could no longer
        // be relied on.
        const std::size_t n = options.size();
        // Any answer other than 0 counts as option 1, and a missing one as option 0. The right
        // answer is included even while the state is still "binary".
        return Json{{"text", text},
                    {"options", std::move(options)},
                    {"answer", msg::as_int(msg::field(item, "answer")).value_or(0) != 0 ? 1 : 0},
                    {"tally", kit::live_tally(r.game->binary.answers, n)}};
      },
  });
  // Has neither a live question nor a note; only the guesses can be looked at while it runs.
  add_round(RoundSpec{
      .key = "number",
      .min_players = 1,
      .flash_emoji = "🔢",
      .flash_title = "Guess the Number",
      .flash_sub = "Closest wins!",
      .ready = [](const Room& r) { return !r.game->number.queue.empty(); },
      .take = [](Room& r) { r.game->number.q = take_first(r.game->number.queue); },
      .start = [](RoomPtr room) { return start_number(std::move(room)); },
      .labels = {{"number_guess", "Guess the Number"}, {"number_result", "Guess the Number"}},
      .live_answers = [](const Room& r) { return &r.game->number.guesses; },
  });
  // Works like the binary entry: the queue is left for the round to empty, and only the live
  // question supplies a default text.
  add_round(RoundSpec{
      .key = "oddone",
      .min_players = 1,
      // Its card comes with every item; no flash.
      .ready = [](const Room& r) { return !r.game->oddone.queue.empty(); },
      .take = [](Room&) {},  // every queued item plays back to back
      .start = [](RoomPtr room) { return start_oddone(std::move(room)); },
      .labels = {{"oddone", "Odd One Out"}, {"oddone_result", "Odd One Out"}},
      .live_answers = [](const Room& r) { return &r.game->oddone.answers; },
      .live_question = [](const Room& r) -> Json {
        if (r.state != "oddone" && r.state != "oddone_result") return nullptr;
        return kit::live_item(r.game->oddone.item, r.game->oddone.answers, "Which is the odd one out?");
      },
  });
  // Answers come in two waves, so live_answers switches lists: the written lies until somebody has
  // picked, then the picks. With four lies in and one pick made, it returns the list holding that
  // single pick. Two players are needed.
  add_round(RoundSpec{
      .key = "lie",
      .min_players = 2,
      .flash_emoji = "🤥",
      .flash_title = "Lie Detector",
      .flash_sub = "Invent a lie, spot the truth",
      .ready = [](const Room& r) { return !r.game->lie.queue.empty(); },
      .take = [](Room& r) { r.game->lie.q = take_first(r.game->lie.queue); },
      .start = [](RoomPtr room) { return start_lie(std::move(room)); },
      .labels = {{"lie_write", "Lie Detector"}, {"lie_pick", "Lie Detector"}, {"lie_result", "Lie Detector"}},
      .live_answers = [](const Room& r) { return r.game->lie.picks.empty() ? &r.game->lie.subs : &r.game->lie.picks; },
      .live_note = "Lie Detector is judged by the room — the truth is one of the options.",
  });
  // There is no prepared item, only a number of races left. take lowers it without looking, so it
  // relies on ready having seen more than 0; otherwise the count would turn negative.
  add_round(RoundSpec{
      .key = "race",
      .min_players = 1,
      .flash_emoji = "🐎",
      .flash_title = "Horse Race",
      .flash_sub = "Place your bets!",
      .ready = [](const Room& r) { return r.game->race.left > 0; },
      .take = [](Room& r) { --r.game->race.left; },
      .start = [](RoomPtr room) { return start_race(std::move(room)); },
      .labels = {{"race_bet", "the Horse Race"}, {"race_run", "the Horse Race"}, {"race_result", "the Horse Race"}},
      .live_answers = [](const Room& r) { return &r.game->race.bets; },
      .live_note = "Horse Race is a bet, not a question.",
  });
  // Counts down like the race. It sets no live_answers, as there is nothing for players to submit,
  // and the note says so. At least three players are needed.
  add_round(RoundSpec{
      .key = "potato",
      .min_players = 3,
      .flash_emoji = "💣",
      .flash_title = "Hot Potato",
      .flash_sub = "Don't get caught!",
      .ready = [](const Room& r) { return r.game->potato.left > 0; },
      .take = [](Room& r) { --r.game->potato.left; },
      .start = [](RoomPtr room) { return start_potato(std::move(room)); },
      .labels = {{"potato", "Hot Potato"}, {"potato_boom", "Hot Potato"}, {"potato_result", "Hot Potato"}},
      .live_note = "Hot Potato has no answer to give; whoever is holding it when it goes is caught.",
  });
  // Taking an item here as well would lose a ladder on each step, since the start removes its own.
  add_round(RoundSpec{
      .key = "wipeout",
      .min_players = 1,
      // Its card is its own; no flash. One step plays one ladder.
      .ready = [](const Room& r) { return !r.game->wipeout.queue.empty(); },
      .take = [](Room&) {},  // the start takes the ladder off the queue
      .start = [](RoomPtr room) { return start_wipeout(std::move(room)); },
      .labels = {{"wipeout", "Wipeout"}, {"wipeout_rung", "Wipeout"}, {"wipeout_result", "Wipeout"}},
  });
  // An empty queue would put null in q, which start_reveal turns down as unplayable before showing
  // anything.
  add_round(RoundSpec{
      .key = "reveal",
      .min_players = 1,
      .flash_emoji = "🖼",
      .flash_title = "Slow Reveal",
      .flash_sub = "Name it before it clears!",
      .ready = [](const Room& r) { return !r.game->reveal_round.queue.empty(); },
      .take = [](Room& r) { r.game->reveal_round.q = take_first(r.game->reveal_round.queue); },
      .start = [](RoomPtr room) { return start_reveal(std::move(room)); },
      .labels = {{"reveal_guess", "Slow Reveal"}, {"reveal_result", "Slow Reveal"}},
      .live_answers = [](const Room& r) { return &r.game->reveal_round.answers; },
      .live_question = [](const Room& r) -> Json {
        // q keeps its item after the round is over, so the state decides whether there is a
        // question to show. It covers the result screen too.
        if (r.state != "reveal_guess" && r.state != "reveal_result") return nullptr;
        return kit::live_item(r.game->reveal_round.q, r.game->reveal_round.answers, "What is being revealed?");
      },
  });
  // The current item is kept in a field called item, not q as in the reveal entry; take fills it
  // and the live question reads the same field.
  add_round(RoundSpec{
      .key = "guesswho",
      .min_players = 1,
      // No flash: the rules card opens it.
      .ready = [](const Room& r) { return !r.game->guesswho.queue.empty(); },
      .take = [](Room& r) { r.game->guesswho.item = take_first(r.game->guesswho.queue); },
      .start = [](RoomPtr room) { return start_guesswho(std::move(room)); },
      .labels = {{"guesswho", "Guess Who"}, {"guesswho_result", "Guess Who"}},
      .live_answers = [](const Room& r) { return &r.game->guesswho.answers; },
      .live_question = [](const Room& r) -> Json {
        if (r.state != "guesswho" && r.state != "guesswho_result") return nullptr;
        return kit::live_item(r.game->guesswho.item, r.game->guesswho.answers, "Who am I?");
      },
  });
}

}  // namespace ploverly
