/*
 * Maps a relative path taken from a URL to a real file under a root folder, and a file name to the
 * content type it is sent with. file_inside checks the path as text before touching the disk, then
 * again once links are resolved. content_type_for looks only at the name and never opens the file.
 */
#include "server/net/static_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

#include "content/url_paths.h"

namespace ploverly::net {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> CONTENT_TYPES{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},
    {".opus", "audio/ogg"},
    {".wav", "audio/wav"},
    {".flac", "audio/flac"},
    {".webm", "audio/webm"},
}};

}  // namespace

std::string content_type_for(const fs::path& file) {
  std::string ext = file.extension().string();
  // Taking unsigned char keeps tolower defined for bytes above 127. "A.JPG" gives ".JPG", then
  // ".jpg", which the table holds.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (auto& [e, type] : CONTENT_TYPES)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

std::optional<fs::path> file_inside(const fs::path& root, std::string_view rel) {
  if (!content::is_safe_relative(rel)) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Both sides of the is_within test are resolved paths, so a link under the root that leads
  // elsewhere is refused. A missing tail is no error here; the regular-file test below turns it
  // away, as it does folders.
  fs::path target = fs::weakly_canonical(base / fs::path(std::string(rel)), ec);
  if (ec || !content::is_within(target, base)) return std::nullopt;
  if (!fs::is_regular_file(target, ec) || ec) return std::nullopt;
  return target;
}

}  // namespace ploverly::net
