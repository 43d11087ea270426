/*
 * Decides whether two short texts say the same thing by folding both into lists of plain
 * lower-case words and comparing the lists. Each text goes through one chain: split into words,
 * drop a leading article, turn number words into digits, then respell British words. Since both
 * sides take the same chain, a rule may produce an odd word without harm, as long as it does so
 * for both. Plurals are left out of the folding and settled at comparison time, where two words
 * match if they share a possible singular. The order of the steps matters, because each one
 * expects the lower-case, punctuation-free words made by the first. The only lasting state is two
 * lookup tables, built on first use and then just read.
 */
#include "server/rounds/lie_compare.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/text_util.h"
#include "server/core/msg_fields.h"

namespace ploverly {
namespace {

// ---- characters ----------------------------------------------------------

// Latin letters with accents, U+00C0 to U+017F, as plain lower-case ASCII
// ("" for the two signs in that range, which separate words).
constexpr std::array<const char*, 0x180 - 0xC0> LATIN = {
    // U+00C0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00D0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "ss",
    // U+00E0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00F0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",
    // U+0110
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",
    // U+0120
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",
    // U+0130
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",
    // U+0140
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",
    // U+0150
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",
    // U+0160
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    // U+0170
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",
};

// Marks that follow a letter and are dropped, so "e" plus U+0301 folds like the single character
// "é". The joiner U+200D also lies in the separator range, so this test has to run first or the
// joiner would split a word.
bool combining(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         c == 0x200D;
}

// An apostrophe joins its word ("dog's" is one word, as "dogs" is).
bool apostrophe(char32_t c) { return c == '\'' || c == '`' || c == 0x2018 || c == 0x2019 || c == 0x02BC || c == 0xB4; }

// Punctuation, symbols and spaces: they only separate words.
bool separator(char32_t c) {
  // ASCII that is neither letter nor digit separates words. Apostrophes, "&" and the marks inside
  // digit groups would also match here, so words_of deals with them before it asks this function.
  if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || c == 0x1680;
}

bool digit(char32_t c) { return c >= '0' && c <= '9'; }

// Lower-case words of the text: invisible characters, accents and apostrophes
// gone, punctuation splitting words, "&" read as "and". Digit groups stay
// whole ("1,000" is "1000"; "2.50" is "2.5").
std::vector<std::string> words_of(std::string_view text) {
  // The same invisible characters a player's name loses.
  const std::string visible = content::lower(msg::clean_name(std::string(text), std::string::npos));
  // Decoded to code points first because the digit test below looks one character back and one
  // ahead. The loop has no step of its own; decode moves i on.
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < visible.size();) cps.push_back(msg::decode(visible, i));

  std::vector<std::string> words;
  std::string word;
  // An empty word is not stored, so a run of separators such as ", " makes one break. The clear
  // brings the moved-from string back to a known empty state.
  auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (combining(c) || apostrophe(c)) continue;
    // Both direct neighbours must be digits: the comma in "1,000" vanishes, while the one in "3,
    // 4" is followed by a space and splits the words.
    const bool between_digits = i > 0 && digit(cps[i - 1]) && i + 1 < cps.size() && digit(cps[i + 1]);
    if (c == ',' && between_digits) continue;
    if (c == '.' && between_digits) {
      word += '.';
      continue;
    }
    // "&" becomes a word of its own even without spaces around it: "R&B" gives "r", "and", "b".
    if (c == '&') {
      end_word();
      words.emplace_back("and");
      continue;
    }
    // The range check keeps the index inside LATIN. An empty entry ends the word, so "3×4" gives
    // "3" and "4"; other entries may add two letters, as "ß" adds "ss".
    if (c >= 0xC0 && c < 0x180) {
      if (*LATIN[c - 0xC0] == '\0') {
        end_word();
      } else {
        word += LATIN[c - 0xC0];
      }
      continue;
    }
    if (separator(c)) {
      end_word();
      continue;
    }
    // ASCII capitals are lowered here; characters of other scripts go into the word as they are.
    msg::encode(word, c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  end_word();

  // Trims decimals so that equal values are spelt alike: "2.50" becomes "2.5", and "3.00" becomes
  // "3." and then "3". Words without a dot are skipped, otherwise "100" would shrink to "1".
  for (auto& w : words) {
    const auto dot = w.find('.');
    if (dot == std::string::npos) continue;
    while (w.back() == '0') w.pop_back();
    if (w.back() == '.') w.pop_back();
  }
  return words;
}

// ---- numbers ---------------------------------------------------------------

enum class Num { none, unit, teen, ten, hundred, scale };

// One number word: `kind` decides what it may follow, `value` is added or multiplied in, and
// `ordinal` ends the number it belongs to.
struct NumWord {
  Num kind;
  std::int64_t value;
  bool ordinal;
};

// Built once, on the first call. "ten" is filed as a teen and not with "twenty" and the other
// tens, because a unit may follow a ten: "twenty one" is a number, "ten one" is not.
const std::unordered_map<std::string, NumWord>& number_words() {
  static const std::unordered_map<std::string, NumWord> table = [] {
    std::unordered_map<std::string, NumWord> t;
    const char* units[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    const char* unit_th[] = {"zeroth", "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth"};
    const char* teens[] = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                           "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    const char* teen_th[] = {"tenth",     "eleventh",  "twelfth",     "thirteenth", "fourteenth",
                             "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};
    const char* tens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    const char* ten_th[] = {"twentieth", "thirtieth",  "fortieth",  "fiftieth",
                            "sixtieth",  "seventieth", "eightieth", "ninetieth"};
    for (int i = 0; i < 10; ++i) {
      t[units[i]] = {Num::unit, i, false};
      t[unit_th[i]] = {Num::unit, i, true};
      t[teens[i]] = {Num::teen, 10 + i, false};
      t[teen_th[i]] = {Num::teen, 10 + i, true};
    }
    // Starts at twenty: i = 3 gives "fifty" the value 20 + 10 * 3 = 50.
    for (int i = 0; i < 8; ++i) {
      t[tens[i]] = {Num::ten, 20 + 10 * i, false};
      t[ten_th[i]] = {Num::ten, 20 + 10 * i, true};
    }
    t["hundred"] = {Num::hundred, 100, false};
    t["hundredth"] = {Num::hundred, 100, true};
    t["thousand"] = {Num::scale, 1000, false};
    t["thousandth"] = {Num::scale, 1000, true};
    t["million"] = {Num::scale, 1000000, false};
    t["millionth"] = {Num::scale, 1000000, true};
    t["billion"] = {Num::scale, 1000000000, false};
    t["billionth"] = {Num::scale, 1000000000, true};
    return t;
  }();
  return table;
}

bool all_digits(const std::string& w) {
  // The limit of 12 digits keeps std::stoll from overflowing in numbers_as_digits. Longer digit
  // strings stay plain text.
  if (w.empty() || w.size() > 12) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

// "1st", "22nd", "3rd", "4th": the digits, else empty.
std::string digit_ordinal(const std::string& w) {
  // Needs at least one digit before the two-letter suffix. The suffix is not checked against the
  // digit, so "22th" is taken like "22nd".
  if (w.size() < 3) return "";
  const std::string suffix = w.substr(w.size() - 2), digits = w.substr(0, w.size() - 2);
  if ((suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") && all_digits(digits)) return digits;
  return "";
}

// May a number word of kind `next` carry on a number whose last word was of
// kind `last`? ("twenty one" yes, "one two" no.)
bool continues(Num last, Num next) {
  // A hundred may follow any number below it, so "nineteen hundred" is 1900. A scale may follow
  // anything that has already begun a number, as in "two hundred thousand".
  switch (next) {
    case Num::unit: return last == Num::ten || last == Num::hundred || last == Num::scale;
    case Num::teen:
    case Num::ten: return last == Num::hundred || last == Num::scale;
    case Num::hundred: return last == Num::unit || last == Num::teen || last == Num::ten;
    case Num::scale: return last != Num::none;
    case Num::none: return false;
  }
  return false;
}

// Runs of number words as one number in digits: "twenty one" is "21", "one
// hundred and six" is "106", "2 million" is "2000000", "twenty first" and
// "21st" are both "21th".
std::vector<std::string> numbers_as_digits(const std::vector<std::string>& in) {
  const auto& table = number_words();
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < in.size()) {
    // `total` holds the groups closed by a scale word, `current` the group being built. "two
    // hundred and six thousand five" runs current 2, 200, 206; "thousand" moves 206000 to total
    // and clears current; "five" makes 5, and the sum is 206005.
    std::int64_t total = 0, current = 0;
    Num last = Num::none;
    bool ordinal = false, too_big = false;
    std::size_t j = i;
    // Digits start a number only when "hundred" or a scale word comes next. They count as a unit,
    // so either word may follow; digits on their own fall through and are copied unchanged.
    if (all_digits(in[j]) && j + 1 < in.size()) {
      const auto it = table.find(in[j + 1]);
      if (it != table.end() && (it->second.kind == Num::scale || it->second.kind == Num::hundred)) {
        current = std::stoll(in[j]);
        last = Num::unit;
        ++j;
      }
    }
    // An ordinal closes its number, so whatever follows it begins a new one.
    while (j < in.size() && !ordinal) {
      auto it = table.find(in[j]);
      std::size_t used = 1;
      // "and" inside a number: "one hundred and six".
      if (in[j] == "and" && last != Num::none && j + 1 < in.size()) {
        // "and" joins only after a hundred or a scale and before a smaller number word. Otherwise
        // the number ends before it: "two and three" gives "2", "and", "3".
        it = table.find(in[j + 1]);
        if (it == table.end() || (it->second.kind != Num::unit && it->second.kind != Num::teen &&
                                  it->second.kind != Num::ten) ||
            !(last == Num::hundred || last == Num::scale))
          break;
        used = 2;
      }
      if (it == table.end() || (last != Num::none && !continues(last, it->second.kind))) break;
      const NumWord& n = it->second;
      // A number too big for the arithmetic is left as it was written.
      if (n.kind == Num::hundred) {
        // With nothing counted yet the factor is 1, so a bare "hundred" is 100.
        too_big = __builtin_mul_overflow(current == 0 ? 1 : current, std::int64_t{100}, &current);
      } else if (n.kind == Num::scale) {
        std::int64_t part = 0;
        // The scale multiplies just its own group, and `||` skips the addition when the product
        // has already overflowed, for example 999999999999 times a billion.
        too_big = __builtin_mul_overflow(current == 0 ? 1 : current, n.value, &part) ||
                  __builtin_add_overflow(total, part, &total);
        current = 0;
      } else {
        too_big = __builtin_add_overflow(current, n.value, &current);
      }
      if (too_big) break;
      last = n.kind;
      ordinal = n.ordinal;
      j += used;
    }
    // "second" alone is the unit of time, not the ordinal.
    if (last == Num::unit && ordinal && j == i + 1 && in[i] == "second") last = Num::none;
    std::int64_t value = 0;
    // Resetting `last` sends an overflowing number down the same path as an ordinary word: its
    // first word is copied and the scan resumes at the next one.
    if (too_big || __builtin_add_overflow(total, current, &value)) last = Num::none;
    if (last == Num::none) {
      const std::string d = digit_ordinal(in[i]);
      out.push_back(d.empty() ? in[i] : d + "th");
      ++i;
      continue;
    }
    // Ordinals all end in "th", whatever the English suffix, so "first" and "1st" both become
    // "1th". At least one word was consumed here, so i moves forward.
    out.push_back(std::to_string(value) + (ordinal ? "th" : ""));
    i = j;
  }
  return out;
}

// ---- spelling --------------------------------------------------------------

// British spellings that no rule below covers, as American ones.
const std::unordered_map<std::string, std::string>& spellings() {
  static const std::unordered_map<std::string, std::string> table = {
      {"centre", "center"},        {"centres", "centers"},     {"metre", "meter"},
      {"metres", "meters"},        {"litre", "liter"},         {"litres", "liters"},
      {"theatre", "theater"},      {"theatres", "theaters"},   {"fibre", "fiber"},
      {"calibre", "caliber"},      {"sabre", "saber"},         {"sombre", "somber"},
      {"spectre", "specter"},      {"lustre", "luster"},       {"meagre", "meager"},
      {"sceptre", "scepter"},      {"manoeuvre", "maneuver"},  {"grey", "gray"},
      {"greys", "grays"},          {"tyre", "tire"},           {"tyres", "tires"},
      {"kerb", "curb"},            {"plough", "plow"},         {"aluminium", "aluminum"},
      {"cheque", "check"},         {"programme", "program"},   {"programmes", "programs"},
      {"sulphur", "sulfur"},       {"pyjamas", "pajamas"},     {"moustache", "mustache"},
      {"defence", "defense"},      {"offence", "offense"},     {"licence", "license"},
      {"pretence", "pretense"},    {"ageing", "aging"},        {"doughnut", "donut"},
      {"doughnuts", "donuts"},     {"axe", "ax"},              {"cosy", "cozy"},
      {"sceptic", "skeptic"},      {"sceptical", "skeptical"}, {"mould", "mold"},
      {"smoulder", "smolder"},     {"catalogue", "catalog"},   {"dialogue", "dialog"},
      {"analogue", "analog"},      {"jewellery", "jewelry"},   {"travelled", "traveled"},
      {"travelling", "traveling"}, {"traveller", "traveler"},  {"cancelled", "canceled"},
      {"counsellor", "counselor"}, {"woollen", "woolen"},      {"jeweller", "jeweler"},
      {"modelling", "modeling"},   {"labelled", "labeled"},    {"fuelled", "fueled"},
      {"paediatric", "pediatric"}, {"encyclopaedia", "encyclopedia"},
      {"anaemia", "anemia"},       {"haemoglobin", "hemoglobin"},
      {"oesophagus", "esophagus"}, {"foetus", "fetus"},        {"oestrogen", "estrogen"},
      {"mum", "mom"},              {"storey", "story"},
      {"pedlar", "peddler"},       {"draught", "draft"},       {"gaol", "jail"},
      {"practise", "practice"},    {"enrol", "enroll"},        {"fulfil", "fulfill"},
      {"skilful", "skillful"},     {"wilful", "willful"},      {"whisky", "whiskey"},
  };
  return table;
}

// The size test comes first because the unsigned subtraction would wrap for a word shorter than
// the ending.
bool ends_with(const std::string& w, std::string_view end) {
  return w.size() >= end.size() && w.compare(w.size() - end.size(), end.size(), end) == 0;
}

// Words ending in "our" that are spelt so on both sides of the Atlantic.
bool our_everywhere(const std::string& w) {
  static const char* words[] = {"detour", "devour", "contour", "velour", "amour", "paramour", "troubadour",
                                "glamour", "hour", "flour", "scour", "tour", "four", "pour", "your", "sour",
                                "dour", "our", "lour"};
  for (const char* x : words)
    if (w == x) return true;
  return false;
}

std::string american(std::string w) {
  // Whole words only, and before the rules, so a listed word takes its table spelling and goes no
  // further.
  if (const auto it = spellings().find(w); it != spellings().end()) return it->second;
  // colour, labour, neighbour, flavour, honour (and their -ed, -ing, -s forms).
  for (std::string_view tail : {"our", "ours", "oured", "ouring", "ourite", "ourites", "ourable"}) {
    // At least two letters must stand before the ending, which leaves "four" and "tours" alone.
    // For "colours" the stem is "colour", and erasing index 7 - 4 + 1 = 4 gives "colors".
    if (ends_with(w, tail) && w.size() >= tail.size() + 2) {
      const std::string stem = w.substr(0, w.size() - tail.size()) + "our";
      // Checking the rebuilt stem covers inflected forms too: "scours" is looked up as "scour".
      // Without the list "flour" would turn into "flor".
      if (our_everywhere(stem)) break;
      w.erase(w.size() - tail.size() + 1, 1);  // the "u"
      return w;
    }
  }
  // realise, organisation, analyse: "s" for "z" after "i" or "y".
  for (std::string_view tail : {"ise", "ised", "ises", "ising", "isation", "isations", "yse", "ysed", "ysing"}) {
    // Four letters must come before the ending, so "noise" and "wise" stay. "realise" changes at
    // index 7 - 3 + 1 = 5. "promise" becomes "promize", which is harmless because the other text
    // gets the same change.
    if (ends_with(w, tail) && w.size() >= tail.size() + 4) {
      w[w.size() - tail.size() + 1] = 'z';
      return w;
    }
  }
  return w;
}

// ---- plurals ---------------------------------------------------------------

// The word and what it would be without a plural ending: "paws" paw, "boxes"
// box, "berries" berry, "potatoes" potato (and, harmlessly, "shoes" sho).
std::vector<std::string> singulars(const std::string& w) {
  std::vector<std::string> out{w};
  // Words in "ss" are left out, so "glass" does not yield "glas".
  if (w.size() >= 3 && w.back() == 's' && !ends_with(w, "ss")) out.push_back(w.substr(0, w.size() - 1));
  // Shorter words such as "pies" get their singular "pie" from the plain "s" rule above.
  if (w.size() >= 5 && ends_with(w, "ies")) out.push_back(w.substr(0, w.size() - 3) + "y");
  if (w.size() >= 4 && ends_with(w, "es")) {
    const std::string stem = w.substr(0, w.size() - 2);
    // "es" comes off only after these sounds; "planes" therefore yields "plane" but not "plan".
    if (ends_with(stem, "s") || ends_with(stem, "x") || ends_with(stem, "z") || ends_with(stem, "ch") ||
        ends_with(stem, "sh") || ends_with(stem, "o"))
      out.push_back(stem);
  }
  return out;
}

bool same_word(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // One shared form is enough, so the plural may be on either side: "boxes" yields "boxes", "boxe"
  // and "box", and the last one meets "box".
  const auto sa = singulars(a), sb = singulars(b);
  for (const auto& x : sa)
    for (const auto& y : sb)
      if (x == y) return true;
  return false;
}

std::vector<std::string> folded(std::string_view text) {
  std::vector<std::string> w = words_of(text);
  // The article goes only if another word remains, so a text that is just "the" does not become
  // empty. It goes before the numbers are read, which makes "a hundred" the single word "100".
  if (w.size() > 1 && (w[0] == "a" || w[0] == "an" || w[0] == "the")) w.erase(w.begin());
  w = numbers_as_digits(w);
  for (auto& x : w) x = american(std::move(x));
  return w;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += w;
  return s;
}

}  // namespace

bool same_as_truth(std::string_view lie, std::string_view truth) {
  const auto a = folded(lie), b = folded(truth);
  // Without this, two texts of pure punctuation would both have zero words, the loop below would
  // find no difference and they would count as equal.
  if (a.empty() || b.empty()) return false;
  // Spaces do not count: "ice cream" is "icecream", "forty-two" is "42".
  if (a.size() == b.size()) {
    // Word by word first, since this allows a plural in any position: "dogs house" matches "dog
    // houses". The joined comparison at the end sees only the ending of the whole text.
    bool all = true;
    for (std::size_t i = 0; i < a.size() && all; ++i) all = same_word(a[i], b[i]);
    if (all) return true;
  }
  // Spaces do not count: "ice cream" is "icecream", "forty-two" is "42", and
  // "ice creams" is its plural.
  return same_word(joined(a), joined(b));
}

}  // namespace ploverly
