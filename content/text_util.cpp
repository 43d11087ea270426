/*
 * Checks, repairs, trims and lower-cases UTF-8 text, and reads loosely typed JSON values as text,
 * numbers or truth values. The functions that walk multi-byte text rest on utf8_seq_len, whose
 * result of 0 marks an ill-formed byte; each caller then has to decide how to step past it. The
 * number readers trim a string first and signal failure by an empty result, while values too large
 * for long long saturate instead of failing. No state is kept between calls.
 */
#include "content/text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ploverly::content {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 if it is not one.
std::size_t utf8_seq_len(std::string_view s, std::size_t i) {
  // Needs i < s.size(), as the first byte is read before any length test. The lead byte fixes both
  // the length and the range allowed for the second byte: ED A0 80 would spell a surrogate, and is
  // refused because A0 lies above the limit 9F.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below. A character cut off by the end of the text counts as
  // ill-formed.
  if (i + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Writes at most three bytes, so cp must be below U+10000. For example, U+00E9 becomes C3 A9.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Some ranges shift by a fixed distance; in others capital and small letters alternate, and parity
// tells them apart. Capitals are even from 0x100 but odd from 0x139, so 0x141 becomes 0x142. A
// two-byte character stays a two-byte character, so lower() keeps the length of the text.
char32_t fold_two_byte(char32_t cp) {
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;
  if (cp >= 0x100 && cp <= 0x137) return (cp % 2 == 0) ? cp + 1 : cp;
  if (cp >= 0x139 && cp <= 0x148) return (cp % 2 == 1) ? cp + 1 : cp;
  if (cp >= 0x14A && cp <= 0x177) return (cp % 2 == 0) ? cp + 1 : cp;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E) return (cp % 2 == 1) ? cp + 1 : cp;
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  return cp;
}

// Text that Python-style int() accepts: optional sign, digits with single "_"
// between them. Returns the digits without underscores, or empty.
std::string integer_digits(std::string_view t, bool& negative) {
  negative = false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  // An underscore is accepted only straight after a digit and must be followed by one: "1_000"
  // gives "1000", while "_1", "1__0", "1_" and a lone sign give nothing. The caller must test for
  // an empty result before using negative, which may be set even then.
  bool last_digit = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      last_digit = true;
    } else if (c == '_' && last_digit) {
      last_digit = false;
    } else {
      return {};
    }
  }
  if (!last_digit) return {};
  return digits;
}

}  // namespace

// bad_at is written only on failure; after success the caller's variable keeps its old value.
bool is_utf8(std::string_view s, std::size_t* bad_at) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Pictures make pack files mostly ASCII: skip eight plain bytes at a time.
    if (i + 8 <= n) {
      // memcpy allows a read from an unaligned position. The mask picks the top bit of each byte,
      // so zero means eight ASCII bytes, whatever the byte order, and i stays on a character
      // boundary.
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, 8);
      if ((chunk & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t len = utf8_seq_len(s, i);
    if (len == 0) {
      if (bad_at) *bad_at = i;
      return false;
    }
    i += len;
  }
  return true;
}

std::string valid_utf8(std::string_view s) {
  if (is_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_seq_len(s, i);
    // Only one byte is skipped per mark, so a broken character can leave several: E2 82 followed
    // by "A" becomes two U+FFFD marks and then "A".
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

// Bytes of the white-space character starting at s[i] (Unicode White_Space:
// the ASCII ones, U+0085, the no-break and typographic spaces, the line and
// paragraph separators, the ideographic space), or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  // Ill-formed bytes and four-byte characters fall through to the final 0 and so count as text.
  // The reads past s[i] are in range because utf8_seq_len has already confirmed the length.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return is_space(static_cast<char>(b0)) ? 1 : 0;
  const std::size_t len = utf8_seq_len(s, i);
  if (len == 2) {
    const char32_t cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    return (cp == 0x85 || cp == 0xA0) ? 2 : 0;
  }
  if (len == 3) {
    const char32_t cp = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                        (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                       cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
  }
  return 0;
}

// Bytes of the white-space character ending just before s[e], or 0.
std::size_t space_before(std::string_view s, std::size_t e) {
  // Needs e to be at least 1. Looking back three bytes is enough, as no white-space character
  // recognised by space_at is longer.
  std::size_t start = e - 1;
  // Back over continuation bytes to the start of the last character (at most 3).
  while (start > 0 && e - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const std::size_t len = space_at(s, start);
  // The character found must end exactly at e. In 20 80, the walk back reaches the space, but its
  // length of 1 does not cover the stray 80, so nothing is trimmed.
  return start + len == e ? len : 0;
}

}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    const std::size_t n = space_at(s, b);
    if (n == 0) break;
    b += n;
  }
  while (e > b) {
    const std::size_t n = space_before(s, e);
    // Keeps e from dropping below b, since the unsigned e - b would then wrap round.
    if (n == 0 || e - n < b) break;
    e -= n;
  }
  return std::string(s.substr(b, e - b));
}

// Empty text counts as blank, because the loop finds nothing to object to.
bool is_blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = space_at(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out += (b0 >= 'A' && b0 <= 'Z') ? static_cast<char>(b0 + 32) : static_cast<char>(b0);
      ++i;
      continue;
    }
    const std::size_t len = utf8_seq_len(s, i);
    if (len == 2) {
      const char32_t cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      put_utf8(out, fold_two_byte(cp));
      i += 2;
    } else {
      // An ill-formed byte is copied alone; stepping by its length of 0 would loop for ever.
      // Characters of three or four bytes are copied unchanged.
      const std::size_t take = len == 0 ? 1 : len;
      out.append(s.substr(i, take));
      i += take;
    }
  }
  return out;
}

// A string comes back without quotes, whereas floats, arrays and objects come back as JSON text.
std::string as_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return v.get_ref<const std::string&>();
    case Json::value_t::null: return "";
    case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer: return std::to_string(v.get<long long>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<unsigned long long>());
    default: return v.dump();
  }
}

std::optional<long long> whole_number(const Json& v) {
  if (v.is_number_integer()) {
    // Values beyond the range saturate: a huge age must still be a high age,
    // and a huge index is out of range all the same.
    if (v.is_number_unsigned() &&
        v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::numeric_limits<long long>::max();
    return v.get<long long>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Casting a double outside the range of long long is undefined. The limit lies a little below
    // 2^63, about 9.223e18, so whatever reaches the cast fits. Fractions are cut towards zero:
    // -2.7 gives -2.
    if (d >= 9.2e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    bool negative = false;
    const std::string digits = integer_digits(trim(v.get_ref<const std::string&>()), negative);
    if (digits.empty()) return std::nullopt;
    // strtoll reports overflow through errno but does not clear it, so an old ERANGE would be
    // mistaken for a new one. The digits carry no sign, which makes n non-negative and -n free of
    // overflow.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return negative ? -n : n;
  }
  return std::nullopt;
}

std::optional<long long> leading_whole_number(const Json& v) {
  // The strict reading goes first, so "1_000" gives 1000 and not 1. The second reading takes no
  // sign: "-5 years" gives nothing.
  if (auto n = whole_number(v)) return n;
  if (!v.is_string()) return std::nullopt;
  // "18+", "15 and over": the number people write first.
  const std::string t = trim(v.get_ref<const std::string&>());
  std::size_t end = 0;
  while (end < t.size() && end < 18 && t[end] >= '0' && t[end] <= '9') ++end;
  if (end == 0) return std::nullopt;
  // Any 18 digits fit in long long. A further digit means the number was cut short, so the result
  // saturates instead of returning only its beginning.
  if (end < t.size() && t[end] >= '0' && t[end] <= '9') return std::numeric_limits<long long>::max();
  return std::strtoll(t.substr(0, end).c_str(), nullptr, 10);
}

bool is_numeric(const Json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (!v.is_string()) return false;
  std::string t = trim(v.get_ref<const std::string&>());
  if (t.empty()) return false;
  // Plain decimal notation only (strtod would also take hex and "inf"/"nan").
  std::string clean;
  char prev = 0;
  for (char c : t) {
    // Only filters characters. Whether they form a number is left to strtod and the test that it
    // used the whole text.
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' ||
                    c == '-' || c == '_';
    if (!ok) return false;
    if (c == '_') {
      if (!(prev >= '0' && prev <= '9')) return false;
    } else {
      clean += c;
    }
    prev = c;
  }
  if (prev == '_') return false;
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(clean.c_str(), &end);
  // "1-2" fails because strtod stops after the 1, and "1e999" because it overflows.
  return end == clean.c_str() + clean.size() && std::isfinite(d) && errno != ERANGE;
}

bool is_truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<long long>() != 0;
    case Json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
    case Json::value_t::number_float: return v.get<double>() != 0.0;
    // Only emptiness counts for a string, so "0", "false" and a single space are all true.
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !v.empty();
    default: return true;
  }
}

// These are Python's names for the same kinds of value; signed and unsigned integers share one.
std::string type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::array: return "list";
    case Json::value_t::string: return "str";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::null: return "NoneType";
    case Json::value_t::object: return "dict";
    default: return "bytes";
  }
}

// Only letters from name are lowered, and only ASCII ones, so ending must be given in lower case:
// a capital in it would never match.
bool ends_with_nocase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace ploverly::content
