#pragma once
// Room settings and saved setups. Every change to a room's settings, typed
// live by the host or coming from a setup saved long ago, goes through
// apply_settings, which takes only known keys and clamps each to its range.
// Setups are named copies of a room's settings kept in "setups.json" in the
// content folder and shared by every room on the machine; the file is read
// afresh for every operation.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/json.h"

namespace ploverly {

/// Most setup names the file holds.
inline constexpr std::size_t MAX_SETUPS = 40;
/// The reserved name that stands for a new room's defaults; never stored.
inline constexpr const char* DEFAULT_SETUP = "— default settings —";
/// Longest setup name, in characters.
inline constexpr std::size_t SETUP_NAME_MAX = 40;
/// Longest room title, in characters.
inline constexpr std::size_t TITLE_MAX = 32;
inline constexpr const char* SETUPS_FILE = "setups.json";
inline constexpr const char* TOUR_MARKER = ".tour-done";

/// A settings value that must be a whole number was not one. Keys processed
/// before it keep their new values.
class SettingsError : public std::runtime_error {
 public:
  SettingsError(const std::string& key, const std::string& what)
      : std::runtime_error(what), key(key) {}
  std::string key;
};

/// Fold a settings payload into the room, key by key in a fixed order (a
/// payload that is not an object counts as empty). Unknown keys and unknown
/// choice values are ignored, numbers clamped, unknown pack and category ids
/// dropped; teams are dealt again. Throws SettingsError on a malformed
/// num_questions, count_guesswho, question_time, reveal_time, fillin_prompts,
/// count_binary, count_oddone or count_wipeout.
void apply_settings(Room& room, const Json& s);

/// One round timer (a ROUND_SECS key) in seconds, always inside its range;
/// the table's default when the setting is absent or not a number.
double rsecs(const Room& room, const std::string& key);

/// "setups.json" in the content folder.
std::filesystem::path setups_path();
/// Saved setups: name → settings object. A missing, unreadable or malformed
/// file gives {}; entries whose value is not an object are dropped.
Json load_setups();
/// Write the whole map (two-space indent, keys sorted) through
/// "setups.json.tmp", replaced over the file in one step. A failure is logged
/// ("could not save setups: ...") and gives false.
bool save_setups(const Json& setups);
/// The saved names, sorted ignoring case (the lobby lists them).
std::vector<std::string> setup_names();

/// Whether the host page's first-run tour has been shown (".tour-done"
/// exists); true when that cannot even be checked.
bool tour_done();
/// Write the tour marker ("shown\n"); failures are ignored.
void mark_tour_done();

// ---- host actions; each ends with a lobby push ----

/// "save_setup": store a copy of the room's settings under the name (text,
/// trimmed, cut to 40). An empty name or the reserved DEFAULT_SETUP does
/// nothing; a new name beyond MAX_SETUPS is refused silently; an existing
/// name is overwritten. Sets
/// `active_setup` and writes the event "setup.saved".
void save_setup(Room& room, const Json& name);
/// "apply_setup": DEFAULT_SETUP restores a new room's settings, clears
/// `active_setup` and the three stream switches; a stored setup goes through
/// apply_settings, sets `active_setup` and writes "setup.applied". Either
/// way the host gets "settings_set"; an unknown name changes nothing. A
/// malformed stored value throws SettingsError (after the lobby push).
void apply_setup(Room& room, const Json& name);
/// "delete_setup": remove the named setup from the file; clear
/// `active_setup` when it named it.
void delete_setup(Room& room, const Json& name);

/// {"type":"settings_set","settings": the room's whole settings}.
Json settings_set_message(const Room& room);

}  // namespace ploverly
