/*
 * Reads a media pack, a zip file with a manifest, and copies its sounds and pictures into the
 * content folder. read_manifest is the gate: describe builds its summary line from the manifest,
 * and install goes no further without one. install passes over the members twice: the first pass
 * counts them and adds up their declared sizes, and can refuse the pack with nothing copied; the
 * second checks each name, finds a free target and extracts. A member that fails is left out and
 * the run goes on, while a full disk or a cancel ends it and keeps the files already copied.
 */
#include "content/mediapack.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <set>
#include <system_error>
#include <vector>

#include "content/contentdirs.h"
#include "content/text_util.h"
#include "content/zip_archive.h"
#include "server/runtime/json_reader.h"

namespace ploverly::content::mediapack {
namespace fs = std::filesystem;

namespace {

// Splits at both slash kinds and keeps empty parts: "music//a.mp3" gives "music", "", "a.mp3".
// Even an empty name gives one (empty) part, so install can read parts[0] without a size check.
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

// A manifest value as one line for a person: text (or a plain number) only,
// never a list or an object; control characters become spaces and anything
// past `limit` characters is cut off with "…".
std::string shown_value(const Json& m, const char* key, std::size_t limit, std::string fallback) {
  auto it = m.find(key);
  if (it == m.end() || !(it->is_string() || (it->is_number() && !it->is_boolean()))) return fallback;
  return one_line(as_text(*it), limit);
}

// "boom.wav" taken → "boom (1).wav", "boom (2).wav", … whichever is free first.
fs::path free_name(const fs::path& target) {
  std::string stem = target.stem().string(), ext = target.extension().string();
  for (int n = 1;; ++n) {
    fs::path candidate = target.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // taken. When the status can't be read the candidate counts as free, which ends the loop and
    // leaves the error to the write that follows.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

// True when `p` (made of checked parts) still resolves inside `root`: a
// folder in the content folder may be a link to somewhere else.
bool stays_inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  // weakly_canonical follows links in the part of the path that exists and appends the rest, so
  // this works for a file not yet written. A path outside the root comes out relative as "../…",
  // which the first-step test below catches; a path that can't be resolved counts as outside.
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path t = fs::weakly_canonical(p, ec);
  if (ec) return false;
  auto rel = t.lexically_relative(r);
  return !rel.empty() && *rel.begin() != "..";
}

struct LeftOut {
  std::string name, why;
};

constexpr std::size_t MAX_LEFT_OUT_SHOWN = 8;

// Why a member could not be written, in words for a person; empty text when
// the whole install must stop (the disk is full).
std::string write_failure(const std::error_code& ec) {
  switch (ec.value()) {
    // A used-up disk quota is treated like a full disk: the next member would most likely fail
    // too, so the caller stops instead of listing every file.
    case ENOSPC:
    case EDQUOT:
      return "";
    case ENAMETOOLONG:
      return "its name is too long for this computer";
    case EEXIST:
    case ENOTDIR:
    case EISDIR:
      return "something else in your content folder is already where it would go";
    case EACCES:
    case EPERM:
    case EROFS:
      return "that part of your content folder can't be written to";
    default:
      return "it couldn't be saved in your content folder";
  }
}

}  // namespace

std::string one_line(std::string_view text, std::size_t limit) {
  std::string v = valid_utf8(text), out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the limit is in
    // characters and the cut never falls inside one. With limit 3, "abc" stays whole and "abcd"
    // becomes "abc…".
    if ((c & 0xC0) != 0x80 && ++chars > limit) {
      out += "…";
      break;
    }
    out += c < 0x20 || c == 0x7f ? ' ' : v[i];
  }
  return out;
}

// Refuses absolute names, any colon (as in "C:") and any ".." step. Whole parts are compared, so
// "a..b.mp3" passes. Empty and "." parts pass too; install drops them when it builds the target.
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
    // The declared size is tested before anything is unpacked, and the same limit goes to
    // read_all.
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
  std::string line = shown_value(*m, "name", MAX_NAME_SHOWN, "") + " v" + shown_value(*m, "version", 20, "?");
  std::string author = shown_value(*m, "author", MAX_NAME_SHOWN, "");
  if (!author.empty()) line += " · by " + author;
  // This is the number the manifest claims, not a count of the members. It is clamped for display,
  // so -3 shows as 0, and a missing or non-whole value shows as 0 as well.
  long long count = 0;
  if (auto it = m->find("count"); it != m->end())
    if (auto n = whole_number(*it)) count = std::clamp<long long>(*n, 0, static_cast<long long>(MAX_FILES));
  line += " · " + std::to_string(count) + " file(s)";
  return line;
}

// The number returned is how many files were written, also when the run stops early; the text is
// the message for the person. Nothing already written is removed again.
std::pair<int, std::string> install(const fs::path& file, const Progress& progress, const std::atomic<bool>* cancel) {
  auto manifest = read_manifest(file);
  if (!manifest) return {0, "That doesn't look like a Ploverly media pack."};
  const std::string name = shown_value(*manifest, "name", MAX_NAME_SHOWN, "");
  int installed = 0, clashes = 0, twins = 0;
  std::vector<LeftOut> left_out;
  bool cancelled = false;
  try {
    fs::path root = ensure_folders();
    ZipReader zip(file);
    std::vector<ZipEntry> members;
    std::vector<std::uint64_t> indexes;
    std::uint64_t declared = 0;
    // Every member but the manifest and folders counts here, even those the second pass will skip,
    // so both limits apply to the pack as a whole.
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
    // If the free space can't be read, the install goes ahead and a full disk is dealt with when a
    // write fails. The message adds 1 to the whole megabytes so that it doesn't understate the
    // need: 1,500,000 bytes shows as 2 MB.
    auto space = fs::space(root, sec);
    if (!sec && declared > space.available)
      return {0, "There isn't enough free disk space for that pack (it needs " +
                     std::to_string(declared / 1048576 + 1) + " MB). Nothing was installed."};

    // Where this install has put a file already: a second member of the same
    // name is the pack's own twin, not a clash with the person's files.
    std::set<fs::path> taken_here;
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (cancel && cancel->load()) {
        cancelled = true;
        break;
      }
      if (progress) progress(k, members.size());
      const ZipEntry& e = members[k];
      // Links and unsafe names are passed over without a word, as are files outside the three
      // media folders and files of other kinds; left_out holds only files that the person might
      // expect to find.
      if (e.is_symlink || !_safe_member(e.name)) continue;
      auto parts = split_parts(e.name);
      if (parts[0] != "moments" && parts[0] != "animations" && parts[0] != "music") continue;
      if (_kind(e.name).empty()) continue;
      // Installed under such a name, a file could never be listed or played.
      if (!is_utf8(e.name)) {
        left_out.push_back({one_line(e.name, MAX_NAME_SHOWN), "its name has characters the game can't show"});
        continue;
      }
      fs::path target = root;
      int depth = 0;
      bool too_long = false;
      for (const auto& p : parts)
        if (!p.empty() && p != ".") {
          target /= p;
          ++depth;
          // Measured in bytes, so accented letters count for more than one. It is noted before
          // stays_inside runs, because a refusal there is silent and this one should be reported.
          too_long = too_long || p.size() > NAME_MAX;
        }
      if (depth < 2) continue;
      if (too_long) {
        left_out.push_back({one_line(e.name, MAX_NAME_SHOWN), write_failure(std::make_error_code(std::errc::filename_too_long))});
        continue;
      }
      // The media folder itself may be a link the person made (music on
      // another drive); nothing inside it may lead out of it.
      if (!stays_inside(root / parts[0], target)) continue;
      try {
        fs::create_directories(target.parent_path());
        std::error_code ec;
        // Asked before the wanted name is recorded and before free_name changes the target. If the
        // person has a.mp3 and the pack holds it twice, the first becomes "a (1).mp3" and counts
        // as a clash, the second "a (2).mp3" and counts as a twin.
        const bool twin = taken_here.count(target) > 0;
        taken_here.insert(target);
        if (fs::exists(fs::symlink_status(target, ec))) {
          target = free_name(target);
          ++(twin ? twins : clashes);
        }
        // The declared size is the ceiling for unpacking, which makes the total and disk space
        // checks above hold for what is really written.
        zip.extract_to(indexes[k], target, e.size, cancel);
        ++installed;
      } catch (const ZipCancelled&) {
        cancelled = true;
        break;
      } catch (const ZipTooBig&) {
        left_out.push_back({one_line(e.name, MAX_NAME_SHOWN),
                            "it unpacks to more than the pack says it holds, which is a sign of a damaged or harmful file"});
      } catch (const ZipError&) {
        left_out.push_back({one_line(e.name, MAX_NAME_SHOWN), "it is damaged inside the pack"});
      } catch (const fs::filesystem_error& fe) {
        std::string why = write_failure(fe.code());
        if (why.empty())
          return {installed, "Stopped after " + std::to_string(installed) + " file(s): the disk is full."};
        left_out.push_back({one_line(e.name, MAX_NAME_SHOWN), why});
      }
    }
    // Calls inside the loop report the members done before the current one, so this last call is
    // what brings the progress to its full count.
    if (progress && !cancelled) progress(members.size(), members.size());
  } catch (const std::exception& ex) {
    return {installed, "Stopped after " + std::to_string(installed) + " file(s): " + ex.what()};
  }
  const std::string reload = "\n\nUse “Reload packs” on the big screen, or restart, to pick them up.";
  if (cancelled) {
    std::string msg = "You cancelled the import. " + std::to_string(installed) + " file(s) from “" + name +
                      "” had already been copied; they stay in your content folder.";
    return {installed, installed ? msg + reload : msg};
  }
  std::string msg = "Installed " + std::to_string(installed) + " file(s) from “" + name + "”.";
  if (clashes)
    msg += "\n\n" + std::to_string(clashes) +
           " had the same name as something you already had, so they were added alongside rather than replacing it.";
  if (twins)
    msg += "\n\n" + std::to_string(twins) +
           " had the same name as another file in this pack, so they were added alongside it with a number.";
  if (!left_out.empty()) {
    msg += "\n\nLeft out " + std::to_string(left_out.size()) + " file(s):";
    // Only the first 8 are named: with 10 left out, 8 lines are followed by "…and 2 more."
    for (std::size_t i = 0; i < left_out.size() && i < MAX_LEFT_OUT_SHOWN; ++i)
      msg += "\n• " + left_out[i].name + " — " + left_out[i].why;
    if (left_out.size() > MAX_LEFT_OUT_SHOWN)
      msg += "\n…and " + std::to_string(left_out.size() - MAX_LEFT_OUT_SHOWN) + " more.";
  }
  msg += reload;
  return {installed, msg};
}

}  // namespace ploverly::content::mediapack
