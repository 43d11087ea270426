#pragma once
// The program's version and the one question asked of the publisher's update
// feed: is there a newer version? Nothing is ever downloaded or installed; a
// newer version is only announced, with a link. Used by the control panel
// (quietly once a day, and on demand) and by the server's update route.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_version.h"
#include "server/runtime/json.h"

namespace ploverly::panel {

/// The publisher's feed and download page (used when no variable says otherwise).
inline constexpr const char* PUBLISHER_FEED = "https://updates.ploverly.app/latest.json";
inline constexpr const char* DOWNLOAD_PAGE = "https://ploverly.app/download.html";
/// How long one check may take, seconds.
inline constexpr double UPDATE_TIME_LIMIT = 4.0;

/// A version read as numbers: the first four runs of decimal digits
/// ("1.10.2" → 1, 10, 2); a text without digits reads as a single 0.
/// A run too long for a number counts as the largest one.
std::vector<unsigned long long> parse_version(std::string_view text);
/// True only when `candidate` is strictly greater than `current`, comparing
/// element by element; a shorter version that is a prefix of a longer one is
/// the smaller ("1.47" < "1.47.0").
bool is_newer(std::string_view candidate, std::string_view current);

/// The feed to ask: PLOVERLY_UPDATE_URL when set (empty switches checking
/// off: none), otherwise the publisher's feed.
std::optional<std::string> update_feed_address();

/// What a check found. Always made, never an error: `ok` is false when the
/// feed could not be read or had no version, and then means "no information",
/// not "up to date".
struct UpdateResult {
  bool ok = false;
  bool update_available = false;
  std::string current;
  std::optional<std::string> latest, url, notes;
  bool mandatory = false;
  std::optional<std::string> error;

  /// {ok, update_available, current, latest, url, notes, mandatory, error}
  /// with null for what is missing.
  Json to_json() const;
};

/// Reads a feed document (a JSON object with `version`, `url`, `notes`,
/// `mandatory`) into a result compared against `current`. A `url` is kept
/// only when it is a web address (http or https): it is handed to the system's
/// opener, which must never be pointed at a file or a program.
UpdateResult read_feed(std::string_view body, const std::string& current);

/// Fetches `address` over HTTPS (certificates checked; nothing but HTTPS,
/// redirects included) with the User-Agent "Ploverly/<current>", waiting at
/// most `time_limit` seconds, and reads it. Blocking: call it on a worker
/// thread, never on a loop or the window's thread. Never throws.
UpdateResult check_for_update(const std::string& current = APP_VERSION,
                              const std::optional<std::string>& address = update_feed_address(),
                              double time_limit = UPDATE_TIME_LIMIT);

/// Tests only: trust this certificate file (a test server's own) instead of
/// the system's authorities. Empty text goes back to the system's.
void trust_certificates_for_tests(const std::filesystem::path& file);

}  // namespace ploverly::panel
