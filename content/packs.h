#pragma once
// The quiz pack table and the flat, checked lists every game draws from.
//
// The tables are built by reload_packs() (at start-up, after the content folder
// is prepared, and on a host's rescan between games) and read by every room on
// the server's one event-loop thread. A reload replaces each table whole; a
// reference or pointer obtained from these accessors stays valid until the next
// reload. Before the first reload the tables are those of an empty pack table
// (so the fallback prompts, numbers, lies and drawing prompts are there).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/pack_loader.h"
#include "server/runtime/json.h"

namespace ploverly::content {

/// Reads every ".json" file of PACKS() and CONTENT_PACKS() (sorted by file
/// name, shipped first on a tie) into a new pack table: pack id → pack object,
/// in the order ids were first met. Replaces PACK_ERRORS() and logs them as
/// one warning. Does not install the table: reload_packs() does.
Json load_packs();

/// Loads the packs and rebuilds every table from them; returns PACK_DB().
const Json& reload_packs();

/// Installs `pack_db` (as load_packs() returns it) and rebuilds every derived
/// table from it; PACK_ERRORS() is left as it is. For tests and tools.
void install_pack_db(Json pack_db);

const Json& PACK_DB();                          ///< pack id → pack object
const std::vector<std::string>& PACK_ERRORS();  ///< load notes of the last load, in file order
const Json& CATEGORIES();                       ///< category id → category object
const Json& QUESTIONS();    ///< every kept question, with "id", "pack", "min_age", "adult"
const Json& PROMPTS();      ///< fill-in prompts (texts), or DEFAULT_PROMPTS
const Json& NUMBERS();      ///< number items, or DEFAULT_NUMBERS
const Json& LIES();         ///< lie items, or DEFAULT_LIES
const Json& DRAW_PROMPTS(); ///< drawing prompts (texts), or DEFAULT_DRAW_PROMPTS
const Json& REVEALS();      ///< {"id","pack","image","options","answer","text"}
const Json& BINARY();       ///< {"pack","kind","text","a","b","answer","fact","min_age"}
const Json& ODDONE();       ///< {"pack","text","options","answer","fact","min_age"}
const Json& WIPEOUT();      ///< {"pack","title","rungs":[{"text","options","answer"}],"min_age"}
const Json& GUESSWHO();     ///< {"pack","clues","options","answer","subject","fact","min_age"}

/// The pack with this id, or null. Valid until the next reload.
const Json* find_pack(const std::string& id);

// The derived tables, each computed afresh from a pack table (by default PACK_DB()).
Json all_categories(const Json& pack_db);
Json all_questions(const Json& pack_db);
Json all_prompts(const Json& pack_db);
Json all_numbers(const Json& pack_db);
Json all_lies(const Json& pack_db);
Json all_draw_prompts(const Json& pack_db);
Json all_reveals(const Json& pack_db);
Json all_binary(const Json& pack_db);
Json all_oddone(const Json& pack_db);
Json all_wipeout(const Json& pack_db);
Json all_guesswho(const Json& pack_db);
Json all_categories();
Json all_questions();
Json all_prompts();
Json all_numbers();
Json all_lies();
Json all_draw_prompts();
Json all_reveals();
Json all_binary();
Json all_oddone();
Json all_wipeout();
Json all_guesswho();

/// The age a trivia question gets when its "min_age" cannot be read at all
/// ("adults", true): kept from anyone under 18. "18+" reads as 18, and no
/// rating (missing, null, blank) is 0.
inline constexpr long long UNREADABLE_TRIVIA_AGE = 18;

/// A bonus item's age rating: its "min_age" as a whole number (or the number
/// it starts with, "15+" giving 15), clamped to 0..21; missing, null, empty
/// or not convertible gives 0.
int _age_of(const Json& item);

/// The lowest "min_age" among QUESTIONS() of this pack and category; 18 when none.
long long _category_floor(const std::string& pack_id, const std::string& category_id);

/// The categories a lobby offers, as {"id","name","emoji","pack"}: for a room
/// whose youngest player is `youngest` (99 with no players) and whose
/// allow_adult setting is `allow_adult`. With `pack_ids` (even empty) only
/// those packs are considered; without, all of them. A category id is offered
/// once; adult categories need allow_adult and youngest ≥ their floor; a
/// category needs at least one question playable for this room.
Json enabled_categories_for(int youngest, bool allow_adult,
                            const std::optional<std::vector<std::string>>& pack_ids);

struct NumberItem {
  std::string_view text;
  int answer;
};
struct LieItem {
  std::string_view text;
  std::string_view answer;
};

/// Fallback content, used for a kind only when no pack supplies one usable item.
extern const std::array<std::string_view, 19> DEFAULT_PROMPTS;
extern const std::array<NumberItem, 14> DEFAULT_NUMBERS;
extern const std::array<LieItem, 14> DEFAULT_LIES;
extern const std::array<std::string_view, 10> DEFAULT_DRAW_PROMPTS;

}  // namespace ploverly::content
