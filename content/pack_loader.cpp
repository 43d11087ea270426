/*
 * Turns the text of one quiz pack file into a pack object whose fields have known shapes, with a
 * note for what was skipped or repaired. load_pack_text drives it: the text must pass the UTF-8,
 * JSON and top-level checks, then the helpers rewrite the parsed object in place, each replacing a
 * bad part or dropping it. Pictures are filtered before questions are judged, because a question
 * without words is kept only while it still has a picture. Reading from disk is separate:
 * read_whole_file only fetches the bytes, so the parsing can run on any text.
 */
#include "content/pack_loader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "content/text_util.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

// At most `n` characters of UTF-8 text, "…" marking a cut.
std::string cut_chars(std::string_view s, std::size_t n) {
  // Characters are counted by skipping UTF-8 continuation bytes (10xxxxxx), so a cut falls between
  // characters. With n = 3, "abcd" reaches 'd' when chars is 3 and gives "abc…", while "abc" comes
  // back whole.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) return std::string(s.substr(0, i)) + "\u2026";
  }
  return std::string(s);
}

// The parser's description without its "[json.exception.parse_error.101] "
// tag, and with the excerpt it quotes kept short: a pack cut off inside a long
// string (a picture) would otherwise quote the whole rest of the file.
std::string parser_message(const char* what) {
  std::string_view s(what);
  if (!s.empty() && s.front() == '[') {
    if (auto close = s.find("] "); close != std::string_view::npos) s.remove_prefix(close + 2);
  }
  constexpr std::string_view LAST_READ = "last read: '";
  if (auto at = s.find(LAST_READ); at != std::string_view::npos) {
    const std::string_view head = s.substr(0, at + LAST_READ.size());
    std::string_view excerpt = s.substr(head.size());
    // The closing quote is taken off here and put back after the cut, so a shortened excerpt still
    // ends inside its quotes.
    if (!excerpt.empty() && excerpt.back() == '\'') excerpt.remove_suffix(1);
    return valid_utf8(cut_chars(head, MAX_NOTE_CHARS) + cut_chars(valid_utf8(excerpt), MAX_NOTE_EXCERPT) + "'");
  }
  return cut_chars(valid_utf8(s), MAX_NOTE_CHARS);
}

// The string test must come first, as get_ref throws on any other type. It also avoids copying
// what may be megabytes of picture text.
bool embedded_picture(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>().starts_with("data:image/");
}

// A pack's pictures live inside it as data URIs; any other text (an outside
// address above all) would have every screen fetch it. Such a logo or
// question picture is left out, such a choice's picture becomes none; empty
// values mean "no picture" and stay. Returns how many were left out.
std::size_t drop_outside_pictures(Json& pack) {
  // Counts any truthy value that is not an embedded picture, so a number or an object is treated
  // like an outside address.
  auto outside = [](const Json& v) { return is_truthy(v) && !embedded_picture(v); };
  std::size_t dropped = 0;
  if (auto logo = pack.find("logo"); logo != pack.end()) {
    if (outside(*logo)) ++dropped;
    // A logo must be text (a data URI); anything else would only trip the screens.
    if (outside(*logo) || !logo->is_string()) pack.erase(logo);
  }
  auto qs = pack.find("questions");
  if (qs == pack.end() || !qs->is_array()) return dropped;
  for (auto& q : *qs) {
    if (!q.is_object()) continue;
    if (auto img = q.find("image"); img != q.end() && outside(*img)) {
      ++dropped;
      q.erase(img);
    }
    // Entries are set to null instead of erased, so that each remaining picture keeps the index of
    // the choice it belongs to.
    if (auto imgs = q.find("option_images"); imgs != q.end() && imgs->is_array())
      for (auto& e : *imgs)
        if (outside(e)) {
          ++dropped;
          e = nullptr;
        }
  }
  return dropped;
}

std::string file_stem(std::string_view file_name) {
  // The ending is matched exactly: "trivia.json" gives "trivia", but "trivia.JSON" stays as it is.
  constexpr std::string_view EXT = ".json";
  if (file_name.size() >= EXT.size() && file_name.substr(file_name.size() - EXT.size()) == EXT)
    file_name.remove_suffix(EXT.size());
  return valid_utf8(file_name);
}

// A text field of the pack itself: its text form, or `fallback` when absent,
// null (or, with `empty_too`, empty).
void default_text(Json& obj, const char* key, const std::string& fallback, bool empty_too) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null() || (empty_too && it->is_string() && it->get_ref<const std::string&>().empty())) {
    obj[key] = fallback;
  } else if (!it->is_string()) {
    *it = as_text(*it);
  }
}

// The id is settled first because the name falls back to it: a pack from "geo.json" with neither
// gets "geo" for both. An empty version stays empty, unlike an empty name.
void set_identity(Json& pack, const std::string& stem) {
  auto it = pack.find("id");
  if (it == pack.end() || !is_truthy(*it))
    pack["id"] = stem;
  else if (!it->is_string())
    *it = as_text(*it);
  const std::string id = pack["id"].get<std::string>();
  default_text(pack, "name", id, true);
  default_text(pack, "version", "1.0.0", false);
}

// Categories without a usable id are dropped; the rest get text ids and names.
void check_categories(Json& pack) {
  // Assigned to the pack even when there was no category list, so later code finds an array under
  // "categories".
  Json kept = Json::array();
  if (auto it = pack.find("categories"); it != pack.end() && it->is_array()) {
    for (auto& cat : *it) {
      if (!cat.is_object()) continue;
      auto id = cat.find("id");
      if (id == cat.end() || !(id->is_string() || id->is_number()) || is_blank(as_text(*id))) continue;
      // A numeric id such as 3 becomes "3", the same conversion usable_question applies to a
      // question's category, so the two still match.
      const std::string cid = as_text(*id);
      *id = cid;
      default_text(cat, "name", cid, true);
      if (auto e = cat.find("emoji"); e != cat.end() && !e->is_string()) *e = as_text(*e);
      if (auto a = cat.find("adult"); a != cat.end() && !a->is_boolean()) *a = is_truthy(*a);
      kept.push_back(std::move(cat));
    }
  }
  pack["categories"] = std::move(kept);
}

// The shape every kept question must have; fills what may be filled.
bool usable_question(Json& q) {
  if (!q.is_object()) return false;
  auto opts = q.find("options");
  if (opts == q.end() || !opts->is_array() || opts->size() < 2) return false;
  auto ans = q.find("answer");
  if (ans == q.end() || !ans->is_number_integer()) return false;
  const auto n = static_cast<long long>(opts->size());
  // Unsigned values are compared as unsigned, so a huge number is not squeezed into a signed type
  // first. With four options the accepted answers are 0 to 3.
  if (ans->is_number_unsigned() ? ans->get<unsigned long long>() >= static_cast<unsigned long long>(n)
                                : (ans->get<long long>() < 0 || ans->get<long long>() >= n))
    return false;

  auto cat = q.find("category");
  if (cat == q.end() || !(cat->is_string() || cat->is_number()) || is_blank(as_text(*cat))) return false;
  if (!cat->is_string()) *cat = as_text(*cat);

  // Must run before the text check below, which accepts a question without words only if "image"
  // is still there.
  if (auto img = q.find("image"); img != q.end() && !img->is_string()) q.erase(img);
  if (auto imgs = q.find("option_images"); imgs != q.end() && !imgs->is_array()) q.erase(imgs);

  auto text = q.find("text");
  if (text == q.end() || text->is_null()) {
    // A picture question may go without words.
    if (!q.contains("image")) return false;
    q["text"] = "";
  } else if (!text->is_string()) {
    return false;
  }
  // Choices are shown as text.
  for (auto& o : q["options"])
    if (!o.is_string()) o = as_text(o);
  return true;
}

void check_questions(Json& pack, const std::string& file, std::vector<std::string>& notes) {
  Json kept = Json::array();
  std::size_t before = 0, repaired = 0;
  if (auto it = pack.find("questions"); it != pack.end() && !it->is_null()) {
    if (it->is_array()) {
      // Taken before the loop, because questions are moved out of the old list as they are
      // examined.
      before = it->size();
      for (auto& q : *it) {
        if (!usable_question(q)) continue;
        auto [fixed, changed] = _dedup_options(std::move(q));
        if (!fixed) continue;
        if (changed) ++repaired;
        kept.push_back(std::move(*fixed));
      }
    } else {
      // Not a list of questions at all: whatever it holds counts as malformed.
      before = it->is_object() ? it->size() : (is_truthy(*it) ? 1 : 0);
    }
  }
  // Covers both unusable questions and those left with fewer than two distinct choices: 10 read
  // and 7 kept gives 3. No more are kept than were read, so the subtraction can't wrap.
  const std::size_t dropped = before - kept.size();
  pack["questions"] = std::move(kept);
  if (dropped > 0) notes.push_back(file + ": skipped " + std::to_string(dropped) + " malformed question(s)");
  if (repaired > 0)
    notes.push_back(file + ": fixed " + std::to_string(repaired) + " question(s) that had a repeated answer choice");
}

}  // namespace

// Keeps the first of each group of equal choices. For "Paris", " paris " and "Rome" with answer 1,
// the kept indexes are 0 and 2; the answer's key "paris" matches kept position 0, so the result is
// "Paris", "Rome" with answer 0.
std::pair<std::optional<Json>, bool> _dedup_options(Json q) {
  if (!q.is_object()) return {std::nullopt, true};
  auto imgs = q.find("option_images");
  if (imgs != q.end() && imgs->is_array()) {
    for (const auto& e : *imgs)
      if (is_truthy(e)) return {std::move(q), false};  // picture choices may share a text
  }
  auto opts_it = q.find("options");
  if (opts_it == q.end() || !opts_it->is_array()) return {std::nullopt, true};
  Json& opts = *opts_it;

  std::vector<std::size_t> kept;
  std::vector<std::string> kept_keys;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < opts.size(); ++i) {
    std::string key = lower(trim(as_text(opts[i])));
    if (seen.insert(key).second) {
      kept.push_back(i);
      kept_keys.push_back(std::move(key));
    }
  }
  if (kept.size() == opts.size()) return {std::move(q), false};
  if (kept.size() < 2) return {std::nullopt, true};

  // Stays -1 when the answer is missing or not a usable index, and the new answer is then 0.
  // Questions from check_questions have already had their answer range checked.
  long long old_answer = -1;
  if (auto a = q.find("answer"); a != q.end() && a->is_number_integer() && !a->is_number_unsigned())
    old_answer = a->get<long long>();
  else if (a != q.end() && a->is_number_unsigned() && a->get<unsigned long long>() < opts.size())
    old_answer = static_cast<long long>(a->get<unsigned long long>());

  std::size_t new_answer = 0;
  if (old_answer >= 0 && static_cast<std::size_t>(old_answer) < opts.size()) {
    const Json& correct = opts[static_cast<std::size_t>(old_answer)];
    // The correct choice has to be matched before the kept options are moved into the new list,
    // which empties the old entries.
    const std::string correct_key = lower(trim(as_text(correct)));
    bool found = false;
    for (std::size_t k = 0; k < kept.size() && !found; ++k)
      if (opts[kept[k]] == correct) new_answer = k, found = true;
    for (std::size_t k = 0; k < kept.size() && !found; ++k)
      if (kept_keys[k] == correct_key) new_answer = k, found = true;
  }

  Json new_opts = Json::array();
  for (std::size_t i : kept) new_opts.push_back(std::move(opts[i]));
  opts = std::move(new_opts);
  q["answer"] = new_answer;
  if (imgs = q.find("option_images"); imgs != q.end() && imgs->is_array()) {
    // Only lists without a single real picture get this far, so cutting the tail loses nothing;
    // the resize just makes the length equal the number of choices.
    auto& arr = imgs->get_ref<Json::array_t&>();
    arr.resize(kept.size());  // extra entries are null
  }
  return {std::move(q), true};
}

// A result without a pack means the file was refused, with the reason in the notes. A pack whose
// questions were all dropped is still returned, with an empty list.
PackFileResult load_pack_text(std::string_view file_name_raw, std::string_view text) {
  PackFileResult result;
  const std::string file = valid_utf8(file_name_raw);
  auto& notes = result.notes;

  std::size_t bad_at = 0;
  // Checked before parsing so that the note can give the position of the first bad byte.
  if (!is_utf8(text, &bad_at)) {
    notes.push_back(file + ": couldn't read file (it is not UTF-8 text: invalid byte at position " +
                    std::to_string(bad_at) + ")");
    return result;
  }

  const bool empty = is_blank(text);
  const std::string hint = empty ? " — the file is empty" : " — the file may be cut off or have a stray comma";
  JsonRead read = read_json(text, PACK_LIMITS);
  switch (read.problem) {
    case JsonProblem::none:
      break;
    case JsonProblem::not_json:
      notes.push_back(file + ": not valid JSON (" + parser_message(read.parser_message.c_str()) + ")" + hint);
      return result;
    case JsonProblem::too_deep:
      notes.push_back(file + ": not valid JSON (" + describe(read.problem, PACK_LIMITS) + ")" + hint);
      return result;
    default:
      notes.push_back(file + ": couldn't read file (it " + (read.problem == JsonProblem::too_long ? "is " : "holds ") +
                      describe(read.problem, PACK_LIMITS) + ")");
      return result;
  }
  Json doc = std::move(read.value);
  if (!doc.is_object()) {
    notes.push_back(file + ": top level should be a pack object, not a " + type_name(doc));
    return result;
  }

  set_identity(doc, file_stem(file_name_raw));
  // Has to precede check_questions: a question with no words whose picture is removed here must
  // then be dropped as malformed.
  if (const std::size_t n = drop_outside_pictures(doc))
    notes.push_back(file + ": left out " + std::to_string(n) +
                    " picture(s) that are not embedded in the pack (a pack carries its pictures as data:image/ text)");
  check_categories(doc);
  check_questions(doc, file, notes);
  result.pack = std::move(doc);
  return result;
}

bool read_whole_file(const fs::path& file, std::string& out, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // The size is tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > MAX_PACK_FILE_BYTES) {
    error = "the file is larger than " + std::to_string(MAX_PACK_FILE_BYTES >> 20) + " MB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  // The buffer is already resized when the read can still fail, so callers must ignore `out` when
  // the result is false.
  out.resize(static_cast<std::size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives fewer bytes than expected and is refused
  // instead of being parsed with a tail of zeros.
  if (in.gcount() != static_cast<std::streamsize>(size)) {
    // The file changed size while being read, or the read failed.
    error = in.bad() ? std::strerror(errno) : "the file changed while it was being read";
    return false;
  }
  return true;
}

}  // namespace ploverly::content
