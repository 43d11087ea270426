#pragma once
// Small text and value helpers shared by the pack loader, the listings and the
// theme reader: UTF-8 checks, trimming, case folding and the lenient value
// conversions that pack files need ("taken as text", "a whole number").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/runtime/json.h"

namespace ploverly::content {

/// True when `s` is well-formed UTF-8 (no overlongs, no surrogates). On failure
/// `bad_at` (when given) receives the byte offset of the first bad sequence.
bool is_utf8(std::string_view s, std::size_t* bad_at = nullptr);

/// `s` with every ill-formed UTF-8 sequence replaced by U+FFFD, so it can go
/// into a JSON message (file names on disk and parser excerpts may be raw bytes).
std::string valid_utf8(std::string_view s);

/// `s` without leading and trailing white space: Unicode's (space, tab, CR,
/// LF, FF, VT, U+0085, the no-break spaces, U+1680, U+2000-U+200A, the line
/// and paragraph separators, U+205F, U+3000).
std::string trim(std::string_view s);

/// True when `s` is empty or only white space (as trim() knows it).
bool is_blank(std::string_view s);

/// Lower-cased copy of `s`. Folds ASCII, Latin-1, Latin Extended-A, Greek and
/// Cyrillic capitals; every other character is kept as it is.
std::string lower(std::string_view s);

/// A value "taken as text": strings as they are, null as empty text, true and
/// false as "True" and "False", numbers in their usual decimal form, lists and
/// objects as their JSON text.
std::string as_text(const Json& v);

/// A value read as "a whole number": an integer; a finite fraction cut towards
/// zero; or text holding a whole number (surrounding white space, a sign and
/// "_" between digits allowed). Anything else, true and false included, is none.
/// A value beyond the range of long long saturates to its nearest end.
std::optional<long long> whole_number(const Json& v);

/// whole_number(), else the whole number text starts with ("18+" gives 18,
/// "12 and up" 12); none when neither reads.
std::optional<long long> leading_whole_number(const Json& v);

/// True for a finite number (not true/false) or text that reads as one.
bool is_numeric(const Json& v);

/// The "truthiness" of a value: null, false, 0, empty text, empty list and
/// empty object are false; everything else is true.
bool is_truthy(const Json& v);

/// The type name a pack author sees in a load note: "list", "str", "int",
/// "float", "bool", "NoneType" (and "dict" for an object).
std::string type_name(const Json& v);

/// True when the lower-cased `name` ends with `ending` (given in lower case).
bool ends_with_nocase(std::string_view name, std::string_view ending);

}  // namespace ploverly::content
