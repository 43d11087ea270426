// Which file a "/media/..." address may answer: only files of the three media
// folders, never the server's own files beside them (key, logs, settings).
#include <algorithm>
#include <array>
#include <vector>
#include <system_error>

#include "content/contentdirs.h"
#include "content/listings.h"
#include "content/url_paths.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> MEDIA_FOLDERS{"moments", "animations", "music"};

}  // namespace

std::optional<fs::path> media_file(std::string_view rel) {
  // Every step is checked before the file system sees any of it.
  if (!is_safe_relative(rel)) return std::nullopt;
  std::vector<std::string_view> steps;
  for (std::size_t start = 0;;) {
    const std::size_t slash = rel.find('/', start);
    steps.push_back(rel.substr(start, slash == std::string_view::npos ? rel.size() - start : slash - start));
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
