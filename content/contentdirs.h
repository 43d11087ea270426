#pragma once
// The per-machine content folder that the server and the pack designer share:
// where it is, its layout, the moment tables, its first-run set-up and the
// colour themes the pages define. Both programs take all of this from here, so
// they can never disagree about where a file belongs.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly::content {

/// Looks up an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The content folder's location. On Windows: "Ploverly" in the folder named
/// by PUBLIC when that folder exists; otherwise "Ploverly" at the root of the
/// system drive (SystemDrive, default "C:"), created at once with its parents;
/// if that fails, "Ploverly" in the home folder. Elsewhere: "Ploverly" in the
/// home folder (HOME). `env` and `is_windows` are injectable for tests.
std::filesystem::path user_content_dir(const EnvLookup& env, bool is_windows);
/// The same with the process environment and the platform the program runs on.
std::filesystem::path user_content_dir();

/// The content folder, computed once (on first use) by user_content_dir().
/// The reference stays valid until reset_content_dir_for_tests().
const std::filesystem::path& CONTENT_DIR();
/// Forgets the computed location, so the next CONTENT_DIR() reads HOME again (tests).
void reset_content_dir_for_tests();

std::filesystem::path CONTENT_PACKS();    ///< "packs": quiz pack files
std::filesystem::path CONTENT_MUSIC();    ///< "music": background music, any depth
std::filesystem::path CONTENT_MOMENTS();  ///< "moments": one folder of sounds per moment
std::filesystem::path CONTENT_ANIM();     ///< "animations": one folder of pictures per moment

using NamePair = std::pair<std::string_view, std::string_view>;

/// Moment folder name → moment key, in the order moments are always listed.
inline constexpr std::array<NamePair, 9> MOMENT_FOLDERS{{
    {"game-start", "gamestart"},
    {"question-reveal", "reveal"},
    {"round-result", "roundresult"},
    {"race-start", "racestart"},
    {"race-commentary", "racecommentary"},
    {"hot-potato-start", "potatostart"},
    {"hot-potato-explodes", "potatoboom"},
    {"game-over", "gameover"},
    {"player-joins", "join"},
}};

/// The moment folders that also hold animations (all but "race-commentary").
inline constexpr std::array<NamePair, 8> ANIM_FOLDERS{{
    {"game-start", "gamestart"},
    {"question-reveal", "reveal"},
    {"round-result", "roundresult"},
    {"race-start", "racestart"},
    {"hot-potato-start", "potatostart"},
    {"hot-potato-explodes", "potatoboom"},
    {"game-over", "gameover"},
    {"player-joins", "join"},
}};

/// Moment folder name → the label people see for that slot.
inline constexpr std::array<NamePair, 9> SLOT_LABELS{{
    {"game-start", "When the quiz kicks off"},
    {"question-reveal", "When an answer is revealed"},
    {"round-result", "When a round finishes"},
    {"race-start", "When the horse race starts"},
    {"race-commentary", "Horse race commentary"},
    {"hot-potato-start", "When Hot Potato starts"},
    {"hot-potato-explodes", "When the potato goes off"},
    {"game-over", "At the end of the game"},
    {"player-joins", "When someone joins"},
}};

/// File name endings that count as audio (compared without regard to case).
inline constexpr std::array<std::string_view, 9> _AUDIO_EXT{
    ".mp3", ".m4a", ".aac", ".ogg", ".oga", ".wav", ".flac", ".opus", ".webm"};

/// True when `name` ends in one of _AUDIO_EXT, in any case.
bool is_audio_name(std::string_view name);

/// Creates the content folder, its four sub-folders and every moment folder of
/// both tables (with parents; existing folders are left alone). Writes no file.
/// Returns CONTENT_DIR(); a failure is thrown to the caller
/// (std::filesystem::filesystem_error).
std::filesystem::path ensure_folders();

/// The server's set-up of the content folder: the folders, the five READ ME
/// files (rewritten every time) and, on the run that creates the folder, a copy
/// of DEFAULTS_DIR() that keeps modification times and never replaces a file.
/// Never fails towards its caller: a failure ends it with a warning on the
/// server log ("Content folder setup skipped: ...").
void ensure_content_dir();

/// The exact text of each READ ME file, as (path relative to the content
/// folder, text) pairs, in the order they are written.
std::vector<std::pair<std::string, std::string>> readme_files();

/// The theme names that WEB()/static/themes.css defines, "midnight" first.
/// Reads the stylesheet every call; an unreadable one gives just "midnight".
std::vector<std::string> _installed_themes();
/// The installed themes, read once (at first use or by load_themes()).
const std::vector<std::string>& THEMES();
/// Reads the stylesheet again into THEMES() (start-up, tests).
const std::vector<std::string>& load_themes();
/// The theme a room is shown in: its "theme" setting when that names an
/// installed theme, else "midnight".
std::string room_theme(const Json& settings);

}  // namespace ploverly::content
