// Serving a question: what the big screen and each phone are shown, and the question as the open phase.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include "content/packs.h"
#include "server/game/holding.h"
#include "server/game/sequence.h"
#include "server/rounds/kit.h"
#include "server/rounds/moves.h"
#include "server/runtime/clock.h"
#include "server/runtime/task.h"

namespace ploverly {

using runtime::awaitable;
using namespace trivia_items;

namespace {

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

}  // namespace ploverly
