/*
 * Writes share files, which are zips holding a manifest, an optional quiz pack and media sorted
 * into slots, and reads and installs them again. inspect is the gate for reading: inspect_bundle
 * returns its findings, and install_bundle runs it to the end before writing anything. Slot names
 * pass through slot_folder, which accepts only known places, so text from an archive never picks a
 * folder by itself. Inspection judges the sizes that entries declare, while installation limits
 * what they really unpack to. Refusals meant for a person are thrown as BadBundle, and export
 * applies the same media checks as inspection so that its files can be read back.
 */
#include "content/packfile.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <set>
#include <system_error>

#include "content/contentdirs.h"
#include "content/pack_loader.h"
#include "content/text_util.h"
#include "content/zip_archive.h"
#include "server/runtime/json_reader.h"

namespace ploverly::content::packfile {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view MANIFEST_ENTRY = "manifest.json";
constexpr std::string_view PACK_ENTRY = "pack.json";

// Rounds down to whole units of 1048576 bytes: 13000000 bytes shows as 12.
std::string mb(std::uint64_t bytes) { return std::to_string(bytes / 1048576); }

// A name inside a sentence: in single quotes, or double when it holds one.
std::string in_quotes(std::string_view s) {
  if (s.find('\'') != std::string_view::npos) return "\"" + std::string(s) + "\"";
  return "'" + std::string(s) + "'";
}

// Next code point of well-formed UTF-8 at `i`, or -1 for a bad sequence.
long next_code_point(std::string_view s, std::size_t& i) {
  // The lead byte gives the length and the first bits, and each following byte adds six more. For
  // "é" (C3 A9) the length is 2 and the value (0x03 << 6) | 0x29 = 0xE9. `i` must be inside the
  // text on entry and does not move on failure, so a caller that looped on after -1 would never
  // finish.
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size() || !is_utf8(s.substr(i, len))) return -1;
  long cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Letters and digits of any script, by the C library's Unicode tables.
bool is_word_char(long cp) {
  if (cp == '_') return true;
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) != 0;
  // Created once and kept for the life of the process, so the answer for non-ASCII text does not
  // depend on the program's own locale. If the system lacks this locale, only ASCII letters,
  // digits and the underscore count.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) return false;
  return iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

// The first `limit` characters (code points) of well-formed text.
std::string first_chars(std::string_view s, std::size_t limit) {
  // Bad sequences are replaced first, so the loop counts well-formed characters and `i` always
  // stops on a character boundary.
  std::string v = valid_utf8(s);
  std::size_t i = 0, n = 0;
  while (i < v.size() && n < limit) {
    if (next_code_point(v, i) < 0) break;
    ++n;
  }
  return v.substr(0, i);
}

// A missing key reads the same as an explicit null. The result is a copy, so changing it leaves
// the source object as it was.
Json get(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? Json() : *it;
}

// Empty parts are kept, which the part counts in inspect rely on: "media//a.png" gives "media", ""
// and "a.png".
std::vector<std::string> split_slash(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find('/', start);
    parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

bool is_moment(std::string_view m, bool animations) {
  const auto& list = animations ? ANIM_MOMENTS() : MOMENTS();
  for (const auto& x : list)
    if (x == m) return true;
  return false;
}

// What a share file's manifest may hold: a few keys and a count per slot.
constexpr JsonLimits MANIFEST_LIMITS{
    .max_bytes = MAX_MANIFEST_JSON, .max_depth = 32, .max_members = 1000, .max_items = 10000};

// Parses untrusted JSON text; none when it is not UTF-8 JSON within `limits`.
std::optional<Json> parse_untrusted(const std::string& text, const JsonLimits& limits) {
  // Tested before the parser runs; this is also what turns the "\xff" from read_entry_text into a
  // "damaged" result.
  if (!is_utf8(text)) return std::nullopt;
  JsonRead read = read_json(text, limits);
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

// The whole text of an entry already checked to declare at most `cap`
// bytes; one that unpacks to more than it declared reads as damaged.
std::string read_entry_text(const ZipReader& zip, std::uint64_t index, std::uint64_t cap) {
  try {
    return zip.read_all(index, static_cast<std::size_t>(std::min(zip.entry(index).size, cap)));
  } catch (const ZipError&) {
    return std::string("\xff");  // unreadable reads as damaged
  }
}

// indexes[s][k] is the archive entry behind the k-th name of media[s]. Installing by index
// extracts the very entry whose first bytes were checked, even if two entries share a name.
struct Checked {
  Inspection result;
  // Archive index of each listed file, parallel to result.media.
  std::vector<std::vector<std::uint64_t>> indexes;
};

// Goes from cheap checks to costly ones: file size, entry count, declared total, paths, manifest,
// pack, then media. Nothing is written to disk, and one bad entry refuses the whole file.
Checked inspect(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw BadBundle("that file does not exist");
  std::uint64_t size = fs::file_size(file, ec);
  if (ec) throw BadBundle("that file does not exist");
  if (size > MAX_BUNDLE) throw BadBundle("this file is " + mb(size) + " MB — bigger than the 60 MB a share file may be");

  std::optional<ZipReader> opened;
  try {
    opened.emplace(file);
  } catch (const ZipError&) {
    throw BadBundle("this is not a Ploverly share file");
  }
  const ZipReader& zip = *opened;
  const std::uint64_t count = zip.count();
  // Comes before the entry list is reserved and filled, since the count is whatever the archive
  // says it is.
  if (count > MAX_FILES) throw BadBundle("this file holds " + std::to_string(count) + " items — far more than a pack should");

  std::vector<ZipEntry> entries;
  entries.reserve(count);
  std::uint64_t declared = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    entries.push_back(zip.entry(i));
    declared += entries.back().size;
  }
  if (declared > MAX_UNPACKED)
    throw BadBundle("this file expands to far more than it claims to hold, which is the mark of a corrupt or malicious file");

  // Covers every entry, including those that are not installed. Backslashes count as separators,
  // so "media\..\x" splits into "media", ".." and "x" and is refused, while a name like "a..b"
  // passes because only a whole part equal to ".." matters.
  for (const auto& e : entries) {
    std::string n = e.name;
    for (char& c : n)
      if (c == '\\') c = '/';
    bool bad = n.empty() || n.front() == '/' || n.find(':') != std::string::npos || e.is_symlink;
    for (const auto& part : split_slash(n))
      if (part == "..") bad = true;
    if (bad) throw BadBundle("this file contains an unsafe path: " + in_quotes(valid_utf8(e.name)));
  }

  Checked out;
  auto manifest_at = zip.find(MANIFEST_ENTRY);
  if (!manifest_at) throw BadBundle("this is not a Ploverly share file — there is no manifest inside it");
  if (entries[*manifest_at].size > MAX_MANIFEST_JSON)
    throw BadBundle("the share file's manifest is far bigger than a manifest should be");
  auto manifest = parse_untrusted(read_entry_text(zip, *manifest_at, MAX_MANIFEST_JSON), MANIFEST_LIMITS);
  if (!manifest || !manifest->is_object()) throw BadBundle("the share file's manifest is damaged");
  Json format = get(*manifest, "format");
  // A manifest without a format is treated as format 0 and accepted; only a number above FORMAT is
  // turned away.
  long long fmt = 0;
  if (!format.is_null()) {
    auto n = whole_number(format);
    if (!n) throw std::runtime_error("the share file's manifest gives a format that is not a number");
    fmt = *n;
  }
  if (fmt > FORMAT) throw BadBundle("this share file was made by a newer version of Ploverly");
  out.result.manifest = std::move(*manifest);

  if (auto pack_at = zip.find(PACK_ENTRY)) {
    if (entries[*pack_at].size > MAX_PACK_JSON)
      throw BadBundle("the quiz pack inside this file is bigger than the " + mb(MAX_PACK_JSON) +
                      " MB a shared pack may be");
    // Depth and count limits are the same as for a pack loaded from the content folder; only the
    // byte limit is replaced by the one for shared packs.
    JsonLimits limits = PACK_LIMITS;
    limits.max_bytes = MAX_PACK_JSON;
    auto pack = parse_untrusted(read_entry_text(zip, *pack_at, MAX_PACK_JSON), limits);
    if (!pack) throw BadBundle("the quiz pack inside this file is damaged");
    auto problems = check_pack(*pack);
    if (!problems.empty()) throw BadBundle("this quiz pack cannot be used: " + problems.front());
    out.result.pack = std::move(*pack);
  }

  for (std::uint64_t i = 0; i < count; ++i) {
    const auto& e = entries[i];
    // Entries outside "media/" are passed over without complaint; anything inside it must fit the
    // layout below or the file is refused.
    if (e.name.rfind("media/", 0) != 0 || e.is_dir) continue;
    auto parts = split_slash(e.name);
    if (parts.size() != 3 && parts.size() != 4)
      throw BadBundle("unexpected file inside the bundle: " + valid_utf8(e.name));
    // Three parts are "media", slot and file name: "media/music/a.mp3" gives slot "music". With
    // four parts the two middle ones form the slot, as in "sounds/" followed by a moment.
    std::string slot = parts.size() == 3 ? parts[1] : parts[1] + "/" + parts[2];
    // Called only because it throws for an unknown slot; the folder it returns is ignored, so the
    // path passed in does not matter.
    slot_folder(slot, "moments");
    const std::string& name = parts.back();
    if (!safe_name(name)) throw BadBundle(in_quotes(valid_utf8(name)) + " is not a usable file name");
    if (e.size > MAX_MEDIA_FILE) throw BadBundle(name + " is larger than a single sound or image may be");
    std::string head;
    try {
      // Sixteen bytes are enough, as usable_media looks at no more than the first twelve. An entry
      // that can't be read leaves the head empty, which matches no signature and is refused.
      head = zip.read_prefix(i, 16);
    } catch (const ZipError&) {
      head.clear();
    }
    if (!usable_media(head)) throw BadBundle(name + " is not a sound or image the game can use");
    auto it = std::find_if(out.result.media.begin(), out.result.media.end(), [&](auto& s) { return s.first == slot; });
    if (it == out.result.media.end()) {
      out.result.media.emplace_back(slot, std::vector<std::string>{});
      out.indexes.emplace_back();
      // The iterator has to be taken again because adding to the vector may have moved its
      // elements.
      it = out.result.media.end() - 1;
    }
    it->second.push_back(name);
    // Must be pushed in step with the name above, so that both lists keep the same order.
    out.indexes[static_cast<std::size_t>(it - out.result.media.begin())].push_back(i);
  }
  return out;
}

// Writes a whole file through a temporary beside it, replaced in one step.
void write_whole(const fs::path& target, const std::string& text) {
  // The ending is added to the full name, so "geo.json" is written as "geo.json.part" in the same
  // folder. That keeps the rename within one file system, and a reader sees the old file or the
  // new one, never half of either.
  fs::path tmp = target;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the state is tested, because a full disk may only show when the last buffered
    // bytes are flushed.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw std::runtime_error("could not write " + target.string() + " (is the disk full?)");
    }
  }
  fs::rename(tmp, target);
}

// A file that is too big, unreadable or not a JSON object gives none, so install_bundle treats it
// as holding no pack id.
std::optional<Json> read_pack_file(const fs::path& f) {
  std::string text, error;
  std::error_code ec;
  if (fs::file_size(f, ec) > MAX_PACK_FILE_BYTES || ec) return std::nullopt;
  if (!read_whole_file(f, text, error)) return std::nullopt;
  auto v = parse_untrusted(text, PACK_LIMITS);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

// A link whose target is gone still counts as existing, so a name held by such a link is not taken
// for free.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

const std::vector<std::string>& MOMENTS() {
  // Built on the first call and shared after that; the order is that of MOMENT_FOLDERS.
  static const std::vector<std::string> v = [] {
    std::vector<std::string> m;
    for (auto& [folder, key] : MOMENT_FOLDERS) m.emplace_back(folder);
    return m;
  }();
  return v;
}

const std::vector<std::string>& ANIM_MOMENTS() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> m;
    for (auto& [folder, key] : ANIM_FOLDERS) m.emplace_back(folder);
    return m;
  }();
  return v;
}

// The full slot names that slot_folder accepts: each sound moment, each animation moment, then
// "music".
const std::vector<std::string>& SLOTS() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> s;
    for (auto& m : MOMENTS()) s.push_back("sounds/" + m);
    for (auto& m : ANIM_MOMENTS()) s.push_back("animations/" + m);
    s.emplace_back("music");
    return s;
  }();
  return v;
}

fs::path slot_folder(std::string_view slot, const fs::path& moments, const std::optional<fs::path>& animations,
                     const std::optional<fs::path>& music) {
  // Without explicit folders, animations and music sit beside the moments folder: for
  // "content/sounds" they are "content/animations" and "content/music".
  fs::path anim = animations ? *animations : moments.parent_path() / "animations";
  fs::path mus = music ? *music : moments.parent_path() / "music";
  if (slot == "music") return mus;
  // The moment must equal a known one exactly before it is joined to a path, so "sounds/../x"
  // matches nothing and ends in the throw below.
  if (slot.rfind("sounds/", 0) == 0 && is_moment(slot.substr(7), false)) return moments / std::string(slot.substr(7));
  if (slot.rfind("animations/", 0) == 0 && is_moment(slot.substr(11), true))
    return anim / std::string(slot.substr(11));
  // A bare moment name without a prefix is also accepted and means its sounds.
  if (is_moment(slot, false)) return moments / std::string(slot);
  throw BadBundle(valid_utf8(slot) + " is not a place the game keeps sounds or pictures");
}

// Only words the slot and does not check it; an unknown name is described as sounds.
std::string slot_label(std::string_view slot) {
  if (slot == "music") return "your background music";
  if (slot.rfind("animations/", 0) == 0) return "the " + std::string(slot.substr(11)) + " pictures";
  if (slot.rfind("sounds/", 0) == 0) return "the " + std::string(slot.substr(7)) + " sounds";
  return "the " + std::string(slot) + " sounds";
}

// Judges by the first bytes and ignores the file name. A head shorter than a signature simply does
// not match it.
bool usable_media(std::string_view h) {
  auto starts = [&](std::string_view p) { return h.substr(0, p.size()) == p; };
  if (starts("\x89PNG\r\n\x1a\n")) return true;
  if (starts("\xFF\xD8\xFF")) return true;
  if (starts("GIF87a") || starts("GIF89a")) return true;
  // RIFF is a container for many formats, so the four letters at offset 8 must also name WebP or
  // WAVE; this is why twelve bytes are needed.
  if (starts("RIFF")) return h.size() >= 12 && (h.substr(8, 4) == "WEBP" || h.substr(8, 4) == "WAVE");
  if (starts("ID3")) return true;
  if (starts("\xFF\xFB") || starts("\xFF\xF3") || starts("\xFF\xF2")) return true;
  if (starts("OggS") || starts("fLaC")) return true;
  return false;
}

// The first character must be a letter, digit or underscore, which rules out ".", ".." and hidden
// names. Slashes, backslashes and control characters are not accepted anywhere. Length is counted
// in characters, not bytes: 81 pass and the 82nd fails.
bool safe_name(std::string_view name) {
  std::size_t i = 0, n = 0;
  while (i < name.size()) {
    long cp = next_code_point(name, i);
    if (cp < 0) return false;
    bool ok = is_word_char(cp) ||
              (n > 0 && (cp == ' ' || cp == '-' || cp == '.' || cp == '(' || cp == ')' || cp == '\''));
    if (!ok || ++n > 81) return false;
  }
  return n > 0;
}

// An empty list means the pack can be used. Questions are checked only up to the first bad one, so
// a broken pack does not produce thousands of lines.
std::vector<std::string> check_pack(const Json& pack) {
  if (!pack.is_object()) return {"it is not a pack at all"};
  std::vector<std::string> problems;
  {
    std::string id = trim(as_text(get(pack, "id")));
    std::size_t i = 0, n = 0;
    bool ok = true;
    while (i < id.size() && ok) {
      long cp = next_code_point(id, i);
      // install_bundle builds a file name from this id, so letting in more characters here also
      // lets them into paths.
      ok = cp >= 0 && (is_word_char(cp) || cp == '-');
      ++n;
    }
    if (!ok || n < 2 || n > 40) problems.emplace_back("its id is missing or has characters that are not allowed");
  }
  if (trim(as_text(get(pack, "name"))).empty()) problems.emplace_back("it has no name");

  Json questions = get(pack, "questions");
  // A pack may have no questions at all, since its other sections can stand alone.
  if (!is_truthy(questions)) questions = Json::array();
  if (!questions.is_array()) return {"its questions are not a list"};

  std::set<std::string> category_ids;
  // A question's category is compared only if the pack lists at least one category object. Both
  // sides are compared as text, so a category 3 matches an id "3".
  bool defines_categories = false;
  if (Json cats = get(pack, "categories"); cats.is_array())
    for (const auto& c : cats)
      if (c.is_object()) {
        defines_categories = true;
        category_ids.insert(as_text(get(c, "id")));
      }

  std::set<std::string> seen_ids;
  for (std::size_t k = 0; k < questions.size(); ++k) {
    const Json& q = questions[k];
    std::string n = std::to_string(k + 1);
    if (!q.is_object()) {
      problems.push_back("question " + n + " is not a question");
      break;
    }
    Json options = get(q, "options");
    if (!options.is_array() || options.size() < 2 || options.size() > 6) {
      problems.push_back("question " + n + " does not have between two and six options");
      break;
    }
    Json answer = get(q, "answer");
    if (!answer.is_number_integer() || answer.get<long long>() < 0 ||
        answer.get<long long>() >= static_cast<long long>(options.size())) {
      problems.push_back("question " + n + " does not say which option is correct");
      break;
    }
    Json category = get(q, "category");
    if (is_truthy(category) && defines_categories && !category_ids.count(as_text(category))) {
      problems.push_back("question " + n + " is filed under a category the pack does not define");
      break;
    }
    // Questions without an id are left out of the duplicate check; ids are compared as text, so 7
    // and "7" clash.
    std::string qid = is_truthy(get(q, "id")) ? as_text(get(q, "id")) : "";
    if (!qid.empty() && !seen_ids.insert(qid).second) {
      problems.push_back("two questions share the id " + in_quotes(qid));
      break;
    }
  }

  for (const char* key :
       {"reveals", "binary", "oddone", "wipeout", "guesswho", "numbers", "lies", "prompts", "draw_prompts", "categories"}) {
    // A section may be absent, but one that is present must be a list; even null is reported.
    auto it = pack.find(key);
    if (it != pack.end() && !it->is_array()) problems.push_back(std::string("its ") + key + " section is not a list");
  }

  if (Json reveals = get(pack, "reveals"); reveals.is_array())
    for (const auto& r : reveals)
      if (r.is_object()) {
        Json image = get(r, "image");
        // Matches the start of the type, so "data:image/svg+xml" is caught too. One report is
        // enough, hence the break.
        if (image.is_string() && image.get<std::string>().rfind("data:image/svg", 0) == 0) {
          problems.emplace_back("it contains an SVG picture, which the game will not display");
          break;
        }
      }
  return problems;
}

// Returns the path actually written, which may have gained an ending, together with the manifest.
// Without an exception, the manifest's media counts equal the files added for each slot.
std::pair<fs::path, Json> export_bundle(fs::path out, const std::optional<Json>& pack, const MediaPaths& media,
                                        std::string_view author, std::string_view note) {
  bool any_media = false;
  for (const auto& [slot, paths] : media)
    if (!paths.empty()) any_media = true;
  if (!pack && !any_media) throw BadBundle("there is nothing to share — add a quiz pack or some media first");
  // The ending is added, not swapped: "quiz.zip" keeps its ".zip" and gets EXT after it.
  if (!ends_with_nocase(out.filename().string(), EXT)) out += std::string(EXT);

  // Everything is checked before the archive is written, so a refusal leaves no file.
  struct Item {
    std::string entry;
    fs::path file;
  };
  std::vector<Item> items;
  Json counts = Json::object();
  for (const auto& [slot, paths] : media) {
    // Refuses an unknown slot now, as inspect would refuse the finished file because of it.
    slot_folder(slot, "moments");
    std::set<std::string> names;
    for (const auto& p : paths) {
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) continue;
      std::string name = p.filename().string();
      std::uint64_t size = fs::file_size(p, ec);
      if (size > MAX_MEDIA_FILE) throw BadBundle(name + " is " + mb(size) + " MB — the limit for one file is 12 MB");
      std::string head(16, '\0');
      {
        std::ifstream in(p, std::ios::binary);
        in.read(head.data(), 16);
        // A file shorter than 16 bytes is cut to what was read, so the zero padding is not
        // mistaken for content.
        head.resize(static_cast<std::size_t>(in.gcount()));
      }
      if (!usable_media(head)) throw BadBundle(name + " is not a sound or image the game can use");
      // The reader would refuse the whole file for one such name.
      if (!safe_name(name)) throw BadBundle(in_quotes(valid_utf8(name)) + " is not a usable file name");
      // Two source files with the same name in one slot would give the same entry name; the first
      // one listed is kept.
      if (!names.insert(name).second) continue;
      items.push_back({"media/" + slot + "/" + name, p});
      counts[slot] = counts.value(slot, 0) + 1;
    }
  }

  std::string pack_name = pack && pack->is_object() ? trim(as_text(get(*pack, "name"))) : "";
  Json manifest = Json::object();
  manifest["format"] = FORMAT;
  // Decided by the files that passed the checks, not by the paths asked for, so a pack whose media
  // paths were all skipped is marked "pack".
  manifest["kind"] = pack && !items.empty() ? "both" : pack ? "pack" : "media";
  manifest["name"] = pack_name.empty() ? "Shared media" : pack_name;
  manifest["pack_id"] = pack && pack->is_object() ? as_text(get(*pack, "id")) : "";
  manifest["version"] = pack && pack->is_object() ? as_text(get(*pack, "version")) : "";
  manifest["author"] = first_chars(author, 80);
  manifest["note"] = first_chars(note, 400);
  manifest["media"] = counts;
  char date[16];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  manifest["created"] = date;
  manifest["made_with"] = "Ploverly Packwright";

  ZipWriter zip(out);
  if (pack) zip.add_bytes(PACK_ENTRY, pack->dump(1));
  for (const auto& item : items) zip.add_file(item.entry, item.file);
  zip.add_bytes(MANIFEST_ENTRY, manifest.dump(1));
  zip.close();
  return {out, manifest};
}

Inspection inspect_bundle(const fs::path& file) { return inspect(file).result; }

// A preview that changes nothing. It counts regular files only, the same ones that "replace"
// deletes in install_bundle, so the two tests must stay alike.
std::vector<std::string> what_replace_removes(const MediaListing& listing, const fs::path& moments,
                                              const std::optional<fs::path>& animations,
                                              const std::optional<fs::path>& music) {
  std::vector<std::string> lines;
  for (const auto& [slot, names] : listing) {
    fs::path folder;
    try {
      folder = slot_folder(slot, moments, animations, music);
    } catch (const BadBundle&) {
      continue;
    }
    std::size_t n = 0;
    std::error_code ec;
    // A folder that does not exist yet sets `ec` and ends the loop at once, so no line is produced
    // for it.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->symlink_status(ec).type() == fs::file_type::regular) ++n;
    if (n) lines.push_back(std::to_string(n) + " file(s) now in " + slot_label(slot));
  }
  return lines;
}

std::pair<Json, std::vector<std::string>> install_bundle(const fs::path& file, const fs::path& packs,
                                                         const fs::path& moments, std::string_view pack_mode,
                                                         std::string_view media_mode,
                                                         const std::optional<fs::path>& animations,
                                                         const std::optional<fs::path>& music) {
  // Both choices are checked even if the file has only a pack or only media, and before the file
  // is opened.
  for (auto mode : {pack_mode, media_mode})
    if (mode != "add" && mode != "replace") throw BadBundle("unknown install choice");
  Checked checked = inspect(file);
  std::vector<std::string> lines;

  if (checked.result.pack) {
    Json pack = *checked.result.pack;
    fs::create_directories(packs);
    // Ids come from the contents of the files, because a pack's file name need not match its id.
    std::vector<std::pair<std::string, fs::path>> held;  // id → the file holding it
    std::error_code ec;
    for (fs::directory_iterator it(packs, ec), end; !ec && it != end; it.increment(ec)) {
      if (!ends_with_nocase(it->path().filename().string(), ".json")) continue;
      if (auto p = read_pack_file(it->path())) held.emplace_back(trim(as_text(get(*p, "id"))), it->path());
    }
    // Sorted by id and then path, so if several files hold the same id, the same one is picked
    // each time, whatever order the folder lists them in.
    std::sort(held.begin(), held.end());
    auto holder = [&](const std::string& id) -> std::optional<fs::path> {
      for (auto& [h, f] : held)
        if (h == id) return f;
      return std::nullopt;
    };
    std::string id = trim(as_text(get(pack, "id")));
    pack["id"] = id;
    std::optional<fs::path> target;
    if (holder(id)) {
      if (pack_mode == "add") {
        // With "geo" and "geo-2" already installed, n stops at 3: the id becomes "geo-3" and a
        // pack named "Geography" becomes "Geography (3)".
        int n = 2;
        while (holder(id + "-" + std::to_string(n))) ++n;
        std::string name = trim(as_text(get(pack, "name")));
        if (name.empty()) name = id;
        std::string new_id = id + "-" + std::to_string(n);
        std::string new_name = name + " (" + std::to_string(n) + ")";
        pack["id"] = new_id;
        pack["name"] = new_name;
        lines.push_back("installed as a second copy, " + in_quotes(new_name) + ", so your own " + in_quotes(id) +
                        " is untouched");
        id = new_id;
      } else {
        // Writes back to the file that holds the id now, even if it has another name, so no second
        // file with that id appears.
        target = holder(id);
        lines.push_back("replaced your existing " + in_quotes(id) + " pack");
      }
    }
    if (!target) {
      // "{id}.json" may hold another pack, or something unreadable: never write over it.
      target = packs / (id + ".json");
      // If "geo.json" is taken, "geo (2).json" is tried next, then "geo (3).json". Only the file
      // name changes here; the id inside stays.
      for (int n = 2; exists_no_follow(*target); ++n) target = packs / (id + " (" + std::to_string(n) + ").json");
    }
    write_whole(*target, pack.dump(1));
    Json questions = get(pack, "questions");
    lines.push_back(std::to_string(questions.is_array() ? questions.size() : 0) + " questions installed");
  }

  std::optional<ZipReader> zip;
  // Opened again only when there is media to extract; the entry indexes found by inspect are used
  // on this reader.
  if (!checked.result.media.empty()) zip.emplace(file);
  // What the entries declared was checked against the limits; what they
  // really unpack to is held to that here, entry by entry and in all.
  std::uint64_t unpacked = 0;
  for (std::size_t s = 0; s < checked.result.media.size(); ++s) {
    const auto& [slot, names] = checked.result.media[s];
    fs::path folder = slot_folder(slot, moments, animations, music);
    fs::create_directories(folder);
    if (media_mode == "replace") {
      // The paths are collected first and removed afterwards, because deleting while the folder is
      // being listed makes it uncertain what the listing still returns. Links and sub-folders are
      // left alone.
      std::vector<fs::path> doomed;
      for (const auto& e : fs::directory_iterator(folder))
        if (e.symlink_status().type() == fs::file_type::regular) doomed.push_back(e.path());
      for (const auto& f : doomed) fs::remove(f);
      if (!doomed.empty())
        lines.push_back("cleared " + std::to_string(doomed.size()) + " file(s) from " + slot_label(slot));
    }
    std::size_t added = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      fs::path dest = folder / names[k];
      std::error_code ec;
      // The status is taken without following links, so a link at this name is seen as a link and
      // not as the file it points to.
      auto st = fs::symlink_status(dest, ec);
      // Never write through a link or onto a folder; in "add" never over a file.
      bool taken = fs::exists(st) && (media_mode == "add" || st.type() != fs::file_type::regular);
      if (taken) {
        // The number goes before the extension to keep the file's type: "ding.wav" becomes "ding
        // (2).wav", then "ding (3).wav".
        std::string stem = dest.stem().string(), ext = dest.extension().string();
        for (int n = 2;; ++n) {
          dest = folder / (stem + " (" + std::to_string(n) + ")" + ext);
          if (!exists_no_follow(dest)) break;
        }
      }
      const std::uint64_t index = checked.indexes[s][k];
      // The smallest of three limits applies: the size the entry declares, the limit for one file,
      // and what is left of the total. An entry declaring 8 MB with 5 MB left may unpack to 5 MB
      // at most.
      const std::uint64_t limit = std::min({zip->entry(index).size, MAX_MEDIA_FILE, MAX_UNPACKED - unpacked});
      try {
        zip->extract_to(index, dest, limit);
      } catch (const ZipTooBig&) {
        throw BadBundle(
            "this file expands to far more than it claims to hold, which is the mark of a corrupt or malicious file");
      }
      // Adds the size found on disk, not the declared one, so the remaining total reflects what
      // was really written.
      unpacked += fs::file_size(dest);
      ++added;
    }
    lines.push_back(std::to_string(added) + " file(s) added to " + slot_label(slot));
  }
  return {checked.result.manifest, lines};
}

std::string as_sentence(std::string_view reason) {
  std::string s(reason);
  // Only a plain a to z is raised, and a full stop is added only if none is there: "it has no
  // name" becomes "It has no name." Empty text gives just ".".
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  if (s.empty() || s.back() != '.') s += '.';
  return s;
}

}  // namespace ploverly::content::packfile
