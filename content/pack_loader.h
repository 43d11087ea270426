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
#include "server/runtime/json_reader.h"

namespace ploverly::content {

/// Larger pack files are refused unread (pictures make packs big, but not this big).
inline constexpr std::uintmax_t MAX_PACK_FILE_BYTES = 256ull * 1024 * 1024;
/// Deeper nesting is refused as the pack is read: no real pack nests more than
/// a few levels, and deep values would exhaust the stack when copied or written.
inline constexpr int MAX_PACK_DEPTH = 128;
/// What one pack file (or one share file's pack) may hold, checked as it is
/// read. Its objects have a few dozen members at most; its lists (questions
/// and bonus items) may be long.
inline constexpr JsonLimits PACK_LIMITS{.max_bytes = MAX_PACK_FILE_BYTES,
                                        .max_depth = MAX_PACK_DEPTH,
                                        .max_members = 10000,
                                        .max_items = 1000000};
/// A load note quotes at most this much of a parser's message, and of the
/// text it last read, in characters (the note goes to every lobby and the log).
inline constexpr std::size_t MAX_NOTE_CHARS = 300;
inline constexpr std::size_t MAX_NOTE_EXCERPT = 60;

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
