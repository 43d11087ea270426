/*
 * Turns the text of a pack file into a JSON object of a known shape, dropping or repairing what
 * doesn't fit. load_pack_text checks the encoding, the nesting depth, the syntax and the top-level
 * type in that order, and the first failure returns one note and no pack. After that the pack is
 * kept whatever it holds: its identity is filled in, then categories and questions are filtered,
 * all on the same object, and notes count the questions skipped or fixed. read_whole_file stands
 * apart and only fetches bytes under a size limit.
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

// Cheap enough to run over a 30 MB pack: string bodies (the pictures) are
// skipped with memchr.
bool nests_deeper_than(std::string_view t, int limit) {
  // Both kinds of bracket share one count and are not matched against each other, which is left to
  // the parser. With a limit of 2, "[[]]" passes and "[[[]]]" stops at the third bracket.
  int depth = 0;
  const char* p = t.data();
  const char* end = p + t.size();
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      const char* q = p + 1;
      for (;;) {
        q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
        if (!q) return false;  // unterminated: the parser reports it
        // A quote is escaped when an odd run of backslashes comes before it.
        std::size_t slashes = 0;
        // The count stops at the opening quote. One backslash before a quote means the string goes
        // on; two are an escaped backslash, so the quote closes the string.
        for (const char* b = q - 1; b > p && *b == '\\'; --b) ++slashes;
        if (slashes % 2 == 0) break;
        ++q;
      }
      p = q + 1;
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    ++p;
  }
  return false;
}

namespace {

// The parser's description without its "[json.exception.parse_error.101] " tag.
std::string parser_message(const char* what) {
  std::string_view s(what);
  if (!s.empty() && s.front() == '[') {
    if (auto close = s.find("] "); close != std::string_view::npos) s.remove_prefix(close + 2);
  }
  return valid_utf8(s);
}

// The ending is matched by exact case: "History.json" gives "History", while "History.JSON" is
// kept whole.
std::string file_stem(std::string_view file_name) {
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

void set_identity(Json& pack, const std::string& stem) {
  auto it = pack.find("id");
  if (it == pack.end() || !is_truthy(*it))
    pack["id"] = stem;
  else if (!it->is_string())
    *it = as_text(*it);
  // The id has to be settled and be text by now: get<std::string> throws on another type, and the
  // name falls back to it.
  const std::string id = pack["id"].get<std::string>();
  default_text(pack, "name", id, true);
  default_text(pack, "version", "1.0.0", false);
  // A logo must be text (a data URI); anything else would only trip the screens.
  if (auto logo = pack.find("logo"); logo != pack.end() && !logo->is_string()) pack.erase(logo);
}

// Categories without a usable id are dropped; the rest get text ids and names.
void check_categories(Json& pack) {
  // Starting from an empty list means a missing or mistyped "categories" ends up as an empty
  // array, so later readers find an array either way.
  Json kept = Json::array();
  if (auto it = pack.find("categories"); it != pack.end() && it->is_array()) {
    for (auto& cat : *it) {
      if (!cat.is_object()) continue;
      auto id = cat.find("id");
      // Number ids are accepted and turned into text. usable_question does the same with a
      // question's category, so the two still compare equal.
      if (id == cat.end() || !(id->is_string() || id->is_number()) || is_blank(as_text(*id))) continue;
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
  // A whole number written as 2.0 is a float to the parser and is refused, as is the text "2".
  if (ans == q.end() || !ans->is_number_integer()) return false;
  const auto n = static_cast<long long>(opts->size());
  // Unsigned values are compared as unsigned, since a huge one could turn negative when read as
  // long long and be misjudged. With four options, 0 to 3 pass, and 4 and -1 fail.
  if (ans->is_number_unsigned() ? ans->get<unsigned long long>() >= static_cast<unsigned long long>(n)
                                : (ans->get<long long>() < 0 || ans->get<long long>() >= n))
    return false;

  auto cat = q.find("category");
  if (cat == q.end() || !(cat->is_string() || cat->is_number()) || is_blank(as_text(*cat))) return false;
  if (!cat->is_string()) *cat = as_text(*cat);

  // Done before the text check, so a question whose image isn't text can't count as a picture
  // question and go without words.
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
  // Can't go below zero, as kept is filled only from the counted list. Of 10 entries, 2 unusable
  // and 1 left with a single distinct choice give 7 kept and 3 dropped.
  const std::size_t dropped = before - kept.size();
  pack["questions"] = std::move(kept);
  if (dropped > 0) notes.push_back(file + ": skipped " + std::to_string(dropped) + " malformed question(s)");
  if (repaired > 0)
    notes.push_back(file + ": fixed " + std::to_string(repaired) + " question(s) that had a repeated answer choice");
}

}  // namespace

// Gives the question and whether it was changed; no question means it can't be saved and the
// caller should drop it. The first of several equal choices stays, and the answer index is moved
// to match.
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
    // The key is used only for comparing, so " Paris" and "paris" count as a repeat while the kept
    // choice retains its own spelling.
    std::string key = lower(trim(as_text(opts[i])));
    if (seen.insert(key).second) {
      kept.push_back(i);
      kept_keys.push_back(std::move(key));
    }
  }
  if (kept.size() == opts.size()) return {std::move(q), false};
  if (kept.size() < 2) return {std::nullopt, true};

  long long old_answer = -1;
  if (auto a = q.find("answer"); a != q.end() && a->is_number_integer() && !a->is_number_unsigned())
    old_answer = a->get<long long>();
  else if (a != q.end() && a->is_number_unsigned() && a->get<unsigned long long>() < opts.size())
    old_answer = static_cast<long long>(a->get<unsigned long long>());

  std::size_t new_answer = 0;
  if (old_answer >= 0 && static_cast<std::size_t>(old_answer) < opts.size()) {
    const Json& correct = opts[static_cast<std::size_t>(old_answer)];
    const std::string correct_key = lower(trim(as_text(correct)));
    bool found = false;
    // The new answer is a position in kept, not in the old list. For "Rome", "rome", "Oslo" with
    // answer 2, kept is 0 and 2, so "Oslo" becomes 1. For "Paris", "Rome", "paris" with answer 2,
    // no kept choice is identical, and the key search below finds "Paris" at 0.
    for (std::size_t k = 0; k < kept.size() && !found; ++k)
      if (opts[kept[k]] == correct) new_answer = k, found = true;
    for (std::size_t k = 0; k < kept.size() && !found; ++k)
      if (kept_keys[k] == correct_key) new_answer = k, found = true;
  }

  // The choices are moved out only now, because the search above still reads them by their old
  // index.
  Json new_opts = Json::array();
  for (std::size_t i : kept) new_opts.push_back(std::move(opts[i]));
  opts = std::move(new_opts);
  q["answer"] = new_answer;
  // A list with a picture in it has returned early, so the entries here are all blank; only the
  // length has to agree with the choices, not which entries remain.
  if (imgs = q.find("option_images"); imgs != q.end() && imgs->is_array()) {
    auto& arr = imgs->get_ref<Json::array_t&>();
    arr.resize(kept.size());  // extra entries are null
  }
  return {std::move(q), true};
}

PackFileResult load_pack_text(std::string_view file_name_raw, std::string_view text) {
  PackFileResult result;
  const std::string file = valid_utf8(file_name_raw);
  auto& notes = result.notes;

  std::size_t bad_at = 0;
  if (!is_utf8(text, &bad_at)) {
    notes.push_back(file + ": couldn't read file (it is not UTF-8 text: invalid byte at position " +
                    std::to_string(bad_at) + ")");
    return result;
  }

  const bool empty = is_blank(text);
  const std::string hint = empty ? " — the file is empty" : " — the file may be cut off or have a stray comma";
  // Has to come before the parse, so that text nested too deep is never built into a document.
  if (nests_deeper_than(text, MAX_PACK_DEPTH)) {
    notes.push_back(file + ": not valid JSON (lists or objects nested more than " +
                    std::to_string(MAX_PACK_DEPTH) + " levels deep)" + hint);
    return result;
  }
  Json doc;
  try {
    // The throwing form is used here because the exception's text goes into the note. A blank file
    // also fails here, and the hint then says that it is empty.
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    notes.push_back(file + ": not valid JSON (" + parser_message(e.what()) + ")" + hint);
    return result;
  }
  if (!doc.is_object()) {
    notes.push_back(file + ": top level should be a pack object, not a " + type_name(doc));
    return result;
  }

  set_identity(doc, file_stem(file_name_raw));
  check_categories(doc);
  check_questions(doc, file, notes);
  result.pack = std::move(doc);
  return result;
}

// Use `out` only when this returns true; after a short read it may hold part of the file. On
// false, `error` says why.
bool read_whole_file(const fs::path& file, std::string& out, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (size > MAX_PACK_FILE_BYTES) {
    error = "the file is larger than " + std::to_string(MAX_PACK_FILE_BYTES >> 20) + " MB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken yields fewer bytes than asked for, and is refused
  // instead of being passed on with a padded end.
  if (in.gcount() != static_cast<std::streamsize>(size)) {
    // The file changed size while being read, or the read failed.
    error = in.bad() ? std::strerror(errno) : "the file changed while it was being read";
    return false;
  }
  return true;
}

}  // namespace ploverly::content
