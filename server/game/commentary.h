#pragma once
// The big screen's running commentary: one line now and then, drawn from
// per-event pools of templates, never repeated in a room until its pool runs
// dry, and spoken with a probability set by the room's `banter` level. The
// same module holds the highlight reel's caption pools, the roll-off lines and
// the page quip pools, all of which an optional "quips.json" can replace.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Placeholder values for a template: name → text ({"n", "Sam"}, {"c", "3"}).
using QuipValues = std::map<std::string, std::string>;
/// Pool name (event, caption pool, client pool) → its line templates.
using QuipPools = std::map<std::string, std::vector<std::string>>;

/// Commentary levels and the chance that an event produces a line; an
/// unknown level counts as "occasional".
double level_chance(const std::string& level);
inline constexpr const char* DEFAULT_BANTER_LEVEL = "occasional";
/// Events spoken whenever the level is not "off": lead_change,
/// photo_finish, wipeout_banked_big.
const std::set<std::string>& ALWAYS();

// ---- the pools (fixed after load_quips) ----

/// Commentary pools, event → templates (built-in, or replaced by the quip file).
const QuipPools& banter_pools();
/// Placeholders each commentary event may use.
const std::map<std::string, std::set<std::string>>& BANTER_PLACEHOLDERS();
/// Caption pools of the highlight reel (CAP_CHAMPION … CAP_TOTAL) and
/// TIEBREAK_LINES, by name.
const QuipPools& caption_pools();
/// One caption pool by name (empty when unknown).
const std::vector<std::string>& caption_pool(const std::string& name);
/// Placeholders each caption pool may use (TIEBREAK_LINES: none).
const std::map<std::string, std::set<std::string>>& QUIP_PLACEHOLDERS();
/// The roll-off lines (caption_pool("TIEBREAK_LINES")).
const std::vector<std::string>& tiebreak_lines();
/// A tiebreak line picked at random with the game's generator.
std::string pick_tiebreak_line();
/// Names of the client pools: host QUIPS_NAILED, QUIPS_MIXED, QUIPS_NONE;
/// player PQ_RIGHT, PQ_WRONG, PQ_SLOW, PQ_WIN, PQ_LOSE.
const std::vector<std::string>& HOST_QUIP_POOLS();
const std::vector<std::string>& PLAYER_QUIP_POOLS();
/// The "/quips" answer: {"host": {pool: lines}, "player": {pool: lines}},
/// every client pool present (empty unless the quip file gave lines).
Json quips_json();
/// Problems found in the quip file at load (QUIP_ERRORS).
const std::vector<std::string>& QUIP_ERRORS();

/// Read the quip file once at server start: the first of "quips.json" in the
/// content folder and "quips.json" beside the program. Anything it gets
/// wrong becomes a note (logged once on the server log as "Quip notes: …"),
/// never a failure; pools it does not replace keep their built-in lines.
void load_quips();
/// The same from given candidate files, first existing one wins (tests).
void load_quips_from(const std::vector<std::filesystem::path>& candidates);
/// Back to the built-in pools with no notes (tests).
void reset_quips_for_tests();

/// Clean one list from the quip file: not a list → a note and nothing;
/// non-text and blank entries dropped; with `allowed`, lines using any other
/// placeholder (or that cannot be parsed as a template) dropped with a note.
/// Kept lines are trimmed, in order.
std::vector<std::string> _clean_quip_pool(const std::string& name, const Json& value,
                                          const std::set<std::string>* allowed,
                                          std::vector<std::string>& notes);

// ---- templates ----

/// Placeholder names a template uses ("{n} beat {old}" → {n, old}); none when
/// the template cannot be parsed (an unmatched brace). "{{" and "}}" are
/// literal braces.
std::optional<std::set<std::string>> template_names(const std::string& tpl);
/// The template filled in; none when it cannot be parsed or names a value
/// that was not given.
std::optional<std::string> fill_template(const std::string& tpl, const QuipValues& values);
/// The template filled in, or the template unchanged when it cannot be filled.
std::string _fill(const std::string& tpl, const QuipValues& values);

// ---- the room's picker ----

/// A room's commentary picker: remembers, per event, which lines the room
/// has already heard.
class Banter {
 public:
  /// Over the shared pools (banter_pools()), or over `pools` when given; the
  /// pools must outlive the picker.
  explicit Banter(const QuipPools* pools = nullptr);

  /// A line for the event, or none: silent at chance 0; otherwise, unless
  /// forced or the event is in ALWAYS, silent with probability 1 − chance;
  /// then one of the event's unused lines (all of them again once every line
  /// was used), marked used and filled. A line naming a value not given stays
  /// silent (and stays marked used). An event without lines stays silent.
  std::optional<std::string> line(const std::string& event, const std::string& level, bool force,
                                  const QuipValues& values);

  /// Lines of an event this room has heard (indexes into its pool).
  const std::set<std::size_t>& used(const std::string& event) const;

 private:
  const QuipPools* pools_;
  std::map<std::string, std::set<std::size_t>> used_;
};

/// The room's picker, made on first use.
Banter& room_banter(Room& room);
/// The room's `banter` setting ("occasional" when absent or not text).
std::string banter_level(const Room& room);

/// Say one commentary line on the big screen if the moment and the dice
/// allow: nothing while a question is open or the room is paused; otherwise
/// the room's picker at the room's level, and "banter" {text, event} to the
/// host. Returns the line said. Sends straight away; nothing to await.
std::optional<std::string> say(Room& room, const std::string& event, bool force = false,
                               const QuipValues& values = {});

/// The commentary after a trivia or wager reveal (call after the "reveal"
/// messages went out): everyone right / wrong, a lone right answer, a fast
/// answer, streaks of 3, 5, 7 and 10, a change of leader, a photo finish or
/// a runaway lead, halfway and the final question. Skipped at level "off"
/// and when nobody is connected. Reads each connected player's newest
/// history entry, so `_record_history` must have run for this question.
void banter_after_question(Room& room);

}  // namespace ploverly
