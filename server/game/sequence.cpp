#include "server/game/sequence.h"

#include <algorithm>
#include <exception>
#include <set>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/core/presence.h"
#include "server/game/game_over.h"
#include "server/game/holding.h"
#include "server/game/ledger.h"
#include "server/game/plan.h"
#include "server/game/room_lifecycle.h"
#include "server/game/trivia.h"
#include "server/rounds/kit.h"
#include "server/rounds/round_starters.h"
#include "server/runtime/event.h"
#include "server/runtime/sleep.h"
#include "server/runtime/task.h"

namespace ploverly {

const std::map<std::string, int> MIN_PLAYERS = {
    {"wager", 1},  {"number", 1},  {"fillin", 3},   {"lie", 2},  {"draw", 3},   {"race", 1},   {"reveal", 1},
    {"binary", 1}, {"oddone", 1},  {"wipeout", 1},  {"guesswho", 1}, {"potato", 3}, {"music", 1},
};

const std::map<std::string, RoundIntro> ROUND_INTROS = {
    {"guesswho",
     {"Guess Who",
      "Clues drop one at a time — worth less each time",
      {"Lock in as soon as you think you know", "Early guesses are worth far more",
       "One guess only, so choose your moment"}}},
    {"wager",
     {"Wager", "Bet your points on one question",
      {"Choose how many points to risk", "Right, you win them", "Wrong, they're gone"}}},
    {"number",
     {"Guess the Number", "Closest wins", {"Type a number — no multiple choice", "Nearest answer takes the points"}}},
    {"lie",
     {"Spot the Truth", "Fool your friends",
      {"Invent a convincing lie", "Then pick the REAL answer", "Points for spotting it, and for fooling others"}}},
    {"draw", {"Draw It", "Best drawing wins", {"Draw the prompt on your phone", "Then vote for the best — not your own"}}},
    {"race",
     {"Race Day", "Bet on a horse",
      {"Back a runner with your points", "1st, 2nd and 3rd all pay", "Or sit it out and risk nothing"}}},
    {"potato",
     {"Hot Potato", "Don't be holding it",
      {"Tap to pass it on, fast", "Whoever holds it when it goes off loses points"}}},
    {"music", {"Name That Tune", "First to know it", {"Listen to the clip", "Fastest correct answer scores most"}}},
    {"fillin", {"Fill In the Blank", "Funniest wins", {"Finish the sentence", "Then vote for your favourite"}}},
    {"reveal",
     {"Slow Reveal", "The longer you wait, the less it's worth",
      {"A picture uncovers bit by bit", "Answer early for big points",
       "Wait too long and it's worth almost nothing"}}},
};

namespace {

using runtime::awaitable;

const char* const NO_PLAYERS = "Need at least one player to start.";
const char* const MALFORMED =
    "Couldn't build a game from the installed packs — one looks malformed. Check it in the Packwright, then "
    "try again.";
const char* const NO_CONTENT = "No content matches these settings — add questions or enable a round.";

void tell_everyone(Room& room, const Json& m) {
  to_host(room, m);
  to_all_players(room, m);
}

std::string joined(const std::set<std::string>& items, const char* sep = ", ") {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += msg::log_text(s, 60);
  }
  return out;
}

void log_start(Room& room) {
  const auto players = connected_players(room);
  const long long questions = msg::as_int(msg::field(room.settings, "num_questions")).value_or(0);
  game_info("room {}: START {} players, {} questions", room.code, players.size(), questions);
  std::string picks;
  for (const auto& p : players) {
    if (!picks.empty()) picks += ", ";
    std::set<std::string> mine(p->picked_packs.begin(), p->picked_packs.end());
    picks += msg::log_text(p->name, 40) + " [" + joined(mine) + "]";
  }
  game_info("room {}: player picks   {}", room.code, picks);
  const bool override_on = msg::truthy(msg::field(room.settings, "override_enabled"));
  const auto packs = effective_packs(room);
  game_info("room {}: packs in play  {}{}", room.code, packs.empty() ? "ALL (nobody picked)" : joined(packs),
            override_on ? "  [host override]" : "");
  const auto cats = effective_categories(room);
  game_info("room {}: categories     {}", room.code, cats.empty() ? "all in those packs" : joined(cats));
}

std::string what_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// The step walker's re-entry guard for one advance. It belongs to the game
// the advance was for, so an advance of an earlier game that finishes late
// leaves the new game's flag alone.
struct AdvanceGuard {
  GamePtr game;
  ~AdvanceGuard() { game->_advancing = false; }
};

// What a bonus step needs before its round can start, and what is taken
// from the plan's queues when it does.
bool bonus_ready(const Room& room, const std::string& name) {
  if (name == "wager") return !room.game->wager.queue.empty();
  if (name == "number") return !room.game->number.queue.empty();
  if (name == "reveal") return !room.game->reveal_round.queue.empty();
  if (name == "oddone") return !room.game->oddone.queue.empty();
  if (name == "wipeout") return !room.game->wipeout.queue.empty();
  if (name == "guesswho") return !room.game->guesswho.queue.empty();
  if (name == "binary") return !room.game->binary.queue.empty();
  if (name == "lie") return !room.game->lie.queue.empty();
  if (name == "draw") return !room.game->draw.queue.empty();
  if (name == "fillin") return !room.game->fillin.plan.empty() && !room.game->fillin.done;
  if (name == "race") return room.game->race.left > 0;
  if (name == "potato") return room.game->potato.left > 0;
  if (name == "music") return room.game->music.left > 0 && room.music_tracks.size() >= 4;
  return false;
}

Json take_first(Json& queue) {
  if (!queue.is_array() || queue.empty()) return nullptr;
  Json first = queue.front();
  queue.erase(queue.begin());
  return first;
}

void take_content(Room& room, const std::string& name) {
  if (name == "wager") room.game->wager.q = take_first(room.game->wager.queue);
  else if (name == "number") room.game->number.q = take_first(room.game->number.queue);
  else if (name == "reveal") room.game->reveal_round.q = take_first(room.game->reveal_round.queue);
  else if (name == "lie") room.game->lie.q = take_first(room.game->lie.queue);
  else if (name == "draw") room.game->draw.prompt = take_first(room.game->draw.queue);
  else if (name == "race") --room.game->race.left;
  else if (name == "potato") --room.game->potato.left;
  else if (name == "music") --room.game->music.left;
}

struct Flash {
  const char* emoji;
  const char* title;
  const char* sub;
};

const Flash* flash_for(const std::string& name) {
  static const std::map<std::string, Flash> FLASHES = {
      {"wager", {"💰", "Wager Round", "Bet your points!"}},
      {"number", {"🔢", "Guess the Number", "Closest wins!"}},
      {"reveal", {"🖼", "Slow Reveal", "Name it before it clears!"}},
      {"lie", {"🤥", "Lie Detector", "Invent a lie, spot the truth"}},
      {"draw", {"🎨", "Draw It", "Draw the prompt!"}},
      {"fillin", {"✍️", "Fill in the Blank", "Type your answer"}},
      {"race", {"🐎", "Horse Race", "Place your bets!"}},
      {"potato", {"💣", "Hot Potato", "Don't get caught!"}},
      {"music", {"🎵", "Name That Tune", "Listen closely…"}},
  };
  auto it = FLASHES.find(name);
  return it == FLASHES.end() ? nullptr : &it->second;
}

Json rules_message(const std::string& key, const std::string& title, const std::string& tagline,
                   const std::vector<std::string>& rules) {
  return Json{{"type", "round_rules"}, {"round", key},   {"title", title},
              {"tagline", tagline},    {"rules", rules}, {"secs", INTRO_SECS}};
}

}  // namespace

int min_players(const std::string& round) {
  if (const RoundSpec* spec = find_round(round)) return spec->min_players;
  auto it = MIN_PLAYERS.find(round);
  return it == MIN_PLAYERS.end() ? 2 : it->second;
}

bool is_last_step(const Room& room) {
  return room.game->step >= static_cast<int>(room.game->plan.size()) - 1;
}

void round_intro(Room& room, const std::string& emoji, const std::string& title, const std::string& sub) {
  if (!setting_on(room, "round_intros", true)) return;
  tell_everyone(room, Json{{"type", "round_intro"}, {"emoji", emoji}, {"title", title}, {"sub", sub}, {"ms", FLASH_MS}});
}

awaitable<void> announce_round(RoomPtr room, std::string key) {
  auto it = ROUND_INTROS.find(key);
  if (it == ROUND_INTROS.end()) co_return;
  const Json m = rules_message(key, it->second.title, it->second.tagline, it->second.rules);
  to_host(*room, m);
  mark_round(*room, key);
  to_all_players(*room, m);
  co_await runtime::sleep(INTRO_SECS);
}

awaitable<void> announce_round_custom(RoomPtr room, std::string key, std::string title, std::string tagline,
                                      std::vector<std::string> rules) {
  tell_everyone(*room, rules_message(key, title, tagline, rules));
  std::exception_ptr cancelled;
  try {
    co_await runtime::sleep(INTRO_SECS);
  } catch (...) {
    cancelled = std::current_exception();
  }
  // The round starts when the card comes down, even when it was cut short.
  mark_round(*room, key);
  if (cancelled) std::rethrow_exception(cancelled);
}

void reset_for_new_game(Room& room) {
  for (const auto& p : room.players) {
    p->score = 0;
    p->streak = 0;
    p->history = Json::array();
    p->ledger.clear();
    p->lifelines = Json{{"5050", true}};
    p->_max_streak = 0;
    p->_worst_rank = 1;
    p->_best_rank = 999;
    // The par credit is a player's average over this game's rounds, within a
    // share of this game's questions: the rounds faced and the rounds missed
    // start again with the score they are measured against.
    p->faced = 0;
    p->away_questions = Json::object();
    // A question number from an earlier game says nothing about this one; left
    // set, it would excuse the player from this game's question of that number.
    p->joined_mid.reset();
    p->joined_step.reset();
  }
}

awaitable<void> start_game(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  log_start(r);
  if (connected_players(r).empty()) {
    to_host(r, Json{{"type", "error"}, {"message", NO_PLAYERS}});
    co_return;
  }
  // The game being replaced goes whole, with every task it started.
  drop_game(r);
  ++r.gen;
  const GamePtr game = r.game;
  reset_for_new_game(r);

  try {
    build_plan_only(r);
  } catch (...) {
    game_warn("room {}: could not build a plan: {}", r.code, what_of(std::current_exception()));
    to_host(r, Json{{"type", "error"}, {"message", MALFORMED}});
    co_return;
  }
  if (!r.game->plan_shortfalls.empty()) {
    std::string lines;
    for (const auto& s : r.game->plan_shortfalls) lines += (lines.empty() ? "" : "; ") + s;
    to_host(r, Json{{"type", "toast"},
                    {"level", "warn"},
                    {"message", "Not enough content for every round — " + lines + "."}});
  }
  if (r.game->plan.empty()) {
    to_host(r, Json{{"type", "error"}, {"message", NO_CONTENT}});
    co_return;
  }

  if (setting_on(r, "intro_titles", true) && r.gen == 1) {
    auto done = std::make_shared<runtime::Event>();
    r.titles_done = done;
    std::string title = msg::as_text(msg::field(r.settings, "title"));
    if (msg::trim(title).empty()) title = "Ploverly";
    to_host(r, Json{{"type", "title_sequence"}, {"title", title}});
    bool finished = false;
    try {
      finished = co_await done->wait(TITLE_MAX_SECONDS);
    } catch (...) {
      if (r.titles_done == done) r.titles_done.reset();
      throw;
    }
    if (r.titles_done == done) r.titles_done.reset();
    if (!r.plays(game)) co_return;  // halted while the titles played
    if (!finished) game_info("room {}: opening titles never reported finishing — carrying on", r.code);
  }

  tell_everyone(r, Json{{"type", "countdown"}, {"seconds", 3}});
  co_await runtime::sleep(COUNTDOWN_SECONDS);
  if (!r.plays(game)) co_return;
  co_await next_question(room);
}

awaitable<void> next_question(RoomPtr room) {
  if (!room) co_return;
  Room& r = *room;
  if (r.state != "lobby" && connected_players(r).empty()) {
    // The step is owed: whoever comes back before the halt gets it.
    r.game->stalled = true;
    schedule_empty_halt(room);
    co_return;
  }
  r.game->stalled = false;
  if (r.game->_advancing) co_return;  // another advance is already under way
  r.game->_advancing = true;
  const GamePtr game = r.game;
  AdvanceGuard guard{game};

  // The reveal wait calls this once its wait is over. Serving a question
  // cancels reveal_task, which must not cancel the advance running inside it.
  // A reveal task still pending while no result screen is waiting is past
  // its wait, so it is the one running this advance (or has nothing left to
  // do but re-check the room): forget it.
  if (runtime::_pending_here(r.game->reveal_task) && r.game->waiters == 0) r.game->reveal_task = runtime::Task();

  ++r.game->step;
  while (r.game->step >= 0 && r.game->step < static_cast<int>(r.game->plan.size())) {
    const PlanStep s = r.game->plan[static_cast<std::size_t>(r.game->step)];
    if (s.kind == "trivia") {
      serve_trivia(room, s.payload.is_number_integer() ? s.payload.get<int>() : msg::as_int32(s.payload).value_or(0));
      co_return;
    }
    const bool started = co_await maybe_start_bonus(room, msg::as_text(s.payload));
    if (!r.plays(game)) co_return;  // a new game, a restart or a halt came meanwhile
    if (started) co_return;
    ++r.game->step;  // skipped, or the round declined at its start
  }
  co_await game_over(room);
}

awaitable<bool> maybe_start_bonus(RoomPtr room, std::string name) {
  if (!room) co_return false;
  Room& r = *room;
  if (static_cast<int>(connected_players(r).size()) < min_players(name)) co_return false;
  const RoundStarter* starter = round_starter(name);
  // An unknown name, or a round not built yet: declined before anything is
  // shown or taken from its queue.
  if (!starter || !*starter) co_return false;
  if (const RoundSpec* spec = find_round(name)) {
    // A round on the kit says itself what it needs and takes.
    if (!spec->ready(r)) co_return false;
    spec->take(r);
    if (spec->flash_emoji) round_intro(r, spec->flash_emoji, spec->flash_title, spec->flash_sub);
  } else {
    if (!bonus_ready(r, name)) co_return false;
    take_content(r, name);
    if (const Flash* f = flash_for(name)) round_intro(r, f->emoji, f->title, f->sub);
  }
  // A copy lives in this frame while the round starts, whatever becomes of
  // the table's slot meanwhile.
  const RoundStarter start = *starter;
  co_return co_await start(room);
}

}  // namespace ploverly
