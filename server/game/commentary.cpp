/*
 * Chooses a line for a game event, fills in its names and numbers, and sends it to the host. say
 * is the gate: it refuses while a question is open or the game is paused, and otherwise asks the
 * room's Banter for a line at the level in the room's settings. banter_after_question works from
 * each connected player's newest history entry, streak and score, so it needs those updated and
 * the state moved off "question" first. Three memories carry over between calls: the lines used
 * per event, the last leader, and the lines already said in this game.
 */
#include "server/game/commentary.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "server/core/delivery.h"
#include "server/runtime/random.h"

namespace ploverly {

double level_chance(const std::string& level) {
  if (level == "off") return 0.0;
  if (level == "lively") return 0.9;
  return 0.45;  // "occasional", and anything we do not know
}

// These events skip the dice roll in Banter::line even without force, but level "off" still
// silences them.
const std::set<std::string>& ALWAYS() {
  static const std::set<std::string> events{"lead_change", "photo_finish", "wipeout_banked_big"};
  return events;
}

// ---- templates ----

namespace {

/// Walks a template, handing literal text and placeholder names to the two
/// callbacks. False when the braces do not pair up.
template <typename Text, typename Name>
bool walk_template(const std::string& tpl, Text&& on_text, Name&& on_name) {
  // Doubled braces stand for one literal brace, so "{{{n}}}" gives "{", the name n, then "}". The
  // callbacks may already have run when this returns false, so a caller must discard what it
  // gathered.
  std::size_t i = 0;
  const std::size_t n = tpl.size();
  while (i < n) {
    char c = tpl[i];
    if (c == '{') {
      if (i + 1 < n && tpl[i + 1] == '{') {
        on_text("{");
        i += 2;
        continue;
      }
      auto close = tpl.find('}', i + 1);
      if (close == std::string::npos) return false;
      std::string field = tpl.substr(i + 1, close - i - 1);
      // An opening brace before the closing one means the first was never closed: "{a {b}" yields
      // the field "a {b" and is refused.
      if (field.find('{') != std::string::npos) return false;
      // A conversion or format spec after the name is not ours to honour,
      // but the name before it is what the line needs.
      auto cut = field.find_first_of("!:");
      // "{secs:.1f}" asks for just "secs", so values must arrive already formatted.
      if (cut != std::string::npos) field.resize(cut);
      on_name(field);
      i = close + 1;
    } else if (c == '}') {
      if (i + 1 < n && tpl[i + 1] == '}') {
        on_text("}");
        i += 2;
        continue;
      }
      return false;
    } else {
      auto next = tpl.find_first_of("{}", i);
      // The character at i is not a brace here, so next is past i and the loop moves on.
      if (next == std::string::npos) next = n;
      on_text(std::string_view(tpl).substr(i, next - i));
      i = next;
    }
  }
  return true;
}

}  // namespace

// No value means the braces are broken; an empty set means a sound template without placeholders.
std::optional<std::set<std::string>> template_names(const std::string& tpl) {
  std::set<std::string> names;
  if (!walk_template(tpl, [](std::string_view) {}, [&](const std::string& name) { names.insert(name); }))
    return std::nullopt;
  return names;
}

// One missing value voids the whole line, so a half-filled one is never returned. Values the
// template does not name are ignored.
std::optional<std::string> fill_template(const std::string& tpl, const QuipValues& values) {
  std::string out;
  bool missing = false;
  bool ok = walk_template(
      tpl, [&](std::string_view text) { out.append(text); },
      [&](const std::string& name) {
        auto it = values.find(name);
        if (it == values.end())
          missing = true;
        else
          out += it->second;
      });
  if (!ok || missing) return std::nullopt;
  return out;
}

std::string _fill(const std::string& tpl, const QuipValues& values) {
  auto filled = fill_template(tpl, values);
  return filled ? *filled : tpl;
}

// ---- the picker ----

Banter::Banter(const QuipPools* pools) : pools_(pools) {}

std::optional<std::string> Banter::line(const std::string& event, const std::string& level, bool force,
                                        const QuipValues& values) {
  const double chance = level_chance(level);
  // Tested before force, so "off" silences forced lines too.
  if (chance <= 0.0) return std::nullopt;
  // At 0.45 a roll of 0.3 goes on and 0.6 stops.
  if (!force && !ALWAYS().count(event) && runtime::rand_unit() > chance) return std::nullopt;

  const QuipPools& pools = pools_ ? *pools_ : banter_pools();
  auto it = pools.find(event);
  if (it == pools.end() || it->second.empty()) return std::nullopt;
  const auto& lines = it->second;

  auto& used = used_[event];
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!used.count(i)) fresh.push_back(i);
  if (fresh.empty()) {
    // The room has heard every line of this event: start the pool again.
    used.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) fresh.push_back(i);
  }
  const std::size_t pick = fresh[static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(fresh.size()) - 1))];
  // Marked before filling, so a line that lacks a value is also spent until the pool starts again.
  used.insert(pick);
  return fill_template(lines[pick], values);
}

const std::set<std::size_t>& Banter::used(const std::string& event) const {
  static const std::set<std::size_t> none;
  auto it = used_.find(event);
  return it == used_.end() ? none : it->second;
}

Banter& room_banter(Room& room) {
  if (!room.banter) room.banter = std::make_shared<Banter>();
  return *room.banter;
}

std::string banter_level(const Room& room) {
  if (room.settings.is_object()) {
    auto it = room.settings.find("banter");
    if (it != room.settings.end() && it->is_string()) return it->get<std::string>();
  }
  return DEFAULT_BANTER_LEVEL;
}

std::optional<std::string> say(Room& room, const std::string& event, bool force, const QuipValues& values) {
  // Never talk over a question, and never into a paused room.
  if (room.state == "question" || room.game->paused) return std::nullopt;
  auto text = room_banter(room).line(event, banter_level(room), force, values);
  if (!text) return std::nullopt;
  to_host(room, Json{{"type", "banter"}, {"text", *text}, {"event", event}});
  return text;
}

// ---- after a reveal ----

namespace {

// Points into the player's own history, so use it before that history changes.
const Json* newest_entry(const Player& p) {
  if (!p.history.is_array() || p.history.empty()) return nullptr;
  const Json& e = p.history.back();
  return e.is_object() ? &e : nullptr;
}

bool entry_answered(const Json& e) {
  auto it = e.find("yours");
  return it != e.end() && !it->is_null();
}

// A missing or non-boolean "right" counts as wrong.
bool entry_right(const Json& e) {
  auto it = e.find("right");
  return it != e.end() && it->is_boolean() && it->get<bool>();
}

std::optional<double> entry_secs(const Json& e) {
  auto it = e.find("secs");
  if (it == e.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

void banter_after_question(Room& room) {
  if (level_chance(banter_level(room)) <= 0.0) return;
  auto players = connected_players(room);
  if (players.empty()) return;

  // 1. How the room did on this one.
  std::vector<PlayerPtr> tried, got;
  for (const auto& p : players) {
    const Json* e = newest_entry(*p);
    if (!e || !entry_answered(*e)) continue;
    tried.push_back(p);
    if (entry_right(*e)) got.push_back(p);
  }
  // With three answers, one right is a solo; with two, one right says nothing. A lone player who
  // is right gets no line here, but a lone wrong answer counts as everyone wrong.
  if (!tried.empty() && got.size() == tried.size() && tried.size() > 1)
    say(room, "everyone_right");
  else if (!tried.empty() && got.empty())
    say(room, "everyone_wrong");
  else if (got.size() == 1 && tried.size() > 2)
    say(room, "solo_correct", false, {{"n", got.front()->name}});

  // 2. The quickest right answer, if it was quick in a way worth remarking on.
  const Player* quickest = nullptr;
  double quickest_secs = 0.0;
  for (const auto& p : got) {
    // newest_entry cannot be null here: got holds only players whose entry was found above.
    auto secs = entry_secs(*newest_entry(*p));
    if (!secs) continue;
    // Equal times go to the name that sorts first, so join order does not decide.
    if (!quickest || *secs < quickest_secs || (*secs == quickest_secs && p->name < quickest->name)) {
      quickest = p.get();
      quickest_secs = *secs;
    }
  }
  if (quickest && quickest_secs >= 0.8 && quickest_secs <= 3.0) {
    // Rounded to tenths before formatting: 2.34 becomes 23.4, then 23, then 2.3.
    const double shown = std::nearbyint(quickest_secs * 10.0) / 10.0;
    say(room, "fast_answer", false, {{"n", quickest->name}, {"secs", fmt::format("{:.1f}", shown)}});
  }

  // 3. Streak milestones.
  for (const auto& p : players)
    if (p->streak == 3 || p->streak == 5 || p->streak == 7 || p->streak == 10)
      say(room, "streak", false, {{"n", p->name}, {"c", std::to_string(p->streak)}});

  // 4. The race at the top.
  std::vector<PlayerPtr> ranked = players;
  // Equal scores keep join order, so the earlier joiner counts as leader.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const PlayerPtr& a, const PlayerPtr& b) { return a->score > b->score; });
  const Player& leader = *ranked.front();
  if (ranked.size() > 1 && leader.score > 0) {
    // The first leader is only recorded, since there is nobody to have overtaken.
    if (room.banter_leader && *room.banter_leader != leader.pid) {
      std::string old = "the old leader";
      if (auto prev = room.find_player(*room.banter_leader); prev && prev->connected) old = prev->name;
      say(room, "lead_change", true, {{"n", leader.name}, {"old", old}});
    }
    room.banter_leader = leader.pid;
    const Player& second = *ranked[1];
    const int gap = leader.score - second.score;
    // A tie says nothing, nor does a gap from 201 to 1999.
    if (gap >= 1 && gap <= 200)
      say(room, "photo_finish", false, {{"a", leader.name}, {"b", second.name}, {"m", std::to_string(gap)}});
    else if (gap >= 2000)
      say(room, "extending_lead", false, {{"n", leader.name}, {"gap", std::to_string(gap)}});
  }

  // 5. Where we are in the game.
  const int total = room.game->order.is_array() ? static_cast<int>(room.game->order.size()) : 0;
  // index counts from zero; number is the position as people count it.
  const int number = room.game->index + 1;
  // Each is said once a game: a wager's question reveals at the same
  // position as the question before it.
  auto& said = room.game->lines_said;
  // say comes last because it sends, and the event is marked only if a line went out, so a silent
  // attempt does not use it up. With 7 questions, total / 2 is 3, so this falls on the third.
  if (total >= 6 && number == total / 2 && !said.count("halfway") &&
      say(room, "halfway", true, {{"n", leader.name}}))
    said.insert("halfway");
  // Said at the reveal before the last question: number 9 of 10. The size check must precede the
  // use of ranked[1].
  if (total >= 4 && ranked.size() >= 2 && number == total - 1 && !said.count("final_question") &&
      say(room, "final_question", true, {{"a", leader.name}, {"b", ranked[1]->name}}))
    said.insert("final_question");
}

}  // namespace ploverly
