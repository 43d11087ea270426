/*
 * Holds the table of round timers and builds the JSON settings object that a fresh room starts
 * from. The builder writes a fixed set of keys by hand, then walks the table and adds the timers
 * still absent, so a timer added to the table reaches new rooms without another edit.
 * default_settings keeps one finished object and returns a copy, so a caller may change its own
 * settings without altering the next room's.
 */
#include "server/core/settings_keys.h"

namespace ploverly {

// The columns are key, default, minimum, maximum and the fractional flag. The table is filled
// during static initialisation, so another file's static initialiser must not call
// default_settings: it could find the table empty, and the object built then would be kept for the
// life of the process.
const std::vector<RoundSecs> ROUND_SECS = {
    {"wager_bet_secs", 20, 5, 120, false},    {"number_secs", 30, 5, 120, false},
    {"binary_secs", 12.0, 5, 120, true},      {"guesswho_clue_secs", 6, 2, 60, false},
    {"reveal_secs", 25, 8, 60, false},        {"oddone_secs", 15.0, 5, 120, true},
    {"wipeout_rung_secs", 18.0, 5, 120, true}, {"lie_write_secs", 45, 10, 180, false},
    {"lie_pick_secs", 30, 5, 180, false},     {"draw_secs", 70, 15, 300, false},
    {"draw_vote_secs", 25, 5, 180, false},    {"race_bet_secs", 25, 5, 120, false},
    {"music_secs", 25, 5, 120, false},        {"fill_write_secs", 45, 10, 180, false},
    {"fill_vote_secs", 25, 5, 180, false},
};

namespace {

Json build_default_settings() {
  Json s = Json::object();
  s["title"] = "Ploverly";
  s["num_questions"] = 8;
  s["question_time"] = 20;
  s["allow_adult"] = true;
  s["auto_advance"] = true;
  s["reveal_time"] = 6;
  s["bonus_fillin"] = true;
  s["fillin_prompts"] = 2;
  s["count_wager"] = 1;
  s["count_number"] = 1;
  s["count_lie"] = 1;
  s["count_reveal"] = 1;
  s["count_draw"] = 1;
  s["count_race"] = 1;
  s["count_potato"] = 1;
  s["count_music"] = 1;
  s["music_clip_seconds"] = 2;
  s["shuffle_answers"] = true;
  s["answer_lock_seconds"] = 3;
  s["potato_confirm"] = false;
  s["season_enabled"] = true;
  s["team_mode"] = false;
  s["team_count"] = 2;
  s["override_enabled"] = false;
  s["override_packs"] = Json::array();
  s["override_categories"] = Json::array();
  s["round_intros"] = true;
  s["bonus_wager"] = true;
  s["bonus_number"] = true;
  s["bonus_reveal"] = true;
  s["bonus_binary"] = true;
  s["count_binary"] = 3;
  s["bonus_oddone"] = true;
  s["count_oddone"] = 2;
  s["bonus_wipeout"] = true;
  s["count_wipeout"] = 1;
  s["reveal_secs"] = 25;
  s["reveal_all_packs"] = false;
  s["reveal_to_phones"] = false;
  s["bonus_lie"] = true;
  s["bonus_draw"] = true;
  s["bonus_race"] = true;
  s["bonus_potato"] = true;
  s["bonus_music"] = true;
  s["intro_titles"] = true;
  s["away_policy"] = "par";
  s["hold_for_drops"] = "normal";
  s["team_names"] = Json::array();
  s["theme"] = "midnight";
  s["online_mode"] = false;
  // Values written by hand win over the table. reveal_secs is in both places, so its row is
  // skipped here and a new default in the table alone would not reach rooms.
  for (const auto& r : ROUND_SECS) {
    if (s.contains(r.key)) continue;
    // The flag decides the JSON number type: binary_secs is stored as 12.0, number_secs as the
    // integer 30. The cast drops any fraction, so a default such as 7.5 needs the flag set.
    if (r.fractional)
      s[r.key] = r.def;
    else
      s[r.key] = static_cast<int>(r.def);
  }
  return s;
}

}  // namespace

// Every new room and every reset starts from these: built once, then copied
// (building looks each key up in an ordered object, which is the slow part).
Json default_settings() {
  static const Json defaults = build_default_settings();
  return defaults;
}

}  // namespace ploverly
