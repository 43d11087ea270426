/*
 * Works out the contents of a new game from the room's settings, its players' picks and the
 * installed pack tables. build_plan_only drives the work: it fills each round's queue or counter,
 * gathers the eligible questions once, orders them by category, draws wager questions from that
 * same list and spreads shuffled bonus entries between the trivia steps. Two memories on the room,
 * recent_extras for bonus items and recent_qids for questions, are read and then updated, so
 * planning again changes what counts as fresh. The room's game object must already exist, because
 * the results are written into it.
 */
#include "server/game/plan.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "content/packs.h"
#include "content/text_util.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/core/settings_keys.h"
#include "server/runtime/random.h"

namespace ploverly {

namespace {

const Json& setting(const Room& room, const char* key) { return msg::field(room.settings, key); }

// Tells an absent key apart from a stored false, null or empty value: switch_on and round_count
// give an absent key a default of their own. It also guards their const lookup with [], which
// requires the key to be present.
bool has_setting(const Room& room, const std::string& key) {
  return room.settings.is_object() && room.settings.contains(key);
}

// Round switches: a switch that is not there at all is on (new rooms have no
// `bonus_guesswho`, and a setup saved before a round existed lacks its key).
bool switch_on(const Room& room, const std::string& key) {
  if (!has_setting(room, key)) return true;
  return msg::truthy(room.settings[key]);
}

// A round's count: the setting as a whole number within 0..9; a missing key
// asks for one, a value that is no number (empty text, say) for none.
int round_count(const Room& room, const std::string& key) {
  if (!has_setting(room, key)) return 1;
  const auto n = msg::as_int(room.settings[key]);
  if (!n) return 0;
  // Out-of-range counts are pulled in, not refused: 12 becomes 9 and -3 becomes 0. Later casts to
  // an unsigned size rely on the result not being negative.
  return static_cast<int>(std::clamp<long long>(*n, 0, 9));
}

// A whole-number setting, falling back to a new room's default when it is
// missing or unreadable.
long long whole_setting(const Room& room, const char* key) {
  if (auto n = msg::as_int(setting(room, key))) return *n;
  // Built on the first fallback and then kept, so later calls do not rebuild the defaults. If the
  // default is unreadable too, the answer is 0.
  static const Json defaults = default_settings();
  return msg::as_int(msg::field(defaults, key)).value_or(0);
}

bool installed(const std::string& pack_id) { return content::PACK_DB().contains(pack_id); }

// Anything but an array gives an empty list, which the override code then treats as no packs or
// categories named.
std::vector<std::string> text_list(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) out.push_back(msg::as_text(e));
  return out;
}

// The limit of two counts positions, not installed packs: for the picks gone, A, B, where gone is
// not installed, the result is just A. The third pick does not move up.
std::set<std::string> first_installed_picks(const Player& p) {
  std::set<std::string> packs;
  for (std::size_t i = 0; i < p.picked_packs.size() && i < 2; ++i)
    if (installed(p.picked_packs[i])) packs.insert(p.picked_packs[i]);
  return packs;
}

// The first three category picks, or the single earlier-style pick when the
// list is empty.
std::vector<std::string> category_picks(const Player& p) {
  // The cut to three happens before the caller checks which categories are valid, so an invalid
  // pick among the first three still uses up a place.
  if (!p.picked_categories.empty())
    return {p.picked_categories.begin(),
            p.picked_categories.begin() + std::min<std::size_t>(3, p.picked_categories.size())};
  if (p.category && !p.category->empty()) return {*p.category};
  return {};
}

std::string field_text(const Json& item, const char* key) { return content::as_text(msg::field(item, key)); }

// Uniform random selection of `k` of `n` positions, without repetition and in
// random order (a partial Fisher–Yates shuffle).
std::vector<std::size_t> sample_positions(std::size_t n, std::size_t k) {
  std::vector<std::size_t> idx(n);
  for (std::size_t i = 0; i < n; ++i) idx[i] = i;
  // Asking for more than there is yields every position. With n = 0 this makes k zero too, so the
  // loop is skipped and n - 1 is not used as a bound.
  k = std::min(k, n);
  // Step i swaps a random position from i to n - 1 into place i, so earlier choices are not
  // touched again. For n = 5 and k = 2, place 0 is drawn from 0..4 and place 1 from 1..4, and the
  // first two entries are kept.
  for (std::size_t i = 0; i < k; ++i) {
    const auto j = static_cast<std::size_t>(runtime::rand_int(static_cast<long long>(i), static_cast<long long>(n) - 1));
    std::swap(idx[i], idx[j]);
  }
  idx.resize(k);
  return idx;
}

template <typename T>
void shuffle_in_place(std::vector<T>& v) {
  // Needed for the empty vector, where size() - 1 would wrap round to a huge unsigned number.
  if (v.size() < 2) return;
  for (std::size_t i = v.size() - 1; i > 0; --i) {
    const auto j = static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(i)));
    std::swap(v[i], v[j]);
  }
}

// A question's fields that planning reads, found in one walk over the
// object: its keys are kept in order and searched one by one, so looking each
// field up separately costs a scan apiece, on every question of the table.
struct QuestionFields {
  const Json* pack = nullptr;
  const Json* category = nullptr;
  const Json* adult = nullptr;
  const Json* min_age = nullptr;
  const Json* id = nullptr;
  const Json* sameas = nullptr;
};

// Switching on the key's length first means at most one text comparison per key. A new field must
// go under the case of its exact length or it will not be found. The pointers lead into q and last
// only as long as it does; a value that is no object leaves them all null.
QuestionFields fields_of(const Json& q) {
  QuestionFields f;
  if (!q.is_object()) return f;
  for (auto it = q.begin(); it != q.end(); ++it) {
    const std::string& k = it.key();
    switch (k.size()) {
      case 2: if (k == "id") f.id = &*it; break;
      case 4: if (k == "pack") f.pack = &*it; break;
      case 5: if (k == "adult") f.adult = &*it; break;
      case 6: if (k == "sameas") f.sameas = &*it; break;
      case 7: if (k == "min_age") f.min_age = &*it; break;
      case 8: if (k == "category") f.category = &*it; break;
      default: break;
    }
  }
  return f;
}

std::string text_of(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  return content::as_text(*v);
}

// Must produce the same text as dedupe_key: build_plan_only collects the keys of the finished
// order with dedupe_key and compares them with the keys made here.
std::string key_of(const QuestionFields& f) {
  std::string tag = text_of(f.sameas);
  if (!tag.empty()) return tag;
  std::string pack = text_of(f.pack);
  if (pack.empty()) pack = "?";
  return pack + ":" + text_of(f.id);
}

// The same test as question_allowed, on texts already extracted. Pack and category must both fit
// within one selection: if one player chose pack A with history and another pack B with music, a
// music question from A fails both. Change the two functions together.
bool allowed_by(const std::vector<Selection>& selections, const std::string& pack, const std::string& category) {
  if (selections.empty()) return true;
  for (const auto& s : selections) {
    if (!s.packs.empty() && !s.packs.count(pack)) continue;
    if (!s.categories.empty() && !s.categories.count(category)) continue;
    return true;
  }
  return false;
}

// An eligible question with what planning needs of it worked out once.
struct Candidate {
  // Points into the QUESTIONS() table, so a candidate must not be kept across a reload of the pack
  // tables.
  const Json* q;
  std::string key;       ///< dedupe_key
  std::string category;
  // Keeps a missing or null category apart from an empty text, since `category` may be empty in
  // either case. order_from refuses candidates where this is false.
  bool has_category;
};

// Walks the table once and applies the cheap adult and age gates before any text is built. It also
// records the adult setting on room.game, so it changes the room and needs a game to be there.
std::vector<Candidate> eligible_with(Room& room, int youngest, const std::vector<Selection>& selections) {
  const bool allow_adult = msg::truthy(setting(room, "allow_adult"));
  room.game->allow_adult_effective = allow_adult;
  std::vector<Candidate> pool;
  for (const auto& q : content::QUESTIONS()) {
    const QuestionFields f = fields_of(q);
    if (f.adult && msg::truthy(*f.adult) && !allow_adult) continue;
    // The limit is inclusive: with a youngest player of 12, min_age 12 passes and 13 does not. A
    // min_age that cannot be read as a whole number counts as 0 and lets the question through.
    if (f.min_age && content::whole_number(*f.min_age).value_or(0) > youngest) continue;
    std::string category = text_of(f.category);
    if (!allowed_by(selections, text_of(f.pack), category)) continue;
    pool.push_back({&q, key_of(f), std::move(category), f.category && !f.category->is_null()});
  }
  return pool;
}

// The pool a pack-bound bonus round draws from: items passing the age gate,
// narrowed to the effective packs unless that would leave nothing.
std::vector<const Json*> bonus_pool(const Json& table, int youngest, bool allow_adult,
                                    const std::set<std::string>& packs) {
  std::vector<const Json*> aged, chosen;
  for (const auto& item : table)
    if (bonus_item_age_ok(item, youngest, allow_adult)) aged.push_back(&item);
  for (const Json* item : aged)
    if (_pack_ok(*item, packs)) chosen.push_back(item);
  // Only the pack filter is dropped when nothing matches; the age gate still holds. The result can
  // therefore be empty, when no item of the table suits the youngest player.
  return chosen.empty() ? aged : chosen;
}

std::vector<const Json*> all_of(const Json& table) {
  std::vector<const Json*> out;
  if (table.is_array())
    for (const auto& item : table) out.push_back(&item);
  return out;
}

Json pick_fresh_from(Room& room, const std::string& bucket, const std::vector<const Json*>& pool, long long want,
                     const ItemKey& key);

// A deterministic text of any value, equal for equal values whatever the
// order their keys were written in.
std::string canonical_text(const Json& v) {
  // Parsing into nlohmann::json, which stores object keys sorted, is what removes the written
  // order: {"b":1,"a":2} and {"a":2,"b":1} both come out with a first. The replace handler keeps
  // invalid UTF-8 from making dump throw.
  return nlohmann::json::parse(v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace))
      .dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Exact halves go to the even neighbour: num / den rounded, for num >= 0, den > 0.
long long round_half_even(long long num, long long den) {
  // Compares twice the remainder with the divisor, so no floating point is involved. 5/2 gives q =
  // 2 with an exact half and stays at 2, because 2 is even; 7/2 gives q = 3 and moves up to 4.
  long long q = num / den;
  const long long twice_rem = 2 * (num - q * den);
  if (twice_rem > den || (twice_rem == den && q % 2 != 0)) ++q;
  return q;
}

// Ties a round's label and count setting to the queue it fills. The accessor is a plain function
// pointer, so the lambdas in the table must not capture anything.
struct ShortfallRow {
  const char* label;
  const char* count_key;
  Json& (*queue)(Game&);
};

// Rounds that keep just a `left` counter have no place here: they draw on no table, so they cannot
// come up short. The part of count_key after its last underscore must match the round's switch
// key.
const ShortfallRow SHORTFALL_ROWS[] = {
    {"Wager", "count_wager", [](Game& g) -> Json& { return g.wager.queue; }},
    {"Guess the Number", "count_number", [](Game& g) -> Json& { return g.number.queue; }},
    {"Slow Reveal", "count_reveal", [](Game& g) -> Json& { return g.reveal_round.queue; }},
    {"Lie Detector", "count_lie", [](Game& g) -> Json& { return g.lie.queue; }},
    {"Draw It", "count_draw", [](Game& g) -> Json& { return g.draw.queue; }},
    {"Hi-Lo / Real or Fake", "count_binary", [](Game& g) -> Json& { return g.binary.queue; }},
    {"Odd One Out", "count_oddone", [](Game& g) -> Json& { return g.oddone.queue; }},
    {"Wipeout", "count_wipeout", [](Game& g) -> Json& { return g.wipeout.queue; }},
};

// Compares what was asked for with what the queues hold, so it has to run after all the queues in
// the table are filled. A round that is switched off is skipped, as its empty queue is intended.
std::vector<std::string> shortfall_lines(const Room& room) {
  std::vector<std::string> lines;
  for (const auto& row : SHORTFALL_ROWS) {
    const std::string count_key = row.count_key;
    // Turns count_wager into bonus_wager by keeping what follows the last underscore.
    const std::string switch_key = "bonus_" + count_key.substr(count_key.rfind('_') + 1);
    if (!switch_on(room, switch_key)) continue;
    const int want = round_count(room, count_key);
    const auto got = row.queue(*room.game).size();
    if (static_cast<std::size_t>(want) > got)
      lines.push_back(fmt::format("{}: asked for {}, only {} available", row.label, want, got));
  }
  return lines;
}

}  // namespace

int youngest_age(const Room& room) {
  if (room.players.empty()) return 99;
  int youngest = room.players.front()->age;
  for (const auto& p : room.players) youngest = std::min(youngest, p->age);
  return youngest;
}

std::set<std::string> pack_category_ids(const std::set<std::string>& pack_ids) {
  std::set<std::string> out;
  for (const auto& id : pack_ids) {
    const Json* pack = content::find_pack(id);
    if (!pack) continue;
    const Json& cats = msg::field(*pack, "categories");
    if (!cats.is_array()) continue;
    for (const auto& c : cats) {
      const Json& cid = msg::field(c, "id");
      if (!cid.is_null()) out.insert(content::as_text(cid));
    }
  }
  return out;
}

// With the override on, the players' picks are ignored even if none of the override packs is
// installed; the set is then empty and callers apply no pack filter.
std::set<std::string> effective_packs(const Room& room) {
  std::set<std::string> packs;
  if (msg::truthy(setting(room, "override_enabled"))) {
    for (const auto& id : text_list(setting(room, "override_packs")))
      if (installed(id)) packs.insert(id);
    return packs;
  }
  for (const auto& p : room.players) {
    if (!p->connected) continue;
    packs.merge(first_installed_picks(*p));
  }
  return packs;
}

// Picks outside the valid set are dropped silently. If that drops all of them, the result is empty
// and order_from rotates through the categories its questions actually have.
std::set<std::string> effective_categories(const Room& room) {
  const auto packs = effective_packs(room);
  std::set<std::string> valid;
  if (!packs.empty()) {
    valid = pack_category_ids(packs);
  } else {
    for (const auto& [id, cat] : content::CATEGORIES().items()) valid.insert(id);
  }
  std::set<std::string> out;
  if (msg::truthy(setting(room, "override_enabled"))) {
    for (const auto& id : text_list(setting(room, "override_categories")))
      if (valid.count(id)) out.insert(id);
    return out;
  }
  for (const auto& p : room.players) {
    if (!p->connected) continue;
    for (const auto& id : category_picks(*p))
      if (valid.count(id)) out.insert(id);
  }
  return out;
}

// Keeps each player's packs and categories together instead of merging them, so one player's
// category does not open up another player's pack.
std::vector<Selection> player_selections(const Room& room) {
  std::vector<Selection> out;
  if (msg::truthy(setting(room, "override_enabled"))) {
    Selection s;
    for (const auto& id : text_list(setting(room, "override_packs"))) s.packs.insert(id);
    for (const auto& id : text_list(setting(room, "override_categories"))) s.categories.insert(id);
    // Added even when both sets are empty; such a selection matches every question, which is how
    // an override that names nothing lifts the restrictions.
    out.push_back(std::move(s));
    return out;
  }
  for (const auto& p : room.players) {
    if (!p->connected) continue;
    Selection s;
    s.packs = first_installed_picks(*p);
    // A selection with an empty pack set would match questions from any pack and so cancel the
    // limits set by the other players. Someone without an installed pick therefore adds no
    // selection at all.
    if (s.packs.empty()) continue;
    const auto of_packs = pack_category_ids(s.packs);
    // Categories foreign to the player's own packs are left out. If none remain, the empty set
    // opens the whole of those packs, where an unmatched category would have shut out their
    // questions.
    for (const auto& id : category_picks(*p))
      if (of_packs.count(id)) s.categories.insert(id);
    out.push_back(std::move(s));
  }
  return out;
}

bool question_allowed(const Room& room, const Json& question, const std::vector<Selection>& selections) {
  if (selections.empty()) return true;
  const std::string pack = field_text(question, "pack");
  const std::string category = field_text(question, "category");
  for (const auto& s : selections) {
    if (!s.packs.empty() && !s.packs.count(pack)) continue;
    if (!s.categories.empty() && !s.categories.count(category)) continue;
    return true;
  }
  return false;
}

bool question_allowed(const Room& room, const Json& question) {
  return question_allowed(room, question, player_selections(room));
}

bool _pack_ok(const Json& item, const std::set<std::string>& chosen) {
  return chosen.empty() || chosen.count(field_text(item, "pack")) > 0;
}

bool bonus_item_age_ok(const Json& item, int youngest, bool allow_adult) {
  const int age = content::_age_of(item);
  // Age 18 and up needs the adult setting however old the players are: an item of age 18 with a
  // youngest player of 30 is still refused while allow_adult is false.
  return age <= youngest && (age < 18 || allow_adult);
}

std::vector<const Json*> eligible_pool(Room& room) {
  std::vector<const Json*> out;
  for (const auto& c : eligible_with(room, youngest_age(room), player_selections(room))) out.push_back(c.q);
  return out;
}

// The order of the tests matters, since one item can fit several shapes: one with both clues and
// options must be named by its answer, not by its options. The prefixes keep unlabelled shapes
// from sharing a key. A change of format makes items already in recent_extras count as fresh
// again.
std::string item_key(const Json& item) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_object()) {
    if (msg::truthy(msg::field(item, "id"))) return content::as_text(item["id"]);
    if (msg::truthy(msg::field(item, "title"))) return content::as_text(item["title"]);
    if (item.contains("clues")) {
      const Json& options = msg::field(item, "options");
      // For the options cat and dog, an answer of 1 gives gw:dog. An unreadable answer counts as
      // 0, and one outside the options leaves the text after the prefix empty.
      const long long answer = content::whole_number(msg::field(item, "answer")).value_or(0);
      std::string text;
      if (options.is_array() && answer >= 0 && static_cast<std::size_t>(answer) < options.size())
        text = content::as_text(options[static_cast<std::size_t>(answer)]);
      return "gw:" + text;
    }
    if (msg::truthy(msg::field(item, "a")) && msg::truthy(msg::field(item, "b")))
      return "bin:" + field_text(item, "kind") + ":" + field_text(item, "text") + "|" + field_text(item, "a") + "|" +
             field_text(item, "b");
    if (item.contains("options")) {
      std::vector<std::string> opts;
      if (item["options"].is_array())
        for (const auto& o : item["options"]) opts.push_back(content::as_text(o));
      // Sorting makes the key independent of the order of the choices: pear, apple and apple, pear
      // both become opt:apple|pear.
      std::sort(opts.begin(), opts.end());
      std::string key = "opt:";
      for (std::size_t i = 0; i < opts.size(); ++i) key += (i ? "|" : "") + opts[i];
      return key;
    }
    if (item.contains("text")) return "txt:" + field_text(item, "text");
  }
  return canonical_text(item);
}

// The tag is used without its pack, so copies of one question in different packs share a key and
// are served once per running order. Without a tag, pack p1 and id q7 give p1:q7.
std::string dedupe_key(const Json& question) {
  const std::string tag = field_text(question, "sameas");
  if (!tag.empty()) return tag;
  std::string pack = field_text(question, "pack");
  if (pack.empty()) pack = "?";
  return pack + ":" + field_text(question, "id");
}

namespace {

Json pick_fresh_from(Room& room, const std::string& bucket, const std::vector<const Json*>& pool, long long want,
                     const ItemKey& key) {
  Json chosen = Json::array();
  // Returning here leaves the bucket untouched, so a round with a count of 0 does not disturb what
  // has been used.
  if (want <= 0 || pool.empty()) return chosen;

  // One item per key, where the key first occurs, holding the last item with it.
  std::vector<std::string> keys;
  std::vector<const Json*> items;
  std::unordered_map<std::string, std::size_t> slot;
  for (const Json* item : pool) {
    std::string k = key(*item);
    // The slot is the index the item is about to take, so `items` and `keys` must grow together;
    // both are read by the same index below.
    auto [it, fresh] = slot.emplace(k, items.size());
    if (fresh) {
      keys.push_back(std::move(k));
      items.push_back(item);
    } else {
      items[it->second] = item;
    }
  }

  auto& used = room.recent_extras[bucket];
  std::vector<std::size_t> fresh, stale;
  for (std::size_t i = 0; i < items.size(); ++i) (used.count(keys[i]) ? stale : fresh).push_back(i);

  std::vector<std::size_t> picked;
  for (auto pos : sample_positions(fresh.size(), static_cast<std::size_t>(std::min<long long>(want, fresh.size()))))
    picked.push_back(fresh[pos]);
  // Example: of five keys four are used, and three are wanted. The one fresh item is taken, two of
  // the four used ones join it, the bucket is emptied and these three are remembered, which leaves
  // two fresh for the next call. Clearing must come before the inserts below, or the new picks
  // would be forgotten as well.
  if (static_cast<long long>(picked.size()) < want) {
    // Everything fresh is taken: top up from the used ones and start a new cycle.
    const auto missing = static_cast<std::size_t>(want - static_cast<long long>(picked.size()));
    for (auto pos : sample_positions(stale.size(), missing)) picked.push_back(stale[pos]);
    used.clear();
  }
  for (auto i : picked) {
    used.insert(keys[i]);
    // Stores a copy, so later changes to a queue do not reach the pack table.
    chosen.push_back(*items[i]);
  }
  return chosen;
}

}  // namespace

Json pick_fresh(Room& room, const std::string& bucket, const Json& pool, long long want, const ItemKey& key) {
  return pick_fresh_from(room, bucket, all_of(pool), want, key);
}

namespace {

// Keys remembered by the room, looked up without copying them.
std::unordered_set<std::string_view> remembered(const Room& room) {
  // The set holds views into the strings of recent_qids, so lookups must be finished before that
  // list is changed. Both users query first and append afterwards.
  return {room.recent_qids.begin(), room.recent_qids.end()};
}

// The running order from the eligible questions.
Json order_from(Room& room, const std::set<std::string>& categories, const std::vector<Candidate>& eligible) {
  std::vector<const Candidate*> pool;
  pool.reserve(eligible.size());
  for (const auto& c : eligible) {
    if (!c.has_category) throw std::runtime_error("a question has no category");
    pool.push_back(&c);
  }
  // The shuffle must come before the partition. stable_partition then moves the remembered
  // questions to the back while keeping the random order within both halves.
  shuffle_in_place(pool);
  {
    const auto recent = remembered(room);
    std::stable_partition(pool.begin(), pool.end(), [&](const Candidate* c) { return !recent.count(c->key); });
  }

  // The groups hold positions in `pool` in ascending order, so each one inherits the arrangement
  // with fresh questions first.
  std::unordered_map<std::string, std::vector<std::size_t>> groups;
  std::vector<std::string> present;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    auto& g = groups[pool[i]->category];
    if (g.empty()) present.push_back(pool[i]->category);
    g.push_back(i);
  }
  // Each category gets equal turns, however many questions it has. Chosen categories are kept even
  // if no eligible question belongs to them; such a turn is filled from the whole pool.
  std::vector<std::string> rotation =
      categories.empty() ? present : std::vector<std::string>(categories.begin(), categories.end());
  shuffle_in_place(rotation);

  // Keys only ever join `used`, so each group (and the whole pool) is walked
  // once from the front: a cursor per group skips what is already taken.
  const long long wanted = std::max<long long>(0, whole_setting(room, "num_questions"));
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::size_t> cursor;
  std::size_t pool_cursor = 0;
  Json order = Json::array();
  std::vector<std::string> served;
  // Each pass serves one question or ends the loop, so i equals the number served: with a rotation
  // of A and B the turns go A, B, A, B. A category's own remembered questions are used before
  // fresh ones from elsewhere.
  for (std::size_t i = 0; static_cast<long long>(served.size()) < wanted; ++i) {
    std::optional<std::size_t> pick;
    if (!rotation.empty()) {
      const std::string& wanted_cat = rotation[i % rotation.size()];
      auto g = groups.find(wanted_cat);
      if (g != groups.end()) {
        auto& c = cursor[wanted_cat];
        while (c < g->second.size() && used.count(pool[g->second[c]]->key)) ++c;
        if (c < g->second.size()) pick = g->second[c];
      }
    }
    // The category has nothing left, so its turn takes the first unserved question of the pool,
    // whatever its category. This keeps the game at full length while any unserved key remains.
    if (!pick) {
      while (pool_cursor < pool.size() && used.count(pool[pool_cursor]->key)) ++pool_cursor;
      if (pool_cursor < pool.size()) pick = pool_cursor;
    }
    if (!pick) break;
    used.insert(pool[*pick]->key);
    served.push_back(pool[*pick]->key);
    order.push_back(*pool[*pick]->q);
  }

  // Remember what was served, keeping enough for the next game to find the
  // rest of the pool fresh first.
  const std::size_t cap = std::max(served.size(), pool.size() - served.size());
  if (cap > 0) {
    auto& memory = room.recent_qids;
    memory.insert(memory.end(), served.begin(), served.end());
    // Drops from the front, where the oldest keys are.
    if (memory.size() > cap) memory.erase(memory.begin(), memory.end() - static_cast<std::ptrdiff_t>(cap));
  }
  return order;
}

}  // namespace

Json build_order(Room& room) {
  const auto categories = effective_categories(room);
  // Gathers the eligible questions for this one call. build_plan_only goes to order_from directly
  // because it needs the same list again for the wager round.
  return order_from(room, categories, eligible_with(room, youngest_age(room), player_selections(room)));
}

std::vector<int> bonus_placement(int questions, int bonus_count) {
  std::vector<int> after;
  for (int i = 0; i < bonus_count; ++i) {
    if (questions <= 0) {
      after.push_back(0);
      continue;
    }
    // For 10 questions and 3 entries the points are 10/4, 20/4 and 30/4, that is 2.5, 5 and 7.5,
    // which become 2, 5 and 8. The clamp matters when entries outnumber questions: with 1 question
    // and 3 entries the first point, 1/4, rounds to 0 and is lifted to 1. Several entries may
    // share a place.
    const long long at = round_half_even(static_cast<long long>(i + 1) * questions, bonus_count + 1);
    after.push_back(static_cast<int>(std::clamp<long long>(at, 1, questions)));
  }
  return after;
}

// The queues and counters come first, because the bonus entries are counted from them.
// `plan_shortfalls`, `plan` and `step` are set at the very end, so an exception from order_from
// leaves those three as they were.
std::vector<PlanStep> build_plan_only(Room& room) {
  const int youngest = youngest_age(room);
  const bool allow_adult = msg::truthy(setting(room, "allow_adult"));
  const auto packs = effective_packs(room);

  // 1. Fill in the blank: its prompts are all played within one step.
  room.game->fillin.done = false;
  room.game->fillin.i = -1;
  room.game->fillin.plan = Json::array();
  const Json& prompts = content::PROMPTS();
  if (switch_on(room, "bonus_fillin") && !prompts.empty()) {
    // The check for an empty table above also protects this clamp, whose upper bound must not fall
    // below 1. A setting of 0 still plays one prompt; the round is turned off by its switch.
    const long long n = std::clamp<long long>(whole_setting(room, "fillin_prompts"), 1,
                                              static_cast<long long>(prompts.size()));
    room.game->fillin.plan = pick_fresh(room, "fillin", prompts, n);
  }

  // 3. Guess the Number.
  room.game->number.queue = Json::array();
  if (switch_on(room, "bonus_number") && !content::NUMBERS().empty())
    room.game->number.queue = pick_fresh(room, "number", content::NUMBERS(), round_count(room, "count_number"));

  // 4. Slow Reveal: the effective packs' pictures, or all of them.
  room.game->reveal_round.queue = Json::array();
  const Json& reveals = content::REVEALS();
  if (switch_on(room, "bonus_reveal") && !reveals.empty()) {
    std::vector<const Json*> pool;
    if (!msg::truthy(setting(room, "reveal_all_packs")))
      for (const auto& item : reveals)
        if (_pack_ok(item, packs)) pool.push_back(&item);
    // Covers two cases at once: reveal_all_packs left the pool unfilled, or none of the pictures
    // belongs to the effective packs.
    if (pool.empty()) pool = all_of(reveals);
    room.game->reveal_round.queue = pick_fresh_from(room, "reveal", pool, round_count(room, "count_reveal"), item_key);
  }

  // 5.-7. The age-gated, pack-bound rounds.
  auto gated = [&](const char* on_key, const Json& table, const char* count_key, const char* bucket) {
    if (!switch_on(room, on_key) || table.empty()) return Json::array();
    return pick_fresh_from(room, bucket, bonus_pool(table, youngest, allow_adult, packs), round_count(room, count_key),
                           item_key);
  };
  room.game->binary.queue = gated("bonus_binary", content::BINARY(), "count_binary", "binary");
  // The current item and the answers are cleared along with the queue, so nothing from a previous
  // game carries over into the first item.
  room.game->binary.item = Json();
  room.game->binary.answers = Json::object();
  room.game->oddone.queue = gated("bonus_oddone", content::ODDONE(), "count_oddone", "oddone");
  room.game->oddone.item = Json();
  room.game->oddone.answers = Json::object();
  room.game->wipeout.queue = gated("bonus_wipeout", content::WIPEOUT(), "count_wipeout", "wipeout");

  // 8. Guess Who.
  room.game->guesswho.queue = Json::array();
  if (switch_on(room, "bonus_guesswho") && !content::GUESSWHO().empty()) {
    const auto pool = bonus_pool(content::GUESSWHO(), youngest, allow_adult, packs);
    const long long want = std::min<long long>(round_count(room, "count_guesswho"), pool.size());
    room.game->guesswho.queue = pick_fresh_from(room, "guesswho", pool, want, item_key);  // copies: the round may edit them
  }

  // 9. Wipeout's state.
  room.game->wipeout.ladder = Json();
  room.game->wipeout.rung = 0;
  room.game->wipeout.pot = Json::object();
  room.game->wipeout.out = Json::object();
  room.game->wipeout.answers = Json::object();

  // 10. Lies and drawings (never filtered).
  room.game->lie.queue = Json::array();
  if (switch_on(room, "bonus_lie") && !content::LIES().empty())
    room.game->lie.queue = pick_fresh(room, "lie", content::LIES(), round_count(room, "count_lie"));
  room.game->draw.queue = Json::array();
  if (switch_on(room, "bonus_draw") && !content::DRAW_PROMPTS().empty())
    room.game->draw.queue = pick_fresh(room, "draw", content::DRAW_PROMPTS(), round_count(room, "count_draw"));

  // 11. Rounds whose content is made while they play.
  room.game->race.left = switch_on(room, "bonus_race") ? round_count(room, "count_race") : 0;
  room.game->potato.left = switch_on(room, "bonus_potato") ? round_count(room, "count_potato") : 0;
  room.game->music.left = switch_on(room, "bonus_music") ? round_count(room, "count_music") : 0;

  // 12. The trivia running order. The eligible questions are worked out once
  // and serve the wager below too: nothing between the two changes them.
  const auto categories = effective_categories(room);
  // Must stay ahead of the wager step, and the list must outlive it: the wager pool holds pointers
  // to these candidates.
  const auto eligible = eligible_with(room, youngest, player_selections(room));
  room.game->order = order_from(room, categories, eligible);
  const long long asked = whole_setting(room, "num_questions");
  game_info("room {}: quiz built    {} question(s) queued (asked for {}){}", room.code, room.game->order.size(),
            msg::as_text(setting(room, "num_questions")),
            static_cast<long long>(room.game->order.size()) < asked ? "  << SHORT" : "");
  room.game->index = -1;

  // 13. Wager questions: not in this game's order, and not recently asked if
  // that leaves any.
  room.game->wager.queue = Json::array();
  if (switch_on(room, "bonus_wager")) {
    std::unordered_set<std::string> used;
    for (const auto& q : room.game->order) used.insert(dedupe_key(q));
    const auto recent = remembered(room);  // read before the picks below are remembered
    std::vector<const Candidate*> pool;
    for (const auto& c : eligible)
      if (!used.count(c.key) && !recent.count(c.key)) pool.push_back(&c);
    if (pool.empty())
      for (const auto& c : eligible)
        if (!used.count(c.key)) pool.push_back(&c);
    // Reached when the running order already covers every eligible key. The wager then repeats
    // questions of this game, so the round drops out only if nothing is eligible at all or its
    // count is 0.
    if (pool.empty())
      for (const auto& c : eligible) pool.push_back(&c);
    for (auto pos : sample_positions(pool.size(), static_cast<std::size_t>(round_count(room, "count_wager")))) {
      room.game->wager.queue.push_back(*pool[pos]->q);
      // Remembered like a served trivia question, so the next game prefers others. These keys come
      // on top of the cap in order_from, which trims the list again the next time it runs.
      room.recent_qids.push_back(pool[pos]->key);
    }
  }

  // 14. The bonus entries, in random order.
  std::vector<std::string> bonus;
  // A round gets as many entries as it has queued items or turns left, so the number of its steps
  // matches what it can play.
  auto add = [&](const char* name, std::size_t times) { bonus.insert(bonus.end(), times, name); };
  add("wager", room.game->wager.queue.size());
  add("number", room.game->number.queue.size());
  add("reveal", room.game->reveal_round.queue.size());
  add("binary", room.game->binary.queue.size());
  add("oddone", room.game->oddone.queue.size());
  add("wipeout", room.game->wipeout.queue.size());
  add("guesswho", room.game->guesswho.queue.size());
  add("lie", room.game->lie.queue.size());
  add("draw", room.game->draw.queue.size());
  add("race", static_cast<std::size_t>(room.game->race.left));
  add("potato", static_cast<std::size_t>(room.game->potato.left));
  add("music", static_cast<std::size_t>(room.game->music.left));
  // One entry however many prompts were picked, since they are all played within a single step.
  if (switch_on(room, "bonus_fillin") && !room.game->fillin.plan.empty()) add("fillin", 1);
  shuffle_in_place(bonus);

  // 15.-16. Spread them evenly among the questions.
  const int questions = static_cast<int>(room.game->order.size());
  const auto after = bonus_placement(questions, static_cast<int>(bonus.size()));
  // Index 0 is for the case without questions and 1 to `questions` for the gaps after each one,
  // hence the extra element.
  std::vector<std::vector<std::string>> placed(static_cast<std::size_t>(questions) + 1);
  for (std::size_t i = 0; i < bonus.size(); ++i) placed[static_cast<std::size_t>(after[i])].push_back(bonus[i]);
  std::vector<PlanStep> plan;
  for (int q = 0; q < questions; ++q) {
    plan.push_back({"trivia", Json(q)});
    // q counts from 0 while placements count from 1, so the entries placed at 1 follow question 0.
    for (const auto& name : placed[static_cast<std::size_t>(q) + 1]) plan.push_back({"bonus", Json(name)});
  }
  // Filled only when there are no questions, as bonus_placement otherwise returns at least 1. A
  // game can then consist of bonus rounds alone.
  for (const auto& name : placed[0]) plan.push_back({"bonus", Json(name)});

  // 17.-18.
  room.game->plan_shortfalls = shortfall_lines(room);
  room.game->plan = plan;
  room.game->step = -1;
  return plan;
}

}  // namespace ploverly
