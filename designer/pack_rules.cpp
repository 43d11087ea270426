/*
 * Turns the JSON of a quiz pack into text for lists and forms, and turns filled-in forms back into
 * checked JSON. Items go out through the row, label and form functions and come back through the
 * make functions, which return either a finished item or a Warning, and leave it to the caller to
 * store the item. Pack-wide functions complete the sections, check the pack, give it an id and
 * write it as text. Only normalise, ensure_id and guesswho_import change the pack they are given.
 * Nothing is kept between calls except one cached locale.
 */
#include "designer/pack_rules.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/pack_loader.h"
#include "content/text_util.h"
#include "designer/imgpreview.h"

namespace ploverly::designer {
namespace fs = std::filesystem;
using content::as_text;
using content::lower;
using content::trim;
using content::whole_number;

namespace {

// Code points of UTF-8 text (an ill-formed byte stands for itself).
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    // The top bits of the lead byte give the sequence length. For "é" (C3 A9), 0xC3 >> 5 is 6, so
    // len is 2, the lead contributes 3, and (3 << 6) | 0x29 gives 0xE9.
    auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is read as one single byte, which keeps the loop
    // below from reading past s.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Reverses code_points. A stray byte that was passed through as its own value is written as a
// two-byte character, so a lone E9 comes out as C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Letters and digits of any script, and lower-casing, by the C library's
// Unicode tables (the process's own locale may be plain "C").
locale_t unicode_locale() {
  // The locale is created on the first call and kept for the life of the process. newlocale
  // returns null if the system lacks C.UTF-8, so callers must test the result.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}
// ASCII is decided by hand, so it works without the locale. If the locale is missing, other
// characters count as neither letter nor digit, and slug then turns them into hyphens.
bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  locale_t loc = unicode_locale();
  return loc && iswalnum_l(static_cast<wint_t>(cp), loc);
}
char32_t to_lower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = unicode_locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

bool non_empty_list(const Json& pack, std::string_view key) {
  auto it = pack.find(key);
  return it != pack.end() && it->is_array() && !it->empty();
}

// The option an item's "answer" names, or none.
std::optional<std::string> answer_option(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto opts = item.find("options");
  auto ans = item.find("answer");
  // An answer stored as a float, even 2.0, is refused here, because is_number_integer looks at the
  // stored type and not the value.
  if (opts == item.end() || !opts->is_array() || ans == item.end() || !ans->is_number_integer()) return std::nullopt;
  long long a = ans->get<long long>();
  // The index counts from 0, so with four options 3 is the last accepted answer and 4 gives none.
  if (a < 0 || a >= static_cast<long long>(opts->size())) return std::nullopt;
  return shown((*opts)[static_cast<std::size_t>(a)]);
}


// Compares each pair once, after trim and lower, so options that differ just in case or outer
// spaces count as repeats.
bool has_repeats(const std::array<std::string, 4>& options) {
  for (std::size_t i = 0; i < options.size(); ++i)
    for (std::size_t j = i + 1; j < options.size(); ++j)
      if (lower(trim(options[i])) == lower(trim(options[j]))) return true;
  return false;
}
bool any_blank(const std::array<std::string, 4>& options) {
  return std::any_of(options.begin(), options.end(), [](const std::string& o) { return content::is_blank(o); });
}
// Keeps the order and the number of options, so the answer index taken from the form still points
// at the same option.
Json trimmed(const std::array<std::string, 4>& options) {
  Json out = Json::array();
  for (const auto& o : options) out.push_back(trim(o));
  return out;
}

}  // namespace

// Rungs beyond the end of the table earn the same points as its last entry, so a long ladder never
// reads outside it.
int rung_points(std::size_t index) { return WIPEOUT_POINTS[std::min(index, WIPEOUT_POINTS.size() - 1)]; }

// Counts code points rather than bytes, so the cut cannot fall inside a multi-byte character: two
// characters of "éa!" are "éa", which is three bytes.
std::string first_chars(std::string_view s, std::size_t n) {
  std::string out;
  std::size_t taken = 0;
  for (char32_t cp : code_points(s)) {
    if (taken++ == n) break;
    append_utf8(out, cp);
  }
  return out;
}

std::string shown(const Json& v) { return as_text(v); }

// The fallback covers a non-object, a missing key and a null. A key that holds an empty string
// returns that empty string, so callers that want a default for it must test for it themselves.
std::string field_text(const Json& item, std::string_view key, std::string_view fallback) {
  if (!item.is_object()) return std::string(fallback);
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return std::string(fallback);
  return as_text(*it);
}

std::size_t list_size(const Json& item, std::string_view key) {
  if (!item.is_object()) return 0;
  auto it = item.find(key);
  return it != item.end() && it->is_array() ? it->size() : 0;
}

// ---- The pack as a whole --------------------------------------------------

Json blank_pack() {
  // The id starts empty, which ensure_id treats as blank and replaces with one made from the name.
  Json p = Json::object();
  p["id"] = "";
  p["name"] = "";
  p["version"] = "1.0.0";
  for (auto key : SECTIONS) p[std::string(key)] = Json::array();
  return p;
}

// Afterwards every key in SECTIONS holds a list, so code can index and append without checking.
// The pack must be an object or null, since indexing any other JSON type by key throws.
void normalise(Json& pack) {
  // A section that is not a list holds nothing the game would use (the
  // loader reads it as empty), so it becomes the empty list it is shown as.
  for (auto key : SECTIONS)
    if (!pack.contains(key) || !pack[std::string(key)].is_array()) pack[std::string(key)] = Json::array();
}

// Returns the message for the first problem found, or none if the pack passes. The order of the
// checks decides which message the user sees when there are several problems.
std::optional<std::string> validate(const Json& pack) {
  if (content::is_blank(field_text(pack, "name"))) return "Give your pack a name first.";
  // A pack of bonus rounds alone is a real pack (the shipped bonus packs are):
  // categories are needed only by questions, and any item counts as content.
  bool has_questions = non_empty_list(pack, "questions");
  if (has_questions && !non_empty_list(pack, "categories")) return "Add at least one category.";
  // Starts after the first entry of SECTIONS, so whatever section stands first there does not
  // count as content. Reordering that list changes this rule.
  bool any = std::any_of(SECTIONS.begin() + 1, SECTIONS.end(), [&](auto key) { return non_empty_list(pack, key); });
  if (!any) return "Add at least one question or picture.";
  if (!has_questions) return std::nullopt;
  std::vector<std::string> ids;
  // Reaching this point means both lists exist and are not empty. That matters because indexing a
  // const Json by a missing key is undefined behaviour.
  for (const auto& c : pack["categories"])
    if (c.is_object()) ids.push_back(field_text(c, "id"));
  for (const auto& q : pack["questions"]) {
    if (!q.is_object()) continue;
    // A question without a category reads as an empty string, so it fails unless some category has
    // an empty or missing id too.
    std::string cat = field_text(q, "category");
    if (std::find(ids.begin(), ids.end(), cat) == ids.end())
      return "A question is in a category that no longer exists (" + cat + ").";
  }
  return std::nullopt;
}

std::string pack_text(const Json& pack) {
  // Indents by one space and keeps non-ASCII characters as they are. The replace handler puts
  // U+FFFD in place of ill-formed UTF-8, where the default handler would throw.
  return pack.dump(1, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

// Each run of other characters becomes one hyphen, and letters are lower-cased. "Café  Night!"
// first gives "café-night-" and, once the ends are stripped, "café-night".
std::string slug(std::string_view name) {
  std::string s;
  for (char32_t cp : code_points(name)) {
    if (is_letter_or_digit(cp))
      append_utf8(s, to_lower(cp));
    else if (s.empty() || s.back() != '-')
      s += '-';
  }
  auto first = s.find_first_not_of('-');
  if (first == std::string::npos) return "mypack";
  s = s.substr(first, s.find_last_not_of('-') - first + 1);
  // The cut to 32 characters can land just after a hyphen, so the end has to be stripped a second
  // time.
  s = first_chars(s, 32);
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s.empty() ? "mypack" : s;
}

std::vector<std::string> taken_ids(const fs::path& packs) {
  std::vector<std::string> ids;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception, and no id counts as taken.
  for (const auto& entry : fs::directory_iterator(packs, ec)) {
    const fs::path& f = entry.path();
    if (!content::ends_with_nocase(f.filename().string(), ".json") || !entry.is_regular_file(ec)) continue;
    std::string text, error;
    std::optional<Json> pack;
    if (content::read_whole_file(f, text, error)) pack = content::load_pack_text(f.filename().string(), text).pack;
    // A file that cannot be read or yields no pack still reserves its own name without the
    // extension, so a new pack does not take that as its id.
    ids.push_back(pack ? field_text(*pack, "id") : f.stem().string());
  }
  return ids;
}

void ensure_id(Json& pack, const fs::path& packs) {
  // An id that is already set is left alone, even if the name has changed since.
  if (!content::is_blank(field_text(pack, "id"))) return;
  std::string name = trim(field_text(pack, "name"));
  std::string base = slug(name.empty() ? "mypack" : name);
  auto taken = taken_ids(packs);
  std::string id = base;
  // Numbering starts at 2: if "quiz" and "quiz-2" are taken, the result is "quiz-3". The suffix
  // comes on top of the 32 characters slug allows.
  for (int n = 2; std::find(taken.begin(), taken.end(), id) != taken.end(); ++n) id = base + "-" + std::to_string(n);
  pack["id"] = id;
}

// Questions and pictures are shown even at zero, while odd-one-out items and ladders appear only
// when there are some.
std::string pack_status(const Json& pack) {
  std::string s = std::to_string(list_size(pack, "questions")) + " question(s), " +
                  std::to_string(list_size(pack, "reveals")) + " picture(s)";
  if (auto o = list_size(pack, "oddone")) s += ", " + std::to_string(o) + " odd-one-out";
  if (auto w = list_size(pack, "wipeout")) s += ", " + std::to_string(w) + " ladder(s)";
  return s;
}

// ---- Rows -------------------------------------------------------------------

std::string question_label(const Json& q) {
  std::string cat = field_text(q, "category");
  std::string s = "[" + (cat.empty() ? std::string("?") : cat) + "] ";
  // The is_object test must come first, because value() throws on anything but an object, and a
  // malformed row should still get a label.
  if (q.is_object() && content::is_truthy(q.value("adult", Json(false)))) s += "🔞 ";
  s += first_chars(field_text(q, "text"), 48);
  s += "  ✓ " + answer_option(q).value_or("?");
  return s;
}

std::string question_row(std::size_t index, const Json& q) {
  char n[16];
  // Rows are stored from 0 but shown from 1, padded to three places so that the text after the
  // number lines up: index 4 prints as "  5".
  std::snprintf(n, sizeof n, "%3zu", index + 1);
  return std::string(n) + ".  " + question_label(q);
}

std::string category_row(const Json& c) {
  return field_text(c, "emoji") + " " + field_text(c, "name") + "  (" + field_text(c, "id") + ")";
}

std::string reveal_row(std::size_t index, const Json& r) {
  // A malformed entry or a missing image becomes null here, so the tests below always have a value
  // to look at.
  const Json image = r.is_object() ? r.value("image", Json()) : Json();
  // The placeholder test runs before the split, so a placeholder gets its own mark whatever the
  // split makes of it.
  std::string mark = imgpreview::is_placeholder(image) ? "⚠ needs a picture"
                     : imgpreview::_split(image)       ? "🖼"
                                                       : "⚠ no picture";
  char n[16];
  std::snprintf(n, sizeof n, "%3zu", index + 1);
  return std::string(n) + ".  " + std::string(mark) + "  " + answer_option(r).value_or("?");
}

std::string binary_row(const Json& item) {
  if (!item.is_object() || !item.contains("a") || !item.contains("b")) return "  (malformed item)";
  std::string kind = field_text(item, "kind", "realfake");
  // Pads by code points to 11 places, so "realfake" gains three spaces. Longer kinds are left
  // uncut.
  for (auto n = code_points(kind).size(); n < 11; ++n) kind += ' ';
  return "  " + age_tag(item) + "[" + kind + "] " + field_text(item, "a") + " / " + field_text(item, "b");
}

std::string oddone_row(const Json& item) {
  auto odd = answer_option(item);
  if (!odd) return "  (malformed item)";
  std::string all;
  // answer_option has succeeded, which proves that item is an object with a list of options, so
  // this lookup needs no check of its own.
  for (const auto& o : item["options"]) all += (all.empty() ? "" : ", ") + shown(o);
  return "  " + age_tag(item) + *odd + "  ←  " + all;
}

std::string guesswho_row(const Json& item) {
  auto who = answer_option(item);
  // The test of who comes first and settles that item is an object; only the clues still need
  // checking.
  if (!who || !item.contains("clues") || !item["clues"].is_array()) return "  (malformed item)";
  return "  " + age_tag(item) + *who + "  ·  " + std::to_string(item["clues"].size()) + " clues";
}

std::string ladder_row(const Json& ladder) {
  if (!ladder.is_object()) return "  (malformed item)";
  std::string title = field_text(ladder, "title");
  std::size_t rungs = list_size(ladder, "rungs");
  return "  " + age_tag(ladder) + (title.empty() ? std::string("Untitled ladder") : title) + "  ·  " +
         std::to_string(rungs) + " rungs";
}

// Points come from the rung's position and not from the rung itself, so moving a rung changes what
// its row shows.
std::string rung_row(std::size_t index, const Json& rung) {
  char pts[16];
  std::snprintf(pts, sizeof pts, "%5d", rung_points(index));
  return " " + std::string(pts) + " pts   " + first_chars(field_text(rung, "text"), 52);
}

std::string party_row(const Json& entry) {
  // Pairs are stored as objects and plain prompts as bare values, the two shapes that
  // make_party_item produces.
  if (entry.is_object()) return field_text(entry, "text") + "  →  " + field_text(entry, "answer");
  return shown(entry);
}

std::string rounds_status(const Json& pack) {
  return std::to_string(list_size(pack, "binary")) + " binary · " + std::to_string(list_size(pack, "oddone")) +
         " odd-one-out · " + std::to_string(list_size(pack, "guesswho")) + " guess who · " +
         std::to_string(list_size(pack, "wipeout")) + " ladder(s)";
}

// ---- Age ratings ------------------------------------------------------------

namespace {
// A missing rating, or one that whole_number cannot read, counts as 0, which the functions below
// treat as unrated.
long long rating_of(const Json& item) {
  if (!item.is_object() || !item.contains("min_age")) return 0;
  return whole_number(item["min_age"]).value_or(0);
}
}  // namespace

// Returns a label only if AGE_CHOICES contains it, because the result has to match an entry of
// that list. Any other rating shows as the first choice.
std::string age_label(const Json& item) {
  std::string label = std::to_string(rating_of(item)) + "+";
  for (auto c : AGE_CHOICES)
    if (c == label) return label;
  return std::string(AGE_CHOICES[0]);
}

// Takes the number before the plus sign, so "18+" stores 18. A choice that does not begin with a
// digit, or that means 0, removes the rating instead of storing a zero. The item must be an
// object, since erasing by key throws on other types.
void apply_age(Json& item, std::string_view choice) {
  if (!choice.empty() && choice[0] >= '0' && choice[0] <= '9') {
    long long n = std::stoll(std::string(choice.substr(0, choice.find('+'))));
    if (n > 0) {
      item["min_age"] = n;
      return;
    }
  }
  item.erase("min_age");
}

// The tag brings its own trailing space and is empty for unrated items, so rows can put it
// straight in front of their text.
std::string age_tag(const Json& item) {
  long long n = rating_of(item);
  return n > 0 ? "[" + std::to_string(n) + "+] " : "";
}

// ---- Ids --------------------------------------------------------------------

std::string category_id(std::string_view name, const Json& pack) {
  // Drops everything but letters and digits and keeps at most 20 characters, so "Film & TV" gives
  // "filmtv". The pack matters only if nothing is left: with three categories, "&&&" gives "cat4".
  std::string id;
  std::size_t n = 0;
  for (char32_t cp : code_points(name)) {
    if (!is_letter_or_digit(cp)) continue;
    if (n++ == 20) break;
    append_utf8(id, to_lower(cp));
  }
  return id.empty() ? "cat" + std::to_string(list_size(pack, "categories") + 1) : id;
}

std::string new_reveal_id(const Json& pack) {
  char id[32];
  // Built from the number of reveals, padded to at least three digits: a pack with four of them
  // gives "rv005".
  std::snprintf(id, sizeof id, "rv%03zu", list_size(pack, "reveals") + 1);
  return id;
}

// ---- Editors ------------------------------------------------------------------

std::vector<std::string> option_fields(const Json& options, std::size_t count) {
  std::vector<std::string> out;
  if (options.is_array())
    for (const auto& o : options) {
      if (out.size() == count) break;
      out.push_back(shown(o));
    }
  // Cuts or pads to exactly count entries, so callers can index up to count without checking.
  // Missing options become empty strings.
  out.resize(count);
  return out;
}

// An answer that is missing, unreadable or outside the options selects the first one, so the
// result is always a valid index as long as count is above 0.
int answer_field(const Json& item, std::size_t count) {
  if (!item.is_object()) return 0;
  auto a = whole_number(item.value("answer", Json(0))).value_or(0);
  return a >= 0 && a < static_cast<long long>(count) ? static_cast<int>(a) : 0;
}

// The question must be an object, because value() throws on other types. Wrong types inside it
// fall back to defaults.
QuestionForm question_form(const Json& q) {
  QuestionForm f;
  f.category = field_text(q, "category");
  // Clamped to 0 to 120, so a stored 200 opens in the form as 120.
  f.min_age = std::clamp<long long>(whole_number(q.value("min_age", Json(0))).value_or(0), 0, 120);
  f.text = field_text(q, "text");
  if (q.contains("image") && q["image"].is_string()) f.image = q["image"].get<std::string>();
  auto opts = option_fields(q.value("options", Json::array()), 4);
  for (std::size_t i = 0; i < 4; ++i) f.options[i] = opts[i];
  if (q.contains("option_images") && q["option_images"].is_array())
    for (std::size_t i = 0; i < 4 && i < q["option_images"].size(); ++i)
      if (q["option_images"][i].is_string() && !q["option_images"][i].get_ref<const std::string&>().empty())
        f.option_images[i] = q["option_images"][i].get<std::string>();
  f.correct = answer_field(q, 4);
  // value() returns a copy, and binding it to a const reference keeps that copy alive until the
  // function ends.
  const Json& o = q.value("options", Json::array());
  // Recognises a True/False question by exactly two options in this order. make_question writes
  // that same pair, so the tick box survives saving and reopening.
  f.true_false = o.is_array() && o.size() == 2 && lower(trim(shown(o[0]))) == "true" &&
                 lower(trim(shown(o[1]))) == "false";
  return f;
}

Outcome make_question(const QuestionForm& f, const Json& pack, const Json* old) {
  Json options = Json::array();
  // Blank options stay in the list, so indexes keep matching the answer and option_images.
  for (const auto& o : f.options) options.push_back(trim(o));
  int answer = f.correct;
  if (f.true_false) {
    if (answer != 0 && answer != 1)
      return Warning{"True / False", "For a True/False question the correct answer must be 1 (True) or 2 (False)."};
    options = Json::array({"True", "False"});
  }
  std::string text = trim(f.text);
  if (text.empty() && !f.image) return Warning{"Missing", "Add question text or a question image."};
  // Option pictures are ignored for True/False. Otherwise a picture can stand in for missing text
  // on the correct option.
  bool pictured = !f.true_false && f.option_images[static_cast<std::size_t>(answer)].has_value();
  if (options[static_cast<std::size_t>(answer)].get_ref<const std::string&>().empty() && !pictured)
    return Warning{"Missing", "The correct option needs text or an image."};

  // Starting from a copy of the old question preserves fields the form does not know about.
  Json q = old && old->is_object() ? *old : Json::object();
  // These keys are written again below only when they apply. Without the erase, a removed picture
  // or the adult mark of a former category would linger from the old question.
  for (const char* k : {"image", "option_images", "adult"}) q.erase(k);
  q["category"] = f.category;
  q["min_age"] = f.min_age;
  q["text"] = text;
  q["options"] = options;
  q["answer"] = answer;
  if (f.image) q["image"] = *f.image;
  bool any_picture = std::any_of(f.option_images.begin(), f.option_images.end(), [](auto& p) { return p.has_value(); });
  if (any_picture && !f.true_false) {
    Json pics = Json::array();
    // Options without a picture get a null to hold their place: a picture on the third option
    // alone is stored as null, null, picture, null.
    for (const auto& p : f.option_images) pics.push_back(p ? Json(*p) : Json(nullptr));
    q["option_images"] = pics;
  }
  // The adult mark is not a form field. It follows from the chosen category, which is looked up by
  // id.
  if (pack.contains("categories") && pack["categories"].is_array())
    for (const auto& c : pack["categories"])
      if (c.is_object() && field_text(c, "id") == f.category && content::is_truthy(c.value("adult", Json(false))))
        q["adult"] = true;
  return q;
}

RevealForm reveal_form(const Json& r) {
  RevealForm f;
  f.text = field_text(r, "text", "Who or what is this?");
  if (r.contains("image") && r["image"].is_string()) f.image = r["image"].get<std::string>();
  auto opts = option_fields(r.value("options", Json::array()), 6);
  for (std::size_t i = 0; i < 6; ++i) f.options[i] = opts[i];
  f.correct = answer_field(r, 6);
  return f;
}

Outcome make_reveal(const RevealForm& f, const Json& pack, const Json* old) {
  if (!f.image) return Warning{"Slow Reveal", "This round needs a picture."};
  Json options = Json::array();
  for (const auto& o : f.options)
    if (!content::is_blank(o)) options.push_back(trim(o));
  if (options.size() < 2) return Warning{"Slow Reveal", "Give at least two options."};
  // Dropping blank options shifts the indexes, so the answer is found again by its text. With "A",
  // "", "B" and the third marked, the list becomes "A", "B" and the answer 1. If two options read
  // the same, the first is taken.
  const std::string marked = trim(f.options[static_cast<std::size_t>(f.correct)]);
  if (marked.empty()) return Warning{"Slow Reveal", "The option you marked correct is empty."};
  int answer = 0;
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i] == marked) {
      answer = static_cast<int>(i);
      break;
    }
  // Only the id is carried over from the old entry, so an edited picture keeps its identity.
  // Everything else comes from the form.
  std::string id = old ? field_text(*old, "id") : "";
  Json r = Json::object();
  r["id"] = id.empty() ? new_reveal_id(pack) : id;
  std::string text = trim(f.text);
  r["text"] = text.empty() ? "Who or what is this?" : text;
  r["image"] = *f.image;
  r["options"] = options;
  r["answer"] = answer;
  return r;
}

Outcome make_binary(const BinaryForm& f) {
  if (content::is_blank(f.a) || content::is_blank(f.b))
    return Warning{"Two-option round", "Both options need text."};
  // A braced list whose elements are all pairs starting with a string becomes a JSON object. Text
  // and fact may be empty.
  Json item = {{"kind", f.kind}, {"text", trim(f.text)}, {"a", trim(f.a)},
               {"b", trim(f.b)}, {"answer", f.answer},   {"fact", trim(f.fact)}};
  apply_age(item, f.age);
  return item;
}

Outcome make_oddone(const OddForm& f) {
  if (any_blank(f.options)) return Warning{"Odd One Out", "All four options need text."};
  if (has_repeats(f.options)) return Warning{"Odd One Out", "The four options must be different."};
  Json item = {{"text", trim(f.text)}, {"options", trimmed(f.options)}, {"answer", f.answer}, {"fact", trim(f.fact)}};
  apply_age(item, f.age);
  return item;
}

Outcome make_guesswho(const GuessWhoForm& f) {
  Json clues = Json::array();
  std::size_t start = 0;
  // The bound includes the end of the text so that the last line is read even without a newline.
  // It still stops, because that line sets start to size + 1. The text "a\n\nb" gives the lines
  // "a", "" and "b", and the empty one is dropped.
  while (start <= f.clues.size()) {
    auto end = f.clues.find('\n', start);
    if (end == std::string::npos) end = f.clues.size();
    std::string line = trim(std::string_view(f.clues).substr(start, end - start));
    if (!line.empty()) clues.push_back(line);
    start = end + 1;
  }
  if (clues.size() < 2) return Warning{"Needs more clues", "Two clues minimum — one clue is just a question."};
  if (any_blank(f.options)) return Warning{"Missing options", "All four options are needed."};
  if (has_repeats(f.options)) return Warning{"Repeated options", "The four options must all be different."};
  std::string subject = trim(f.subject);
  Json item = {{"subject", subject.empty() ? "Who am I?" : subject},
               {"clues", clues},
               {"options", trimmed(f.options)},
               {"answer", f.answer},
               {"fact", trim(f.fact)}};
  apply_age(item, f.age);
  return item;
}

// A rung has no age choice of its own, as ladder_row reads the rating from the ladder.
Outcome make_rung(const RungForm& f) {
  if (content::is_blank(f.text) || any_blank(f.options))
    return Warning{"Ladder rung", "The question and all four options need text."};
  if (has_repeats(f.options)) return Warning{"Ladder rung", "The four options must be different."};
  return Json{{"text", trim(f.text)}, {"options", trimmed(f.options)}, {"answer", f.answer}};
}

Outcome make_party_item(std::string_view key, std::string_view kind, std::string_view text, std::string_view answer) {
  std::string t = trim(text);
  if (t.empty()) return Warning{"Missing", "Enter some text."};
  // Any kind other than "pair" is stored as a bare string, and the answer argument is then
  // ignored.
  if (kind != "pair") return Json(t);
  std::string a = trim(answer);
  if (a.empty()) return Warning{"Missing", "Enter the answer."};
  Json value = a;
  if (key == "numbers") {
    try {
      std::size_t used = 0;
      // A dot selects a floating-point value, otherwise the answer is stored as an integer: "3.5"
      // becomes 3.5 and "12" becomes 12.
      if (a.find('.') != std::string::npos) {
        double d = std::stod(a, &used);
        if (used != a.size() || !std::isfinite(d)) throw std::invalid_argument(a);
        value = d;
      } else {
        long long n = std::stoll(a, &used);
        // stoll stops quietly at the first character it cannot use, so "12abc" gives 12 with used
        // at 2. Comparing used with the length of 5 rejects it.
        if (used != a.size()) throw std::invalid_argument(a);
        value = n;
      }
    } catch (const std::exception&) {
      return Warning{"Not a number", "The answer must be a number."};
    }
  }
  return Json{{"text", t}, {"answer", value}};
}

// ---- Guess Who sets -----------------------------------------------------------

Json guesswho_export(const Json& pack) {
  std::string from = field_text(pack, "name");
  if (from.empty()) from = field_text(pack, "id");
  Json out = Json::object();
  out["kind"] = "ploverly-guesswho";
  out["version"] = 1;
  out["from"] = from;
  // The list is copied as it stands, and anything that is not a list is exported as an empty one.
  // guesswho_import reads this "items" key.
  out["items"] = pack.contains("guesswho") && pack["guesswho"].is_array() ? pack["guesswho"] : Json::array();
  return out;
}

namespace {

// Two sets count as the same if the correct answer and the first clue match after trim and lower.
// Sets about one person with different opening clues are therefore both kept.
std::pair<std::string, std::string> gw_key(const Json& item) {
  std::string who = lower(trim(answer_option(item).value_or("")));
  std::string clue;
  if (item.contains("clues") && item["clues"].is_array() && !item["clues"].empty())
    clue = lower(trim(shown(item["clues"][0])));
  return {who, clue};
}

// A set as the game can play it, or none.
std::optional<Json> usable_set(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  auto c = e.find("clues");
  auto o = e.find("options");
  auto a = e.find("answer");
  if (c == e.end() || !c->is_array() || o == e.end() || !o->is_array() || a == e.end() || !a->is_number_integer())
    return std::nullopt;
  Json clues = Json::array();
  for (const auto& clue : *c)
    if (!content::is_blank(shown(clue))) clues.push_back(trim(shown(clue)));
  long long answer = a->get<long long>();
  if (clues.size() < 2 || answer < 0 || answer >= static_cast<long long>(o->size())) return std::nullopt;
  // The correct option is checked before blanks are dropped, since otherwise the answer could end
  // up pointing at its neighbour.
  if (content::is_blank(shown((*o)[static_cast<std::size_t>(answer)]))) return std::nullopt;
  Json options = Json::array();
  long long kept_answer = 0;
  for (std::size_t i = 0; i < o->size(); ++i) {
    if (content::is_blank(shown((*o)[i]))) continue;
    // Counts the kept options ahead of the answer, which is its new index. With "A", "", "B", "C",
    // "D" and answer 3, "A" and "B" are counted, so the answer becomes 2, still "C".
    if (static_cast<long long>(i) < answer) ++kept_answer;
    options.push_back(trim(shown((*o)[i])));
  }
  // The count is taken after blanks are dropped, so five options with one blank pass, and four
  // with one blank do not.
  if (options.size() != 4) return std::nullopt;
  std::string subject = trim(field_text(e, "subject"));
  Json set = {{"subject", subject.empty() ? "Who am I?" : subject},
              {"clues", clues},
              {"options", options},
              {"answer", kept_answer},
              {"fact", field_text(e, "fact")}};
  // A rating of 0 is left out, because a missing min_age already reads as 0.
  if (auto age = e.contains("min_age") ? whole_number(e["min_age"]) : std::nullopt; age && *age != 0)
    set["min_age"] = *age;
  return set;
}

}  // namespace

std::optional<ImportCount> guesswho_import(Json& pack, const Json& incoming) {
  if (!incoming.is_object()) return std::nullopt;
  const Json* items = nullptr;
  // Accepts either an exported set file or a whole pack. If both keys are present, "items" is
  // used, even when it is not a list.
  if (incoming.contains("items"))
    items = &incoming["items"];
  else if (incoming.contains("guesswho"))
    items = &incoming["guesswho"];
  if (!items || !items->is_array() || items->empty()) return std::nullopt;
  // Comes after the checks on the incoming data, so a file with nothing to import leaves the pack
  // untouched.
  if (!pack.contains("guesswho") || !pack["guesswho"].is_array()) pack["guesswho"] = Json::array();
  Json& sets = pack["guesswho"];
  std::vector<std::pair<std::string, std::string>> held;
  for (const auto& s : sets) held.push_back(gw_key(s));
  ImportCount count;
  for (const auto& e : *items) {
    auto set = usable_set(e);
    if (!set) {
      ++count.unusable;
      continue;
    }
    auto key = gw_key(*set);
    if (std::find(held.begin(), held.end(), key) != held.end()) {
      ++count.already;
      continue;
    }
    // Remembering the new key also catches repeats within the incoming list: the second copy
    // counts as already here.
    held.push_back(key);
    sets.push_back(*set);
    ++count.added;
  }
  return count;
}

// The number added is shown even when it is zero, and the other two only when they are not, as in
// "3 added, 1 already here".
std::string import_summary(const ImportCount& c) {
  std::string s = std::to_string(c.added) + " added";
  if (c.already) s += ", " + std::to_string(c.already) + " already here";
  if (c.unusable) s += ", " + std::to_string(c.unusable) + " skipped as unusable";
  return s;
}

}  // namespace ploverly::designer
