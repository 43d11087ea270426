// Which file a "/media/..." address may answer: only files of the three media
// folders, never the server's own files beside them (key, logs, settings).
#include <algorithm>
#include <array>
#include <vector>
#include <system_error>

#include "content/contentdirs.h"
#include "content/listings.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> MEDIA_FOLDERS{"moments", "animations", "music"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when `inner` is `outer` or lies below it, comparing whole path steps
// (so "/x/music2" is not inside "/x/music").
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<fs::path> media_file(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return std::nullopt;
  if (rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos) return std::nullopt;

  // Check every step by itself before the file system sees any of it.
  std::vector<std::string_view> steps;
  for (std::size_t start = 0;;) {
    const std::size_t slash = rel.find('/', start);
    const std::string_view step = rel.substr(start, slash == std::string_view::npos ? rel.size() - start : slash - start);
    if (step.empty() || step == "." || step == "..") return std::nullopt;
    steps.push_back(step);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (steps.size() < 2) return std::nullopt;
  if (std::find(MEDIA_FOLDERS.begin(), MEDIA_FOLDERS.end(), steps.front()) == MEDIA_FOLDERS.end())
    return std::nullopt;

  std::error_code ec;
  const fs::path base = fs::canonical(CONTENT_DIR() / std::string(steps.front()), ec);
  if (ec) return std::nullopt;
  fs::path wanted = CONTENT_DIR();
  for (auto step : steps) wanted /= std::string(step);
  // Links are followed first, then the result must still be inside its media folder.
  const fs::path real = fs::canonical(wanted, ec);
  if (ec || !is_within(real, base) || real == base) return std::nullopt;
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

}  // namespace ploverly::content
