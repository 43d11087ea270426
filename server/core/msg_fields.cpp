#include "server/core/msg_fields.h"

#include "content/text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ploverly::msg {

namespace {
const Json& null_json() {
  static const Json NONE;
  return NONE;
}

long long saturate(double d) {
  constexpr double HI = 9.2e18;  // safely inside long long
  if (d >= HI) return std::numeric_limits<long long>::max();
  if (d <= -HI) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);  // cuts toward zero
}

// Decode one UTF-8 sequence at s[i]; the text came through the JSON parser,
// so it is well formed, but stay safe on anything.
char32_t decode(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Lower case for the scripts names are usually written in (Latin, Greek,
// Cyrillic); other characters are left as they are.
}  // namespace

std::optional<Json> parse_message(const std::string& text) {
  // Measure the nesting first, outside strings, so a hostile frame never
  // reaches the parser's or the writer's recursion.
  int depth = 0;
  bool in_str = false, esc = false;
  for (char c : text) {
    if (in_str) {
      if (esc) esc = false;
      else if (c == '\\') esc = true;
      else if (c == '"') in_str = false;
      continue;
    }
    if (c == '"') in_str = true;
    else if (c == '[' || c == '{') {
      if (++depth > MAX_MESSAGE_DEPTH) return std::nullopt;
    } else if (c == ']' || c == '}') --depth;
  }
  Json m = Json::parse(text, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return std::nullopt;
  return m;
}

const Json& field(const Json& m, const char* key) {
  if (!m.is_object()) return null_json();
  auto it = m.find(key);
  return it == m.end() ? null_json() : *it;
}

std::string as_text(const Json& v, const std::string& if_null) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return if_null;
  return v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<long long> as_int(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? std::numeric_limits<long long>::max()
               : static_cast<long long>(u);
  }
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
    long long out = 0;
    bool over = false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      if (out > (std::numeric_limits<long long>::max() - 9) / 10) over = true;
      if (!over) out = out * 10 + (s[i] - '0');
    }
    if (over) return neg ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return neg ? -out : out;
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
