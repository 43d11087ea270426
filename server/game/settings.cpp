#include "server/game/settings.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "content/contentdirs.h"
#include "content/packs.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/settings_keys.h"

namespace ploverly {

namespace {

const RoundSecs* round_secs_entry(const std::string& key) {
  for (const auto& r : ROUND_SECS)
    if (key == r.key) return &r;
  return nullptr;
}

// Whole-valued seconds are stored as whole numbers so the page shows "300",
// not "300.0"; a fraction stays a fraction.
Json seconds_value(double v) {
  if (v == std::floor(v)) return static_cast<long long>(v);
  return v;
}

std::set<std::string> pack_category_ids(const Json& pack_ids) {
  std::set<std::string> out;
  for (const auto& id : pack_ids) {
    const Json* pack = content::find_pack(msg::as_text(id));
    if (!pack) continue;
    const Json& cats = msg::field(*pack, "categories");
    if (!cats.is_array()) continue;
    for (const auto& c : cats)
      if (c.is_object() && c.contains("id")) out.insert(msg::as_text(c["id"]));
  }
  return out;
}

// Folds one payload into a settings map. Keeps the state of a single
// apply_settings call so each step reads like the rule it implements.
class Fold {
 public:
  Fold(Json& st, const Json& s) : st_(st), s_(s.is_object() ? s : EMPTY) {}

  bool has(const char* k) const { return s_.contains(k); }
  const Json& given(const char* k) const { return s_[k]; }

  // The given value, or the room's current one when the key is absent.
  Json given_or_current(const char* k) const {
    if (s_.contains(k)) return s_[k];
    if (st_.contains(k)) return st_[k];
    static const Json DEFAULTS = default_settings();
    return DEFAULTS.contains(k) ? DEFAULTS[k] : Json();
  }

  void boolean(const char* k) {
    if (has(k)) st_[k] = msg::truthy(given(k));
  }

  // A whole number that must be readable: throws when it is not.
  long long whole_or_fail(const char* k, const Json& v) const {
    auto n = msg::as_int(v);
    if (!n) throw SettingsError(k, std::string("invalid whole number for ") + k + ": " + msg::as_text(v, "null"));
    return *n;
  }

  void whole_clamped_or_fail(const char* k, long long lo, long long hi) {
    st_[k] = std::clamp(whole_or_fail(k, given_or_current(k)), lo, hi);
  }

  void whole_at_least_or_fail(const char* k, long long lo) {
    st_[k] = std::max(whole_or_fail(k, given_or_current(k)), lo);
  }

  // Only when present; a value that cannot be read is skipped.
  void whole_clamped_or_skip(const char* k, long long lo, long long hi) {
    if (!has(k)) return;
    if (auto n = msg::as_int(given(k))) st_[k] = std::clamp(*n, lo, hi);
  }

  // A bonus count that planning clamps later: falsy gives 0, else a whole number.
  void count_or_fail(const char* k) {
    const Json v = given_or_current(k);
    st_[k] = msg::truthy(v) ? whole_or_fail(k, v) : 0;
  }

  void choice(const char* k, std::initializer_list<const char*> allowed) {
    if (!has(k) || !given(k).is_string()) return;
    const auto& v = given(k).get_ref<const std::string&>();
    for (const char* a : allowed)
      if (v == a) st_[k] = v;
  }

  Json& st_;
  const Json& s_;

 private:
  static inline const Json EMPTY = Json::object();
};

}  // namespace

void apply_settings(Room& room, const Json& payload) {
  Json& st = room.settings;
  Fold f(st, payload);

  // 1. Title.
  {
    std::string title = msg::cut(msg::trim(msg::as_text(f.given_or_current("title"))), TITLE_MAX);
    st["title"] = title.empty() ? std::string("Ploverly") : title;
  }
  // 2-3.
  f.whole_clamped_or_fail("num_questions", 0, 50);
  f.boolean("bonus_guesswho");
  if (f.has("count_guesswho")) st["count_guesswho"] = std::clamp(f.whole_or_fail("count_guesswho", f.given("count_guesswho")), 0LL, 9LL);
  // 4. Named choices: exact spelling only.
  f.choice("banter", {"off", "occasional", "lively"});
  f.choice("away_policy", {"par", "excused", "strict"});
  f.choice("hold_for_drops", {"off", "short", "normal", "long"});
  // 5. Round timers.
  for (const auto& r : ROUND_SECS) {
    if (!f.has(r.key)) continue;
    if (auto v = msg::as_number(f.given(r.key))) st[r.key] = seconds_value(std::clamp(*v, r.min, r.max));
  }
  // 6-7.
  if (f.has("theme") && f.given("theme").is_string()) {
    const auto& themes = content::THEMES();
    const auto& want = f.given("theme").get_ref<const std::string&>();
    if (std::find(themes.begin(), themes.end(), want) != themes.end()) st["theme"] = want;
  }
  f.boolean("online_mode");
  // 8. Team names.
  if (f.has("team_names") && f.given("team_names").is_array()) {
    Json names = Json::array();
    for (const auto& n : f.given("team_names")) {
      if (names.size() == 4) break;
      names.push_back(msg::cut(msg::trim(msg::as_text(n)), TEAM_NAME_MAX));
    }
    st["team_names"] = std::move(names);
  }
  // 9-10.
  f.whole_at_least_or_fail("question_time", 5);
  for (const char* k : {"allow_adult", "shuffle_answers", "intro_titles", "potato_confirm", "season_enabled",
                        "team_mode", "override_enabled"})
    f.boolean(k);
  // 11. The host's packs and categories: only ids that exist.
  if (f.has("override_packs") && f.given("override_packs").is_array()) {
    Json packs = Json::array();
    for (const auto& id : f.given("override_packs")) {
      const std::string text = msg::as_text(id);
      if (content::find_pack(text)) packs.push_back(text);
    }
    st["override_packs"] = std::move(packs);
  }
  if (f.has("override_categories") && f.given("override_categories").is_array()) {
    std::set<std::string> valid = pack_category_ids(st.value("override_packs", Json::array()));
    if (valid.empty())
      for (const auto& [id, _] : content::CATEGORIES().items()) valid.insert(id);
    Json cats = Json::array();
    for (const auto& id : f.given("override_categories")) {
      const std::string text = msg::as_text(id);
      if (valid.contains(text)) cats.push_back(text);
    }
    st["override_categories"] = std::move(cats);
  }
  // 12. Team count, then deal again (team mode or the count may have changed).
  f.whole_clamped_or_skip("team_count", 2, 4);
  assign_teams(room);
  // 13-16.
  f.whole_clamped_or_skip("answer_lock_seconds", 0, 10);
  f.boolean("auto_advance");
  f.whole_at_least_or_fail("reveal_time", 2);
  f.boolean("bonus_fillin");
  f.whole_clamped_or_fail("fillin_prompts", 1, 5);
  f.whole_clamped_or_skip("music_clip_seconds", 1, 15);
  // 17.
  for (const char* k : {"count_wager", "count_number", "count_lie", "count_draw", "count_race", "count_potato",
                        "count_music", "count_reveal"})
    f.whole_clamped_or_skip(k, 0, 9);
  // 18-19.
  for (const char* k : {"bonus_wager", "bonus_number", "bonus_reveal", "bonus_binary"}) f.boolean(k);
  f.count_or_fail("count_binary");
  f.boolean("bonus_oddone");
  f.count_or_fail("count_oddone");
  f.boolean("bonus_wipeout");
  f.count_or_fail("count_wipeout");
  // 20.
  for (const char* k : {"reveal_all_packs", "reveal_to_phones", "bonus_lie", "bonus_draw", "bonus_race",
                        "bonus_potato", "bonus_music"})
    f.boolean(k);
  // 21. Players from outside the network cannot hear or see the big screen:
  // everything it plays is relayed to their phones.
  if (msg::truthy(msg::field(st, "online_mode"))) {
    room.stream_music = true;
    room.stream_moments = true;
    room.stream_gifs = true;
    st["reveal_to_phones"] = true;
  }
}

double rsecs(const Room& room, const std::string& key) {
  const RoundSecs* r = round_secs_entry(key);
  if (!r) throw std::out_of_range("not a round timer setting: " + key);
  const Json& v = msg::field(room.settings, r->key);
  if (v.is_null()) return r->def;
  auto n = msg::as_number(v);
  if (!n) return r->def;
  return std::clamp(*n, r->min, r->max);
}

Json settings_set_message(const Room& room) {
  return Json{{"type", "settings_set"}, {"settings", room.settings}};
}

}  // namespace ploverly
