#pragma once
// The game plan: everything a game will contain, decided when the host
// starts it. The running order of trivia questions, the items each bonus
// round will use, and the steps that interleave the two, honouring the
// players' lobby picks (or the host's override), the youngest player's age,
// the adult setting, the per-round switches and counts, and the room's
// memory of what it already used earlier in the evening.
//
// Planning is a plain computation over the room and the pack tables: no
// message is sent and no file touched; the only outside effect is one line
// in the game log. Randomness comes from runtime::rng(), so a test can fix it
// with runtime::seed_rng().
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// One player's (or the host override's) choice: the packs they draw from and
/// the categories they narrowed to. An empty set means no restriction.
struct Selection {
  std::set<std::string> packs;
  std::set<std::string> categories;
};

/// The smallest `age` among all players in the room, connected or not; 99
/// when the room has no players.
int youngest_age(const Room& room);

/// The category ids of these packs; unknown ids contribute nothing.
std::set<std::string> pack_category_ids(const std::set<std::string>& pack_ids);

/// The installed packs a game started now draws from: the override packs when
/// the override is on, otherwise the union of every connected player's first
/// two picks. Empty means no restriction.
std::set<std::string> effective_packs(const Room& room);

/// The categories a game started now rotates through (only those belonging
/// to the effective packs, or to any pack when those are empty). Empty means
/// no restriction.
std::set<std::string> effective_categories(const Room& room);

/// One selection per connected player with at least one installed pick, in
/// player order; exactly one (the override) when the override is on.
std::vector<Selection> player_selections(const Room& room);

/// Whether the question satisfies at least one selection (every question
/// does when there are none). Computes the selections when not given.
bool question_allowed(const Room& room, const Json& question, const std::vector<Selection>& selections);
bool question_allowed(const Room& room, const Json& question);

/// True when `chosen` is empty or the item's `pack` is in it.
bool _pack_ok(const Json& item, const std::set<std::string>& chosen);

/// The age gate of a binary, odd-one-out, wipeout or guess-who item: its
/// `min_age` is at most `youngest`, and below 18 unless adult content is on.
bool bonus_item_age_ok(const Json& item, int youngest, bool allow_adult);

/// The questions of QUESTIONS() that pass the adult gate, the age gate and
/// question_allowed, in table order. Sets `allow_adult_effective`. The
/// pointers stay valid until the pack tables are next reloaded.
std::vector<const Json*> eligible_pool(Room& room);

/// The name of one bonus item in the room's recency memory.
std::string item_key(const Json& item);
/// The name of a question in the recency memory: its `sameas` tag when
/// non-empty, else "pack:id" ("?" for a missing pack).
std::string dedupe_key(const Json& question);

using ItemKey = std::function<std::string(const Json&)>;

/// At most `want` items of `pool`, fresh ones (keys not in the bucket of
/// `recent_extras`) first, uniformly at random. Items with equal keys count
/// once. When the fresh ones run short the rest is drawn from the used ones
/// and the bucket starts a new cycle; the keys picked are then remembered.
/// The result has min(want, number of distinct keys) items.
Json pick_fresh(Room& room, const std::string& bucket, const Json& pool, long long want,
                const ItemKey& key = item_key);

/// The trivia running order (at most `num_questions`), rotating through the
/// categories with questions not asked recently first. Updates `recent_qids`.
Json build_order(Room& room);

/// Builds the whole plan and every queue and per-round field of a new game;
/// sets `plan`, `plan_shortfalls`, `order`, `step` -1 and `index` -1, and
/// returns the plan. A malformed pack item (a question without a category,
/// say) makes it throw; the caller reports that to the host.
std::vector<PlanStep> build_plan_only(Room& room);

/// Where the bonus entries go among T questions: for each of `bonus_count`
/// entries, the question number (1..T) it follows, or 0 when T is 0 (the
/// trailing group). Exact halves round to the even neighbour.
std::vector<int> bonus_placement(int questions, int bonus_count);

/// The round names a bonus step may carry.
inline constexpr const char* ROUND_NAMES[] = {"wager", "number", "reveal",  "binary", "oddone",
                                              "wipeout", "guesswho", "lie", "draw",   "race",
                                              "potato", "music",  "fillin"};

}  // namespace ploverly
