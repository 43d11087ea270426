#include "server/core/msg_fields.h"

#include "content/text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace ploverly::msg {

namespace {
const Json& null_json() {
  static const Json NONE;
  return NONE;
}

long long saturate(double d) {
  // 2^63 exactly: every double below it and at or above its negative fits.
  constexpr double TWO_63 = 9223372036854775808.0;
  if (d >= TWO_63) return std::numeric_limits<long long>::max();
  if (d < -TWO_63) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);  // cuts toward zero
}


// Lower case for the scripts names are usually written in (Latin, Greek,
// Cyrillic); other characters are left as they are.
}  // namespace

// Decode one UTF-8 sequence at s[i]; the text came through the JSON parser,
// so it is well formed, but stay safe on anything.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}


JsonLimits message_limits(std::size_t max_bytes) {
  return JsonLimits{.max_bytes = max_bytes,
                    .max_depth = MAX_MESSAGE_DEPTH,
                    .max_members = MAX_MESSAGE_MEMBERS,
                    .max_items = MAX_MESSAGE_ITEMS};
}

JsonRead read_message(std::string_view text, std::size_t max_bytes) {
  JsonRead r = read_json(text, message_limits(max_bytes));
  if (r.ok() && !r.value.is_object()) {
    r.value = Json();
    r.problem = JsonProblem::not_json;
  }
  return r;
}

bool over_a_limit(const JsonRead& r) { return !r.ok() && r.problem != JsonProblem::not_json; }

std::optional<Json> parse_message(const std::string& text) {
  JsonRead r = read_message(text, HOST_MESSAGE_MAX);
  if (!r.ok()) return std::nullopt;
  return std::move(r.value);
}

const Json& field(const Json& m, const char* key) {
  if (!m.is_object()) return null_json();
  auto it = m.find(key);
  return it == m.end() ? null_json() : *it;
}

FieldIndex::FieldIndex(const Json& m) {
  if (!m.is_object()) return;
  at_.reserve(m.size());
  for (auto it = m.begin(); it != m.end(); ++it) at_.emplace(it.key(), &*it);
}

const Json& FieldIndex::operator[](const std::string& key) const {
  auto it = at_.find(key);
  return it == at_.end() ? null_json() : *it->second;
}

std::string as_text(const Json& v, const std::string& if_null) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return if_null;
  return v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<long long> as_int(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Unsigned first: the library counts an unsigned number as an integer too,
  // and reading one of 2^63 or more as a signed one wraps it negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? std::numeric_limits<long long>::max()
               : static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return saturate(d);
  }
  if (v.is_string()) {
    const std::string s = trim(v.get<std::string>());
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    // The magnitude is gathered unsigned, up to exactly the largest a long
    // long of that sign holds (2^63 for a negative one).
    const unsigned long long most = neg ? 9223372036854775808ull : 9223372036854775807ull;
    unsigned long long out = 0;
    bool over = false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      const auto digit = static_cast<unsigned long long>(s[i] - '0');
      if (over || out > (most - digit) / 10)
        over = true;
      else
        out = out * 10 + digit;
    }
    if (over) return neg ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    if (!neg) return static_cast<long long>(out);
    return out == most ? std::numeric_limits<long long>::min() : -static_cast<long long>(out);
  }
  return std::nullopt;
}

std::optional<int> as_int32(const Json& v) {
  auto n = as_int(v);
  if (!n) return std::nullopt;
  if (*n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (*n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(*n);
}

std::optional<double> as_number(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (v.is_string()) {
    const std::string s = trim(v.get<std::string>());
    if (s.empty() || s.size() > 400) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    // strtod also reads hexadecimal; the pages only ever send decimal.
    if (s.find_first_of("xX") != std::string::npos) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

bool truthy(const Json& v) { return content::is_truthy(v); }

std::string trim(const std::string& s) { return content::trim(s); }

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string lower(std::string s) { return content::lower(s); }

std::string cut(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    decode(s, i);
    ++count;
  }
  return s.substr(0, i);
}

namespace {


// Characters that show nothing by themselves and only confuse a name: C0/C1
// controls, soft hyphen, zero-width spaces and marks, direction embeddings and
// isolates, word joiners, the BOM, Hangul fillers, interlinear annotation.
// The zero-width joiner is not here: emoji sequences need it.
bool invisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
         c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || c == 0x200B || c == 0x200C ||
         c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) || c == 0xE0001 ||
         (c >= 0xD800 && c <= 0xDFFF);
}

// Code points that extend the character before them on screen rather than
// standing alone: combining marks, variation selectors, skin tones, tag
// characters (subdivision flags) and the joiner itself.
bool extends(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         c == 0x200D;
}

bool regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

std::string clean_name(const std::string& s, std::size_t n) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = decode(s, i);
    if (invisible(c)) continue;
    cps.push_back(c == 0x3000 ? U' ' : c);
  }
  // A joiner joins only between two characters; anywhere else it is invisible.
  std::vector<char32_t> kept;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const bool joins = i > 0 && i + 1 < cps.size() && cps[i - 1] != U' ' && cps[i + 1] != U' ' && cps[i + 1] != 0x200D;
    if (cps[i] != 0x200D || joins) kept.push_back(cps[i]);
  }
  cps.swap(kept);
  // Group into what the screen shows as one character each.
  std::vector<std::pair<std::size_t, std::size_t>> clusters;  // [begin, end) into cps
  for (std::size_t i = 0; i < cps.size();) {
    const std::size_t begin = i++;
    if (regional_indicator(cps[begin]) && i < cps.size() && regional_indicator(cps[i])) ++i;
    while (i < cps.size() && extends(cps[i])) {
      // A joiner glues on the next character too.
      if (cps[i] == 0x200D && i + 1 < cps.size()) ++i;
      ++i;
    }
    // Marks with nothing to sit on (a name starting with them) are dropped.
    if (extends(cps[begin])) continue;
    clusters.emplace_back(begin, i);
  }
  // Cut at whole displayed characters, leading spaces not counted.
  std::string cut_out;
  std::size_t shown = 0;
  for (const auto& [b, e] : clusters) {
    std::string one;
    for (std::size_t k = b; k < e; ++k) encode(one, cps[k]);
    if (cut_out.empty() && trim(one).empty()) continue;  // leading spaces
    if (shown == n) break;
    cut_out += one;
    ++shown;
  }
  return trim(cut_out);
}

std::size_t char_len(const std::string& s) {
  std::size_t count = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string log_text(const std::string& s, std::size_t n) {
  std::string out = cut(s, n);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::string log_value(const std::string& s) {
  std::string clean = s;
  for (auto& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (clean.find_first_of(" =\"") == std::string::npos) return clean;
  std::string out = "\"";
  for (char c : clean) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string repr(const std::string& s) {
  std::string out = "'";
  for (char c : log_text(s, 60)) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace ploverly::msg
