#pragma once
// Media packs (".plmedia"): a zip of sound effects, music and animations laid
// out like the content folder's media sub-folders, read entry by entry and
// installed in one step. A pack comes from somebody else: nothing in it may
// land outside the content folder, and nothing already there is replaced.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/runtime/json.h"
#include "server/runtime/json_reader.h"

namespace ploverly::content::mediapack {

inline constexpr std::string_view EXT = ".plmedia";
inline constexpr std::string_view MANIFEST = "manifest.json";
inline constexpr std::array<std::string_view, 8> AUDIO_EXT{".aac", ".m4a", ".mp3", ".oga",
                                                           ".ogg", ".wav", ".flac", ".opus"};
inline constexpr std::array<std::string_view, 5> IMAGE_EXT{".gif", ".jpg", ".png", ".jpeg", ".webp"};
/// The most file data a media pack holds (declared unpacked sizes), bytes.
inline constexpr std::uint64_t MAX_TOTAL_BYTES = 419430400;
/// The most files a media pack may hold.
inline constexpr std::size_t MAX_FILES = 2000;
/// The largest manifest read; a real one is a few kilobytes.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 4u << 20;
/// What a manifest may hold: a few keys, and a list of names per folder.
inline constexpr JsonLimits MANIFEST_LIMITS{
    .max_bytes = MAX_MANIFEST_BYTES, .max_depth = 32, .max_members = 10000, .max_items = 10000};

/// The manifest, or none when `file` is not a readable zip, has no
/// "manifest.json", that entry is not a JSON object or its "type" is not
/// "ploverly-media". Extracts nothing.
std::optional<Json> read_manifest(const std::filesystem::path& file);

/// "{name} v{version} · by {author} · {count} file(s)" for a person, or
/// "Not a Ploverly media pack.". Only text values are shown, each on one line
/// and cut to a readable length; the count is held to 0…MAX_FILES.
std::string describe(const std::filesystem::path& file);

/// Called after each member is looked at: (members done, members in all).
using Progress = std::function<void(std::size_t done, std::size_t total)>;

/// Installs the pack into the content folder's media sub-folders:
/// (files installed, message for a person). A member that cannot be
/// installed (damaged, bigger than it claims, a name this computer cannot
/// list or hold) is left out and named in the message with the reason; the
/// others are installed. Stops early when `cancel` turns true, keeping what
/// was copied. Never throws.
std::pair<int, std::string> install(const std::filesystem::path& file, const Progress& progress = {},
                                    const std::atomic<bool>* cancel = nullptr);

/// The longest pack name, author or file name shown to a person, in characters.
inline constexpr std::size_t MAX_NAME_SHOWN = 60;

/// `text` as one line for a person: ill-formed UTF-8 and control characters
/// replaced, and cut after `limit` characters with "…".
std::string one_line(std::string_view text, std::size_t limit);

/// Whether an entry name may be extracted at all.
bool _safe_member(std::string_view name);
/// "audio", "image" or empty text, by the file name's ending (any case).
std::string _kind(std::string_view path);

}  // namespace ploverly::content::mediapack
