#include "content/mediapack.h"

#include <exception>
#include <system_error>
#include <vector>

#include "content/contentdirs.h"
#include "content/text_util.h"
#include "content/zip_archive.h"
#include "server/runtime/json_reader.h"

namespace ploverly::content::mediapack {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

std::string text_field(const Json& m, const char* key, std::string fallback) {
  auto it = m.find(key);
  if (it == m.end() || it->is_null()) return fallback;
  return as_text(*it);
}

// "boom.wav" taken → "boom (1).wav", "boom (2).wav", … whichever is free first.
fs::path free_name(const fs::path& target) {
  std::string stem = target.stem().string(), ext = target.extension().string();
  for (int n = 1;; ++n) {
    fs::path candidate = target.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

// True when `p` (made of checked parts) still resolves inside `root`: a
// folder in the content folder may be a link to somewhere else.
bool stays_inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path t = fs::weakly_canonical(p, ec);
  if (ec) return false;
  auto rel = t.lexically_relative(r);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

bool _safe_member(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  for (const auto& part : split_parts(name))
    if (part == "..") return false;
  return true;
}

std::string _kind(std::string_view path) {
  for (auto ext : AUDIO_EXT)
    if (ends_with_nocase(path, ext)) return "audio";
  for (auto ext : IMAGE_EXT)
    if (ends_with_nocase(path, ext)) return "image";
  return "";
}

std::optional<Json> read_manifest(const fs::path& file) {
  try {
    ZipReader zip(file);
    auto index = zip.find(MANIFEST);
    if (!index) return std::nullopt;
    if (zip.entry(*index).size > MAX_MANIFEST_BYTES) return std::nullopt;
    std::string text = zip.read_all(*index, MAX_MANIFEST_BYTES);
    JsonRead read = read_json(text, MANIFEST_LIMITS);
    if (!read.ok() || !read.value.is_object()) return std::nullopt;
    Json m = std::move(read.value);
    auto type = m.find("type");
    if (type == m.end() || !type->is_string() || *type != "ploverly-media") return std::nullopt;
    return m;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string describe(const fs::path& file) {
  auto m = read_manifest(file);
  if (!m) return "Not a Ploverly media pack.";
  std::string line = text_field(*m, "name", "") + " v" + text_field(*m, "version", "?");
  std::string author = text_field(*m, "author", "");
  if (!author.empty()) line += " · by " + author;
  long long count = 0;
  if (auto it = m->find("count"); it != m->end())
    if (auto n = whole_number(*it)) count = *n;
  line += " · " + std::to_string(count) + " file(s)";
  return line;
}

std::pair<int, std::string> install(const fs::path& file, const Progress& progress) {
  auto manifest = read_manifest(file);
  if (!manifest) return {0, "That doesn't look like a Ploverly media pack."};
  const std::string name = text_field(*manifest, "name", "");
  int installed = 0, clashes = 0;
  try {
    fs::path root = ensure_folders();
    ZipReader zip(file);
    std::vector<ZipEntry> members;
    std::vector<std::uint64_t> indexes;
    std::uint64_t declared = 0;
    for (std::uint64_t i = 0, n = zip.count(); i < n; ++i) {
      ZipEntry e = zip.entry(i);
      if (e.name == MANIFEST || e.is_dir) continue;
      members.push_back(e);
      indexes.push_back(i);
      if (members.size() > MAX_FILES) return {0, "That pack contains an unreasonable number of files."};
      declared += e.size;
    }
    if (declared > MAX_TOTAL_BYTES)
      return {0, "That pack holds more than 400 MB of files, far more than a media pack should. Nothing was installed."};
    // A pack that cannot fit is refused up front rather than left half-copied.
    std::error_code sec;
    auto space = fs::space(root, sec);
    if (!sec && declared > space.available)
      return {0, "There isn't enough free disk space for that pack (it needs " +
                     std::to_string(declared / 1048576 + 1) + " MB). Nothing was installed."};

    for (std::size_t k = 0; k < members.size(); ++k) {
      if (progress) progress(k, members.size());
      const ZipEntry& e = members[k];
      if (e.is_symlink || !_safe_member(e.name)) continue;
      auto parts = split_parts(e.name);
      if (parts[0] != "moments" && parts[0] != "animations" && parts[0] != "music") continue;
      if (_kind(e.name).empty()) continue;
      fs::path target = root;
      int depth = 0;
      for (const auto& p : parts)
        if (!p.empty() && p != ".") {
          target /= p;
          ++depth;
        }
      if (depth < 2) continue;
      // The media folder itself may be a link the person made (music on
      // another drive); nothing inside it may lead out of it.
      if (!stays_inside(root / parts[0], target)) continue;
      fs::create_directories(target.parent_path());
      std::error_code ec;
      if (fs::exists(fs::symlink_status(target, ec))) {
        target = free_name(target);
        ++clashes;
      }
      zip.extract_to(indexes[k], target, e.size);
      ++installed;
    }
    if (progress) progress(members.size(), members.size());
  } catch (const std::exception& ex) {
    return {installed, "Stopped after " + std::to_string(installed) + " file(s): " + ex.what()};
  }
  std::string msg = "Installed " + std::to_string(installed) + " file(s) from “" + name + "”.";
  if (clashes)
    msg += "\n\n" + std::to_string(clashes) +
           " had the same name as something you already had, so they were added alongside rather than replacing it.";
  msg += "\n\nUse “Reload packs” on the big screen, or restart, to pick them up.";
  return {installed, msg};
}

}  // namespace ploverly::content::mediapack
