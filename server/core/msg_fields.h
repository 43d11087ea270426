#pragma once
// Reading fields of untrusted messages from the pages. Every message is one
// JSON object whose fields may have any type; these helpers turn a value into
// what a handler wants, or say that it cannot be turned.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/runtime/json.h"
#include "server/runtime/json_reader.h"

namespace ploverly::msg {

/// Deepest nesting of lists and objects a page's message may have. Real
/// messages nest a few levels; very deep values would exhaust the stack when
/// copied or written out again.
inline constexpr int MAX_MESSAGE_DEPTH = 64;
/// Most members of one object and items of one list in a page's message.
/// The biggest real ones are the host's settings (some sixty members) and
/// its list of music tracks.
inline constexpr std::size_t MAX_MESSAGE_MEMBERS = 1024;
inline constexpr std::size_t MAX_MESSAGE_ITEMS = 16384;
/// Longest message read from the host page (it relays music clips to the
/// phones); the server's own WebSocket limit is the same. A phone's is far
/// smaller: SecurityLimits::phone_message_max.
inline constexpr std::size_t HOST_MESSAGE_MAX = 16777216;

/// What a page is told when a message of its was too long, too deep or too
/// big in one of its parts to be read (the socket stays open).
inline constexpr const char* MESSAGE_REFUSED = "That message was too big for the game to read, so it was ignored.";

/// The limits a page's message is read with, `max_bytes` long at most.
JsonLimits message_limits(std::size_t max_bytes);

/// Read one frame from a page: the message, or why it is not one (a text
/// that is JSON but not an object is not_json).
JsonRead read_message(std::string_view text, std::size_t max_bytes);

/// A message read_message() refused for a limit, rather than for not being
/// a message at all.
bool over_a_limit(const JsonRead& r);

/// As read_message() with the host's length: the message, or none.
std::optional<Json> parse_message(const std::string& text);

/// The field `key` of `m`, or null when `m` is not an object or lacks it.
const Json& field(const Json& m, const char* key);

/// Looks up many fields of one object (a room's answers by pid). Holds
/// pointers into `m`, which must not change while the index is used.
class FieldIndex {
 public:
  explicit FieldIndex(const Json& m);
  /// As field(m, key).
  const Json& operator[](const std::string& key) const;

 private:
  std::unordered_map<std::string, const Json*> at_;
};

/// The members of a JSON object by key (a season's thousands of players);
/// a key not there is added at the end, as `object[key]` would. A big object
/// finds its members through its own index now; this stays as the one place
/// that turns a value that is not an object into an empty one first.
class MemberIndex {
 public:
  explicit MemberIndex(Json& object) : members_(members_of(object)) {}
  Json& operator[](const std::string& key) { return members_[key]; }

 private:
  static Json::object_t& members_of(Json& object) {
    if (!object.is_object()) object = Json::object();
    return *object.get_ptr<Json::object_t*>();
  }
  Json::object_t& members_;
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

/// The code point of the UTF-8 sequence at s[i], moving i past it (a byte
/// that starts no sequence is read as itself).
char32_t decode(std::string_view s, std::size_t& i);
/// `cp` appended to `out` as UTF-8.
void encode(std::string& out, char32_t cp);

}  // namespace ploverly::msg
