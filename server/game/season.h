#pragma once
// The season: every player's points, games and wins across game nights on
// this machine, and a head-to-head record for every pair who have met. Kept
// in "season.json" in the content folder, read afresh for every use, and
// updated in one stretch on the event loop (never across a suspension), so
// two rooms finishing at once update it one after the other.
#include <cstddef>
#include <filesystem>
#include <string>

#include "server/runtime/json.h"

namespace ploverly {

inline constexpr const char* SEASON_FILE = "season.json";

/// "season.json" in the content folder.
std::filesystem::path season_path();
/// How many times the season file has been parsed: a file unchanged since
/// it was last read or written is not parsed again.
std::size_t season_file_parses();

/// The season object. A missing file, an unreadable one (not JSON, not an
/// object with a `players` object) gives a new empty season {players: {},
/// started: today}. Reading never changes the file.
Json season_load();

/// Write the whole season (one-space indent, non-ASCII unescaped) through
/// "season.json.tmp", renamed over the file in one step. An unreadable file
/// already there is first moved aside to
/// "season.json.unreadable-YYYYMMDD-HHMMSS" (numbered when that is taken) and
/// the new name logged, so one bad byte never wipes a season; when it cannot
/// be moved nothing is written. A failure is logged as "Couldn't save
/// season: ..." and gives false.
bool season_save(const Json& season);

/// The pair key of two players' head-to-head record: both names lower-cased,
/// in sorted order, joined by "|". Read the players of a record from its
/// `names` object, not by splitting the key (a name may hold "|").
std::string season_pair_key(const std::string& name_a, const std::string& name_b);

/// The key a player is filed under: the name trimmed and lower-cased ("?"
/// when blank).
std::string season_player_key(const std::string& name);

/// Head-to-head records are kept among this many players at the top of a
/// game's board: every pair of a room of 1,000 would be half a million
/// records per game, in a file read and written whole on the event loop.
inline constexpr std::size_t SEASON_H2H_MAX = 50;

/// Fold one finished game into the season and save it. `board` is the final
/// rows ({name, score, ...}), first place first; an empty board does nothing.
/// Every row counts towards its player's record; head-to-head meetings are
/// recorded between the first SEASON_H2H_MAX rows. Returns the season as it
/// now stands (as saved; what the file holds when the save failed), so the
/// game over can rank and compare without reading the file again.
Json season_record(const Json& board);

/// Every player record {name, points, games, wins}: most points first, then
/// most wins, then name by character code.
Json season_standings();
/// The same for a season object already loaded.
Json season_standings(const Json& season);

/// The body of GET /api/season: {started, games_played, standings}.
Json season_summary();

/// POST /api/season/reset: delete the file when it exists. {ok: true}, or
/// {ok: false, error: the failure's text}.
Json season_reset();

}  // namespace ploverly
