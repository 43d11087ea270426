#pragma once
// The one way JSON from outside gets in: page messages, quiz packs, media
// packs and share files, the content folder's files, answers from the
// internet. The text is read once, front to back, into a Json with every
// limit checked as it goes, so a hostile text costs time in its length and
// stops at the first limit it passes, before it has been built.
#include <cstddef>
#include <string>
#include <string_view>

#include "server/runtime/json.h"

namespace ploverly {

/// How much one JSON text may hold.
struct JsonLimits {
  /// Longest text, in bytes.
  std::size_t max_bytes = 16u << 20;
  /// Deepest nesting of lists and objects (the outermost is level 1).
  int max_depth = 64;
  /// Most members of one object (a key given twice counts twice).
  std::size_t max_members = 10000;
  /// Most items of one list.
  std::size_t max_items = 100000;
};

/// The content folder's own files, which the programs write and a person may
/// edit: saved setups, the season, the quips, the panel's preferences.
inline constexpr JsonLimits CONTENT_FILE_LIMITS{
    .max_bytes = 64u << 20, .max_depth = 64, .max_members = 1000000, .max_items = 1000000};

enum class JsonProblem {
  none,
  too_long,          ///< over max_bytes
  too_deep,          ///< over max_depth
  too_many_members,  ///< an object over max_members
  too_many_items,    ///< a list over max_items
  not_json,          ///< not JSON at all (or not UTF-8)
};

struct JsonRead {
  /// The value read; null unless `problem` is none.
  Json value;
  JsonProblem problem = JsonProblem::none;
  /// For not_json, the parser's own words (byte position and what it met),
  /// and the number of bytes it had read when it stopped.
  std::string parser_message;
  std::size_t parser_at = 0;
  bool ok() const { return problem == JsonProblem::none; }
};

/// Reads one JSON text within `limits`.
JsonRead read_json(std::string_view text, const JsonLimits& limits);

/// What went wrong, in a few words for a log line or a load note
/// ("lists or objects nested more than 64 levels deep").
std::string describe(JsonProblem problem, const JsonLimits& limits);

}  // namespace ploverly
