#pragma once
// Share files (".plpack"): a quiz pack, media filed by slot, or both, with a
// manifest saying what it is and who made it. A share file arrives from a
// stranger, so every check against it lives here, and every caller gets the
// same verdict and the same sentence to show: export, inspection without
// installing, installation with separate "add"/"replace" choices for the pack
// and the media, and what "replace" would delete.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly::content::packfile {

inline constexpr int FORMAT = 1;
inline constexpr std::string_view EXT = ".plpack";
inline constexpr std::uint64_t MAX_BUNDLE = 62914560;      ///< largest share file accepted
inline constexpr std::uint64_t MAX_UNPACKED = 262144000;   ///< largest total of declared unpacked sizes
inline constexpr std::uint64_t MAX_MEDIA_FILE = 12582912;  ///< largest single media file
inline constexpr std::size_t MAX_FILES = 600;              ///< most entries in the archive
/// Largest "manifest.json" read (a real one is a few hundred bytes).
inline constexpr std::uint64_t MAX_MANIFEST_JSON = 1048576;
/// Largest "pack.json" read. A pack carries its pictures (a reveal picture
/// may be a few hundred kilobytes), so this leaves room for dozens of them;
/// checked before the entry is read, as its own declared size and as what
/// it unpacks to.
inline constexpr std::uint64_t MAX_PACK_JSON = 16777216;

/// A refused share file or request. what() is one sentence for a person,
/// starting with a small letter and without a full stop.
class BadBundle : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The nine moment folder names in order, and the eight that hold animations.
const std::vector<std::string>& MOMENTS();
const std::vector<std::string>& ANIM_MOMENTS();
/// The 18 valid slots: "sounds/{moment}", "animations/{moment}", "music".
const std::vector<std::string>& SLOTS();

/// The folder a slot lands in. A bare moment name is read as "sounds/{moment}";
/// missing animations and music folders default to siblings of `moments`.
/// Throws BadBundle for a slot that is not a place the game keeps media.
std::filesystem::path slot_folder(std::string_view slot, const std::filesystem::path& moments,
                                  const std::optional<std::filesystem::path>& animations = std::nullopt,
                                  const std::optional<std::filesystem::path>& music = std::nullopt);
/// How a slot is named to a person ("the game-over sounds", "your background music").
std::string slot_label(std::string_view slot);

/// Whether a file starting with `head` (its first 16 bytes) is a picture or
/// sound the game can use.
bool usable_media(std::string_view head);
/// Whether a media file name is allowed: a letter, digit or underscore (any
/// script), then at most 80 letters, digits, underscores, spaces, hyphens,
/// full stops, parentheses or apostrophes.
bool safe_name(std::string_view name);

/// Problems that make a pack unusable, in the order checked; empty when usable.
std::vector<std::string> check_pack(const Json& pack);

/// Slot → file names (or paths), in order.
using MediaListing = std::vector<std::pair<std::string, std::vector<std::string>>>;
using MediaPaths = std::vector<std::pair<std::string, std::vector<std::filesystem::path>>>;

/// Writes a share file; ".plpack" is added to `out` when it does not end so.
/// Returns (the path written, the manifest). A failed export leaves no file.
std::pair<std::filesystem::path, Json> export_bundle(std::filesystem::path out, const std::optional<Json>& pack,
                                                     const MediaPaths& media, std::string_view author = "",
                                                     std::string_view note = "");

struct Inspection {
  Json manifest;
  std::optional<Json> pack;
  MediaListing media;  ///< slot as written in the archive → file names, archive order
};

/// Every check, writing nothing; throws BadBundle with the reason.
Inspection inspect_bundle(const std::filesystem::path& file);

/// Lines saying what "replace" would delete, counted now.
std::vector<std::string> what_replace_removes(const MediaListing& listing, const std::filesystem::path& moments,
                                              const std::optional<std::filesystem::path>& animations,
                                              const std::optional<std::filesystem::path>& music);

/// Installs after inspecting again: (manifest, lines saying what was done).
/// Modes are "add" or "replace".
std::pair<Json, std::vector<std::string>> install_bundle(
    const std::filesystem::path& file, const std::filesystem::path& packs, const std::filesystem::path& moments,
    std::string_view pack_mode = "add", std::string_view media_mode = "add",
    const std::optional<std::filesystem::path>& animations = std::nullopt,
    const std::optional<std::filesystem::path>& music = std::nullopt);

/// A refusal as a window shows it: first letter raised, full stop added.
std::string as_sentence(std::string_view reason);

}  // namespace ploverly::content::packfile
