/*
 * Keeps a running season of player totals and head-to-head results in one JSON file, and ranks
 * players from it. Loads go through read_season, which tells a missing file from an unreadable one
 * and answers from a process-wide cache while the file's path, time and size are unchanged.
 * season_record loads, folds a board in and passes the result to season_save, which checks the
 * file again before replacing it and then refreshes the cache. Load, change and save share that
 * cache without a lock, so calls must come one at a time.
 */
#include "server/game/season.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "content/contentdirs.h"
#include "content/text_util.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/whole_file.h"
#include "server/runtime/clock.h"

namespace fs = std::filesystem;

namespace ploverly {

namespace {

// strftime gives 0 when the text does not fit, which makes an empty string; the longest format
// used here fills 15 of the 32 bytes.
std::string local_time(const char* format) {
  const auto now = static_cast<std::time_t>(runtime::wall());
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

Json new_season() { return {{"players", Json::object()}, {"started", local_time("%Y-%m-%d")}}; }

// Where as_int finds no number, 0 stands in, so a counter a record lacks starts from zero.
long long whole(const Json& v) { return msg::as_int(v).value_or(0); }

enum class FileState { missing, readable, unreadable };

// The season as last read or written, with the file's time and size then:
// every game over reads the season on the loop, and a file that has not
// changed since is not parsed again. One edited by hand is.
struct SeasonCache {
  fs::path file;
  fs::file_time_type mtime;
  std::uintmax_t size = 0;
  Json season;
  bool valid = false;
  std::size_t parses = 0;
};

SeasonCache& cache() {
  static SeasonCache c;
  return c;
}

// The file's time and size, when it has them.
bool stamp_of(const fs::path& file, fs::file_time_type& mtime, std::uintmax_t& size) {
  std::error_code ec;
  mtime = fs::last_write_time(file, ec);
  if (ec) return false;
  size = fs::file_size(file, ec);
  return !ec;
}

void remember(const fs::path& file, const Json& season) {
  SeasonCache& c = cache();
  // When the stamp cannot be read the cache is marked invalid, and the next read parses the file
  // instead of trusting an old copy.
  c.valid = stamp_of(file, c.mtime, c.size);
  c.file = file;
  if (c.valid) c.season = season;
}

// Reads the season file: whether it is there and holds a season, and if so
// the season itself.
FileState read_season(Json& out) {
  const fs::path file = season_path();
  std::error_code ec;
  // Not there at all is a missing season; anything else that is there but
  // does not hold a season is unreadable.
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return FileState::missing;
  SeasonCache& c = cache();
  fs::file_time_type mtime;
  std::uintmax_t size = 0;
  // The existence check comes first, so a deleted file is not answered from the cache. One
  // difference in path, time or size forces a parse.
  if (c.valid && c.file == file && stamp_of(file, mtime, size) && mtime == c.mtime && size == c.size) {
    out = c.season;
    return FileState::readable;
  }
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return FileState::unreadable;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return FileState::unreadable;
    ++c.parses;
    Json parsed = read_json(text.str(), CONTENT_FILE_LIMITS).value;
    if (!parsed.is_object() || !msg::field(parsed, "players").is_object()) return FileState::unreadable;
    // The cache copies the season before the next line moves it out.
    remember(file, parsed);
    out = std::move(parsed);
    return FileState::readable;
  } catch (const std::exception&) {
    return FileState::unreadable;
  }
}

// Moves an unreadable season file out of the way, so that writing a new
// season never destroys what a person might still rescue from it. Returns
// where it went; throws when it cannot be moved.
fs::path keep_aside(const fs::path& file) {
  const std::string stamp = local_time("%Y%m%d-%H%M%S");
  fs::path target = file;
  target += ".unreadable-" + stamp;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as a taken name. The
  // first clash gets "-2", the next "-3".
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = file;
    target += ".unreadable-" + stamp + "-" + std::to_string(n);
  }
  // This overload throws on failure; season_save catches it before its write, so the unreadable
  // file stays where it was.
  fs::rename(file, target);
  return target;
}

}  // namespace

fs::path season_path() { return content::CONTENT_DIR() / SEASON_FILE; }

std::size_t season_file_parses() { return cache().parses; }

// Must build the same key as season_record does for its rows, or a lookup misses the player's
// record.
std::string season_player_key(const std::string& name) {
  std::string trimmed = content::trim(name);
  return content::lower(trimmed.empty() ? "?" : trimmed);
}

// ("Bo", "Ann") and ("Ann", "Bo") both give "ann|bo". Names are not trimmed here; season_record
// passes keys that already are.
std::string season_pair_key(const std::string& name_a, const std::string& name_b) {
  std::string a = content::lower(name_a), b = content::lower(name_b);
  if (b < a) std::swap(a, b);
  return a + "|" + b;
}

Json season_load() {
  Json season;
  if (read_season(season) == FileState::readable) return season;
  return new_season();
}

bool season_save(const Json& season) {
  const fs::path file = season_path();
  try {
    fs::create_directories(file.parent_path());
    Json existing;
    if (read_season(existing) == FileState::unreadable) {
      const fs::path kept = keep_aside(file);
      game_warn("season file could not be read; kept it as {} and started a new season", kept.string());
    }
    // The replace handler writes a substitute character for invalid UTF-8, where the default would
    // throw and lose the save.
    write_whole_file(file, season.dump(1, ' ', false, nlohmann::detail::error_handler_t::replace));
    remember(file, season);
    return true;
  } catch (const std::exception& e) {
    game_warn("Couldn't save season: {}", e.what());
    return false;
  }
}

Json season_record(const Json& board) {
  if (!board.is_array() || board.empty()) return season_load();
  Json season = season_load();
  msg::MemberIndex players(season["players"]);

  std::vector<std::string> names, keys;
  for (std::size_t i = 0; i < board.size(); ++i) {
    std::string name = content::trim(msg::as_text(msg::field(board[i], "name")));
    if (name.empty()) name = "?";
    const std::string key = content::lower(name);
    // Rows whose names differ only in case or outer spaces share one record: "Ann" with 5 and "ann
    // " with 3 add 8 points and 2 games, and the later spelling is kept.
    Json& rec = players[key];
    if (!rec.is_object()) rec = {{"name", name}, {"points", 0}, {"games", 0}, {"wins", 0}};
    rec["name"] = name;
    rec["points"] = whole(msg::field(rec, "points")) + whole(msg::field(board[i], "score"));
    rec["games"] = whole(msg::field(rec, "games")) + 1;
    if (i == 0) rec["wins"] = whole(msg::field(rec, "wins")) + 1;
    // Fifty rows make at most 50 * 49 / 2 = 1225 pairs.
    if (i < SEASON_H2H_MAX) {
      names.push_back(name);
      keys.push_back(key);
    }
  }
  season["games_played"] = whole(msg::field(season, "games_played")) + 1;

  if (!msg::field(season, "h2h").is_object()) season["h2h"] = Json::object();
  msg::MemberIndex h2h(season["h2h"]);
  // j starts past i, so each pair of rows meets once: with A, B, C on the board, A beats B and C,
  // and B beats C.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      // Two rows filed under one key are the same player, who cannot meet themselves.
      if (keys[i] == keys[j]) continue;
      // Higher on the board wins the meeting, equal scores included.
      const std::string& winner = keys[i];
      const std::string& loser = keys[j];
      Json& rec = h2h[season_pair_key(winner, loser)];
      if (!rec.is_object())
        rec = {{"a", nullptr}, {"wins", Json::object()}, {"streak_holder", nullptr}, {"streak", 0}};
      if (!msg::field(rec, "wins").is_object()) rec["wins"] = Json::object();
      rec["wins"][winner] = whole(msg::field(rec["wins"], winner.c_str())) + 1;
      if (!msg::field(rec, "names").is_object()) rec["names"] = Json::object();
      rec["names"][winner] = names[i];
      rec["names"][loser] = names[j];
      // If ann holds a streak of 3 and bo wins, bo becomes the holder at 1; another win for bo
      // makes it 2.
      if (msg::field(rec, "streak_holder").is_string() && rec["streak_holder"].get<std::string>() == winner) {
        rec["streak"] = whole(msg::field(rec, "streak")) + 1;
      } else {
        rec["streak_holder"] = winner;
        rec["streak"] = 1;
      }
      rec["last_winner"] = names[i];
      rec["last_loser"] = names[j];
    }
  }
  if (!season_save(season)) return season_load();
  return season;
}

Json season_standings() { return season_standings(season_load()); }

Json season_standings(const Json& season) {
  std::vector<Json> rows;
  // `season` must have "players": operator[] on a const Json cannot add a missing key.
  for (const auto& [key, rec] : season["players"].items())
    if (rec.is_object()) rows.push_back(rec);
  auto name_of = [](const Json& r) { return msg::as_text(msg::field(r, "name")); };
  std::stable_sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
    const long long pa = whole(msg::field(a, "points")), pb = whole(msg::field(b, "points"));
    if (pa != pb) return pa > pb;
    const long long wa = whole(msg::field(a, "wins")), wb = whole(msg::field(b, "wins"));
    if (wa != wb) return wa > wb;
    return name_of(a) < name_of(b);
  });
  return Json(rows);
}

Json season_summary() {
  const Json season = season_load();
  return {{"started", msg::field(season, "started")},
          {"games_played", whole(msg::field(season, "games_played"))},
          {"standings", season_standings()}};
}

Json season_reset() {
  std::error_code ec;
  const fs::path file = season_path();
  // The cached copy stays in memory, but read_season looks for the file first, so the next load
  // starts a new season.
  fs::remove(file, ec);  // false without an error when there is nothing to delete
  if (ec) return {{"ok", false}, {"error", ec.message()}};
  return {{"ok", true}};
}

}  // namespace ploverly
