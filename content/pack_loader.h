#pragma once
// One quiz pack file, from its text to a checked pack object: the part of the
// loader that never touches the disk (the fuzz target drives it directly).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly::content {

/// Larger pack files are refused unread (pictures make packs big, but not this big).
inline constexpr std::uintmax_t MAX_PACK_FILE_BYTES = 256ull * 1024 * 1024;
/// Deeper nesting is refused before parsing: no real pack nests more than a few
/// levels, and deep values would exhaust the stack when copied or written.
inline constexpr int MAX_PACK_DEPTH = 128;

/// True when brackets nest deeper than `limit` outside strings (checked before
/// parsing untrusted JSON, whose parser recurses).
bool nests_deeper_than(std::string_view text, int limit);

/// What one file gave: the pack (none when the file was skipped) and its load
/// notes, in the order they arose. The note about a replaced pack id is added
/// by the caller that knows the table.
struct PackFileResult {
  std::optional<Json> pack;
  std::vector<std::string> notes;
};

/// Checks and parses the text of the pack file called `file_name` (with its
/// extension): UTF-8, JSON, an object at the top; then sets the id, name,
/// version and categories and keeps only the usable (repaired) questions.
/// Never throws on bad content; every problem becomes a note.
PackFileResult load_pack_text(std::string_view file_name, std::string_view text);

/// Reads a whole file into `out`. On failure returns false with a short
/// description of the cause in `error`.
bool read_whole_file(const std::filesystem::path& file, std::string& out, std::string& error);

/// A question with repeated answer choices merged (the key being the choice as
/// text, trimmed and lower-cased) and its answer re-pointed: (the question,
/// whether it changed), or (none, true) when fewer than two distinct choices
/// remain. Questions with option pictures are returned unchanged.
std::pair<std::optional<Json>, bool> _dedup_options(Json question);

}  // namespace ploverly::content
