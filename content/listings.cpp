// The three media listings.
#include "content/listings.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "content/contentdirs.h"
#include "content/text_util.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> PICTURE_EXT{".gif", ".png", ".jpg", ".jpeg", ".webp", ".avif"};

bool is_picture_name(std::string_view name) {
  return std::any_of(PICTURE_EXT.begin(), PICTURE_EXT.end(),
                     [&](std::string_view ext) { return ends_with_nocase(name, ext); });
}

// The file name without its last extension ("a.b.mp3" → "a.b"; ".mp3" stays).
std::string stem_of(const std::string& name) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// The path as it goes into a listed address: the characters that would end
// or change the path ("%", "#", "?") are escaped; spaces and the rest stay
// as they are, which every browser fetches as meant.
std::string url_path(std::string_view rel) {
  std::string out;
  out.reserve(rel.size());
  for (char c : rel) {
    if (c == '%')
      out += "%25";
    else if (c == '#')
      out += "%23";
    else if (c == '?')
      out += "%3F";
    else
      out += c;
  }
  return out;
}

// Orders case-insensitively; exact order breaks ties so listings are stable.
bool nocase_less(const std::string& a, const std::string& b) {
  const std::string la = lower(a), lb = lower(b);
  return la != lb ? la < lb : a < b;
}

template <std::size_t N>
Json moment_listing(const std::array<NamePair, N>& folders, const fs::path& base, std::string_view top,
                    bool (*wanted)(std::string_view)) {
  Json out = Json::array();
  for (const auto& [folder_v, key_v] : folders) {
    const std::string folder(folder_v), key(key_v);
    std::error_code ec;
    if (!fs::is_directory(base / folder, ec)) continue;
    std::vector<std::string> names;
    fs::directory_iterator it(base / folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      // A name that is not UTF-8 cannot be written into the listing's JSON.
      if (!is_utf8(name) || !wanted(name)) continue;
      // Only what the media route will actually serve (a link leading out is not).
      const std::string rel = std::string(top) + "/" + folder + "/" + name;
      if (!media_file(rel)) continue;
      names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), nocase_less);
    for (const auto& name : names) {
      out.push_back(Json{{"moment", key},
                         {"folder", folder},
                         {"name", stem_of(name)},
                         {"id", "srv:" + folder + ":" + name},
                         {"url", "/media/" + url_path(std::string(top) + "/" + folder + "/" + name)}});
    }
  }
  return out;
}

}  // namespace

Json soundboard_listing() {
  return moment_listing(MOMENT_FOLDERS, CONTENT_MOMENTS(), "moments", [](std::string_view n) { return is_audio_name(n); });
}

Json animations_listing() {
  return moment_listing(ANIM_FOLDERS, CONTENT_ANIM(), "animations", [](std::string_view n) { return is_picture_name(n); });
}

Json music_listing() {
  const fs::path base = CONTENT_MUSIC();
  std::vector<std::string> rels;  // relative to the content folder, "/" between steps
  std::error_code ec;
  fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_audio_name(name)) continue;
    // Lexically: a link keeps its own name and place (the media check below follows it).
    std::string rel = "music/" + it->path().lexically_relative(base).generic_string();
    if (!is_utf8(rel) || !media_file(rel)) continue;
    rels.push_back(std::move(rel));
  }
  std::sort(rels.begin(), rels.end(), nocase_less);
  Json out = Json::array();
  for (const auto& rel : rels)
    out.push_back(Json{{"name", stem_of(rel.substr(rel.rfind('/') + 1))}, {"url", "/media/" + url_path(rel)}});
  return out;
}

}  // namespace ploverly::content
