// The derived lists: every pack's items checked against the field rules and
// flattened in pack-table order, then file order. Bad items are dropped
// silently here; only questions earn load notes (in the loader).
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "content/packs.h"
#include "content/text_util.h"

namespace ploverly::content {

namespace {

// field() hands this out by reference for anything missing, so it has to outlive each call; a
// local null would dangle.
const Json NULL_JSON;

// Null stands for both a non-object and a missing key, so callers can pass an item of any type and
// test only the result. The reference points into obj or at NULL_JSON, so obj must outlive it.
const Json& field(const Json& obj, const char* key) {
  if (!obj.is_object()) return NULL_JSON;
  auto it = obj.find(key);
  return it == obj.end() ? NULL_JSON : *it;
}

// A text field: its text form, or `fallback` when absent or null.
std::string text_or(const Json& obj, const char* key, std::string_view fallback) {
  // Only an absent or null field takes the fallback. One that is present but empty stays empty,
  // which is why all_reveals tests its text and id again.
  const Json& v = field(obj, key);
  return v.is_null() ? std::string(fallback) : as_text(v);
}

// A whole-number field with a default for absent or null; none when present but unusable.
std::optional<long long> whole_or(const Json& obj, const char* key, long long fallback) {
  // An absent answer reads as the fallback, which the callers set to 0. One that whole_number
  // cannot read gives none, and the callers then drop the item or rung.
  const Json& v = field(obj, key);
  if (v.is_null()) return fallback;
  return whole_number(v);
}

// An integer index (not text, not true/false) within [0, n).
std::optional<std::size_t> strict_index(const Json& v, std::size_t n) {
  if (!v.is_number_integer()) return std::nullopt;
  // is_number_integer also holds for unsigned values. They are read as unsigned because one above
  // the long long range would turn negative in the other branch. With n = 4, 3 gives 3, while 4,
  // -1 and 2.0 give none.
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u < n ? std::optional<std::size_t>(u) : std::nullopt;
  }
  const auto s = v.get<long long>();
  return (s >= 0 && static_cast<unsigned long long>(s) < n) ? std::optional<std::size_t>(s) : std::nullopt;
}

bool nonblank_text(const Json& v) { return v.is_string() && !is_blank(v.get_ref<const std::string&>()); }

// A missing or wrongly typed section reads as an empty list, so the loops over sections need no
// check of their own. EMPTY is static because a reference to it is returned.
const Json& items(const Json& pack, const char* key) {
  static const Json EMPTY = Json::array();
  const Json& v = field(pack, key);
  return v.is_array() ? v : EMPTY;
}

const std::string& pack_id(const Json& pack) {
  static const std::string NONE;
  const Json& id = field(pack, "id");
  return id.is_string() ? id.get_ref<const std::string&>() : NONE;
}

// Options "taken as text" with blank ones removed, and the answer re-pointed
// to its place among them; none when the answer is not a non-blank entry.
std::optional<std::pair<Json, std::size_t>> repoint(const Json& options, const Json& answer) {
  // ["Ann", " ", "Bob"] with answer 2 gives ["Ann", "Bob"] and 1. With answer 1, which points at
  // the blank, it gives none.
  if (!options.is_array()) return std::nullopt;
  const auto a = strict_index(answer, options.size());
  if (!a) return std::nullopt;
  Json kept = Json::array();
  std::optional<std::size_t> new_answer;
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string t = as_text(options[i]);
    if (is_blank(t)) continue;
    // kept.size() is the place this choice is about to take, so the line must run before the
    // push_back.
    if (i == *a) new_answer = kept.size();
    kept.push_back(std::move(t));
  }
  if (!new_answer) return std::nullopt;
  return std::make_pair(std::move(kept), *new_answer);
}

// Collects one plain-text section over the packs, trimmed. Entries that are not strings or trim to
// nothing are skipped; repeated texts are kept.
Json texts(const Json& pack_db, const char* key) {
  Json out = Json::array();
  for (const auto& [id, pack] : pack_db.items()) {
    for (const auto& p : items(pack, key)) {
      if (!p.is_string()) continue;
      std::string t = trim(p.get_ref<const std::string&>());
      if (!t.empty()) out.push_back(std::move(t));
    }
  }
  return out;
}

// No rating (absent, null, blank) is 0; a rating nobody can read is adult.
long long trivia_age(const Json& v) {
  if (v.is_null() || (v.is_string() && is_blank(v.get_ref<const std::string&>()))) return 0;
  // Used by all_questions only; the other lists take their ages from _age_of, which treats an
  // unreadable age differently.
  return leading_whole_number(v).value_or(UNREADABLE_TRIVIA_AGE);
}

}  // namespace

int _age_of(const Json& item) {
  const auto age = leading_whole_number(field(item, "min_age"));
  // An age with no leading number counts as 0. The clamp works on the long long before the cast to
  // int, so a huge number becomes 21 instead of wrapping, and -3 becomes 0.
  if (!age) return 0;
  return static_cast<int>(std::clamp<long long>(*age, 0, 21));
}

Json all_categories(const Json& pack_db) {
  Json out = Json::object();
  // Packs are merged into one object keyed by category id, so when two packs define the same id
  // the later one in table order wins.
  for (const auto& [id, pack] : pack_db.items())
    for (const auto& cat : items(pack, "categories"))
      if (field(cat, "id").is_string()) out[field(cat, "id").get<std::string>()] = cat;
  return out;
}

Json all_questions(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items()) {
    const std::string& pid = pack_id(pack);
    // Built afresh for each pack, so a question takes its adult flag only from categories of its
    // own pack, even if another pack uses the same category id.
    std::unordered_map<std::string, bool> adult_of;
    for (const auto& cat : items(pack, "categories"))
      if (field(cat, "id").is_string()) adult_of[field(cat, "id").get<std::string>()] = is_truthy(field(cat, "adult"));

    // Counts the object entries of this pack, including those with an id of their own. For
    // [question with id, 5, question without id] the last one gets the number 1, because the 5 is
    // skipped.
    std::size_t n = 0;
    for (const auto& question : items(pack, "questions")) {
      if (!question.is_object()) continue;
      // The table is const and stays as loaded; the filled-in fields go on a copy.
      Json q = question;
      if (!is_truthy(field(q, "id")))
        q["id"] = pid + ":" + std::to_string(n);
      else if (!q["id"].is_string())
        q["id"] = as_text(q["id"]);
      q["pack"] = pid;
      // Ages are compared as whole numbers everywhere. An age written as a
      // rating reads as its number ("18+" is 18); one that cannot be read at
      // all keeps the question away from anyone under 18 rather than letting
      // it in to everyone. A huge one is kept within the int range, so that
      // readers taking it as an int still see an age nobody reaches.
      q["min_age"] = std::clamp<long long>(trivia_age(field(q, "min_age")), std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max());
      // A flag on the question itself wins over its category's. Without one the category decides,
      // and a category the pack does not define counts as not adult.
      if (field(q, "adult").is_null()) {
        auto it = adult_of.find(as_text(field(q, "category")));
        q["adult"] = it != adult_of.end() && it->second;
      } else if (!q["adult"].is_boolean()) {
        q["adult"] = is_truthy(q["adult"]);
      }
      out.push_back(std::move(q));
      ++n;
    }
  }
  return out;
}

Json all_prompts(const Json& pack_db) {
  Json out = texts(pack_db, "prompts");
  // The built-in prompts are a fallback, not an addition: a single usable prompt in one pack is
  // enough to leave them out.
  if (out.empty())
    for (auto p : DEFAULT_PROMPTS) out.push_back(std::string(p));
  return out;
}

Json all_draw_prompts(const Json& pack_db) {
  Json out = texts(pack_db, "draw_prompts");
  if (out.empty())
    for (auto p : DEFAULT_DRAW_PROMPTS) out.push_back(std::string(p));
  return out;
}

Json all_numbers(const Json& pack_db) {
  Json out = Json::array();
  // The contains test has to come before item["answer"]: item is const, and operator[] on a const
  // object must not be used with a missing key.
  for (const auto& [id, pack] : pack_db.items())
    for (const auto& item : items(pack, "numbers"))
      if (item.is_object() && field(item, "text").is_string() && item.contains("answer") &&
          is_numeric(item["answer"]))
        out.push_back(item);
  if (out.empty())
    for (const auto& d : DEFAULT_NUMBERS) out.push_back(Json{{"text", std::string(d.text)}, {"answer", d.answer}});
  return out;
}

Json all_lies(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [id, pack] : pack_db.items())
    for (const auto& item : items(pack, "lies")) {
      if (!item.is_object() || !nonblank_text(field(item, "text")) || !is_truthy(field(item, "answer"))) continue;
      // Copies the item whole, so fields not checked here travel along to the reader.
      Json lie = item;
      // The answer is shown and compared as text.
      if (!lie["answer"].is_string()) lie["answer"] = as_text(lie["answer"]);
      out.push_back(std::move(lie));
    }
  if (out.empty())
    for (const auto& d : DEFAULT_LIES)
      out.push_back(Json{{"text", std::string(d.text)}, {"answer", std::string(d.answer)}});
  return out;
}

Json all_reveals(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items())
    for (const auto& item : items(pack, "reveals")) {
      // This may run before the is_object test because field() gives null for anything that is not
      // an object.
      const Json& image = field(item, "image");
      if (!item.is_object() || !image.is_string() || !image.get_ref<const std::string&>().starts_with("data:image"))
        continue;
      auto re = repoint(field(item, "options"), field(item, "answer"));
      // Counted after blanks are removed: ["Ann", ""] has one choice left and is dropped.
      if (!re || re->first.size() < 2) continue;
      std::string text = text_or(item, "text", "");
      // text_or covers an absent text; this covers one that is present but empty.
      if (text.empty()) text = "Who or what is this?";
      std::string id = text_or(item, "id", "");
      // The number is the count of reveals accepted so far over the packs, not the place in this
      // one. With three already in the list, the next unnamed reveal of pack "zoo" becomes
      // "zoo:3".
      if (id.empty()) id = pack_id(pack) + ":" + std::to_string(out.size());
      out.push_back(Json{{"id", id},
                         {"pack", pack_id(pack)},
                         {"image", image},
                         {"options", std::move(re->first)},
                         {"answer", re->second},
                         {"text", text}});
    }
  return out;
}

Json all_binary(const Json& pack_db) {
  static const std::array<std::string_view, 3> KINDS{"hilo", "beforeafter", "realfake"};
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items())
    for (const auto& item : items(pack, "binary")) {
      if (!item.is_object()) continue;
      const std::string kind = text_or(item, "kind", "realfake");
      // An absent kind has already become "realfake", so what is dropped here is a kind that was
      // given but is not in KINDS.
      if (std::find(KINDS.begin(), KINDS.end(), kind) == KINDS.end()) continue;
      if (!nonblank_text(field(item, "a")) || !nonblank_text(field(item, "b"))) continue;
      const auto answer = whole_or(item, "answer", 0);
      if (!answer || (*answer != 0 && *answer != 1)) continue;
      // Rebuilt from named fields, so extra fields in the pack file do not get through, unlike in
      // all_lies and all_numbers.
      out.push_back(Json{{"pack", pack_id(pack)},
                         {"kind", kind},
                         {"text", text_or(item, "text", "")},
                         {"a", item["a"]},
                         {"b", item["b"]},
                         {"answer", *answer},
                         {"fact", text_or(item, "fact", "")},
                         {"min_age", _age_of(item)}});
    }
  return out;
}

Json all_oddone(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items())
    for (const auto& item : items(pack, "oddone")) {
      const Json& options = field(item, "options");
      // One blank option refuses the whole item instead of being removed, so the options keep
      // their places and the answer needs no re-pointing as in all_reveals.
      if (!options.is_array() || options.size() != 4 ||
          !std::all_of(options.begin(), options.end(), nonblank_text))
        continue;
      const auto answer = whole_or(item, "answer", 0);
      if (!answer || *answer < 0 || *answer > 3) continue;
      out.push_back(Json{{"pack", pack_id(pack)},
                         {"text", text_or(item, "text", "Which is the odd one out?")},
                         {"options", options},
                         {"answer", *answer},
                         {"fact", text_or(item, "fact", "")},
                         {"min_age", _age_of(item)}});
    }
  return out;
}

Json all_wipeout(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items())
    for (const auto& item : items(pack, "wipeout")) {
      if (!item.is_object()) continue;
      Json rungs = Json::array();
      for (const auto& rung : items(item, "rungs")) {
        const Json& options = field(rung, "options");
        // A bad rung is left out on its own; the item survives as long as enough good rungs
        // remain.
        if (!nonblank_text(field(rung, "text")) || !options.is_array() || options.size() != 4) continue;
        const auto answer = whole_or(rung, "answer", 0);
        if (!answer || *answer < 0 || *answer > 3) continue;
        Json opts = Json::array();
        // Each option keeps its place, blank or not, so the answer index still fits.
        for (const auto& o : options) opts.push_back(as_text(o));
        rungs.push_back(Json{{"text", rung["text"]}, {"options", std::move(opts)}, {"answer", *answer}});
      }
      // Five rungs of which three were refused leave two, and the item is dropped.
      if (rungs.size() < 3) continue;
      out.push_back(Json{{"pack", pack_id(pack)},
                         {"title", text_or(item, "title", "")},
                         {"rungs", std::move(rungs)},
                         {"min_age", _age_of(item)}});
    }
  return out;
}

Json all_guesswho(const Json& pack_db) {
  Json out = Json::array();
  for (const auto& [key, pack] : pack_db.items())
    for (const auto& item : items(pack, "guesswho")) {
      const Json& clue_list = field(item, "clues");
      if (!clue_list.is_array()) continue;
      Json clues = Json::array();
      for (const auto& c : clue_list) {
        std::string t = trim(as_text(c));
        // Blank clues do not use up one of the six places, and usable clues after the sixth are
        // ignored.
        if (!t.empty() && clues.size() < 6) clues.push_back(std::move(t));
      }
      if (clues.size() < 2) continue;
      auto re = repoint(field(item, "options"), field(item, "answer"));
      // Four must remain after blanks go: five options with one blank pass, four with one blank do
      // not.
      if (!re || re->first.size() != 4) continue;
      out.push_back(Json{{"pack", pack_id(pack)},
                         {"clues", std::move(clues)},
                         {"options", std::move(re->first)},
                         {"answer", re->second},
                         {"subject", text_or(item, "subject", "")},
                         {"fact", text_or(item, "fact", "")},
                         {"min_age", _age_of(item)}});
    }
  return out;
}

}  // namespace ploverly::content
