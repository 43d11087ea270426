#pragma once
// Reading fields of untrusted messages from the pages. Every message is one
// JSON object whose fields may have any type; these helpers turn a value into
// what a handler wants, or say that it cannot be turned.
#include <optional>
#include <string>
#include <unordered_map>

#include "server/runtime/json.h"

namespace ploverly::msg {

/// Deepest nesting of lists and objects a page's message may have. Real
/// messages nest a few levels; very deep values would exhaust the stack when
/// copied or written out again.
inline constexpr int MAX_MESSAGE_DEPTH = 64;

/// Parse one frame from a page: the message when the text is a JSON object
/// nested at most MAX_MESSAGE_DEPTH deep, otherwise none.
std::optional<Json> parse_message(const std::string& text);

/// The field `key` of `m`, or null when `m` is not an object or lacks it.
const Json& field(const Json& m, const char* key);

/// Looks up many fields of one big object (a room's answers by pid): the
/// object itself walks its members on every lookup. Holds pointers into
/// `m`, which must not change while the index is used.
class FieldIndex {
 public:
  explicit FieldIndex(const Json& m);
  /// As field(m, key).
  const Json& operator[](const std::string& key) const;

 private:
  std::unordered_map<std::string, const Json*> at_;
};

/// The members of a JSON object found by key through a hash index, where the
/// object itself walks its members one by one (a season's thousands of
/// players). A key not there is added at the end, as `object[key]` would.
/// Holds on to `object`, which must change only through the index meanwhile.
class MemberIndex {
 public:
  explicit MemberIndex(Json& object) : members_(members_of(object)) {
    at_.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) at_.emplace(members_.begin()[i].first, i);
  }
  Json& operator[](const std::string& key) {
    auto [it, added] = at_.emplace(key, members_.size());
    if (added) static_cast<Json::object_t::Container&>(members_).emplace_back(key, Json());
    return members_.begin()[it->second].second;
  }

 private:
  static Json::object_t& members_of(Json& object) {
    if (!object.is_object()) object = Json::object();
    return *object.get_ptr<Json::object_t*>();
  }
  Json::object_t& members_;
  std::unordered_map<std::string, std::size_t> at_;
};

/// A value as text: text as it is; numbers and booleans written out; null as
/// `if_null`; lists and objects as their JSON text.
std::string as_text(const Json& v, const std::string& if_null = "");

/// A value as a whole number: integers; finite fractions cut toward zero;
/// booleans as 0/1; text holding a whole number (surrounding spaces allowed).
/// Values beyond the range of long long saturate. Anything else: none.
std::optional<long long> as_int(const Json& v);

/// `as_int` narrowed to int (saturating).
std::optional<int> as_int32(const Json& v);

/// A value as a number: finite numbers, booleans, text holding a finite
/// number. Anything else: none.
std::optional<double> as_number(const Json& v);

/// A value's truth: false, 0, null and empty text, lists and objects are
/// false; everything else (including the text "false") is true.
bool truthy(const Json& v);

/// Trim ASCII and Unicode-unaware whitespace (space, tab, CR, LF, FF, VT).
std::string trim(const std::string& s);

/// Upper-case ASCII letters (room codes).
std::string upper(std::string s);
/// Lower-case ASCII letters.
std::string lower(std::string s);

/// Cut text to at most `n` characters (code points), never splitting a
/// UTF-8 sequence.
std::string cut(const std::string& s, std::size_t n);

/// A name as people will see it: control characters and invisible
/// formatting (zero-width spaces, direction overrides, BOM...) dropped,
/// trimmed, and cut to at most `n` displayed characters, so an emoji with its
/// skin tone or a flag is kept whole or not at all. Empty when nothing
/// visible is left.
std::string clean_name(const std::string& s, std::size_t n);

/// Length in characters (code points) of UTF-8 text.
std::size_t char_len(const std::string& s);

/// Outside text made safe for one log line: control characters replaced,
/// cut to `n` characters.
std::string log_text(const std::string& s, std::size_t n = 80);

/// One value for a log line: control characters replaced, and the whole in
/// double quotes (with `"` and `\` escaped) when it holds a space, `=` or a
/// quote, so that no value can pass for another field or another line.
std::string log_value(const std::string& s);

/// Python-style repr of a short text for log lines: 'text'.
std::string repr(const std::string& s);

}  // namespace ploverly::msg
