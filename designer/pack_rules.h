#pragma once
// What Packwright knows about a pack apart from its windows: the rows its
// lists show, the ids it gives, the checks before saving, and how each editor
// turns what was typed into a pack entry (or a warning). Kept free of Tk, so
// every rule here is tested on its own.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly::designer {

/// The pack's list-valued keys, in the order the window knows them.
inline constexpr std::array<std::string_view, 11> SECTIONS{
    "categories", "questions", "reveals", "binary", "oddone", "guesswho",
    "wipeout",    "numbers",   "lies",    "prompts", "draw_prompts"};

/// The ratings offered for a bonus item.
inline constexpr std::array<std::string_view, 4> AGE_CHOICES{"Everyone (no rating)", "12+", "15+", "18+"};

/// Points for each rung of a ladder (rungs after the tenth show the last).
inline constexpr std::array<int, 10> WIPEOUT_POINTS{100, 150, 250, 400, 600, 900, 1300, 1800, 2400, 3000};
int rung_points(std::size_t index);

/// A refused OK: the warning's title and text.
struct Warning {
  std::string title, text;
  bool operator==(const Warning&) const = default;
};
/// What an editor's OK gives: the entry to store, or why not.
using Outcome = std::variant<Json, Warning>;

// ---- The pack as a whole --------------------------------------------------

/// A new pack: empty id and name, version 1.0.0 and every section empty.
Json blank_pack();
/// Adds an empty list for every section the pack lacks (or holds as no list).
void normalise(Json& pack);
/// The first reason the pack cannot be saved yet, or none.
std::optional<std::string> validate(const Json& pack);
/// The pack's file text: UTF-8 JSON, one-space indentation, non-ASCII as it is.
std::string pack_text(const Json& pack);
/// The id a pack without one gets from its name ("Pub Quiz! 2" → "pub-quiz-2").
std::string slug(std::string_view name);
/// The ids held by the ".json" files of `packs` (a file without a readable
/// id counts by its file name without ".json").
std::vector<std::string> taken_ids(const std::filesystem::path& packs);
/// Gives the pack an id when it has none (its slug, numbered while taken).
void ensure_id(Json& pack, const std::filesystem::path& packs);
/// The window's status line: "{n} question(s), {r} picture(s)…".
std::string pack_status(const Json& pack);

// ---- Rows of the lists -----------------------------------------------------

std::string question_label(const Json& question);
std::string question_row(std::size_t index, const Json& question);
std::string category_row(const Json& category);
/// "⚠ needs a picture", "🖼" or "⚠ no picture", then the correct option.
std::string reveal_row(std::size_t index, const Json& reveal);
std::string binary_row(const Json& item);
std::string oddone_row(const Json& item);
std::string guesswho_row(const Json& item);
std::string ladder_row(const Json& ladder);
std::string rung_row(std::size_t index, const Json& rung);
/// A party-round entry: the text, or "{text}  →  {answer}" for a pair.
std::string party_row(const Json& entry);
/// "{n} binary · {n} odd-one-out · {n} guess who · {n} ladder(s)".
std::string rounds_status(const Json& pack);

// ---- Age ratings -----------------------------------------------------------

/// The choice showing the item's rating ("18+", or "Everyone (no rating)").
std::string age_label(const Json& item);
/// Sets "min_age" from a choice ("15+" → 15), or removes it.
void apply_age(Json& item, std::string_view choice);
/// "[{n}+] " in front of a rated item's row.
std::string age_tag(const Json& item);

// ---- Ids the editors give --------------------------------------------------

/// A new category's id: the lower-cased letters and digits of its name (any
/// script), at most 20 characters, else "cat{n}".
std::string category_id(std::string_view name, const Json& pack);
/// A new reveal's id: "rv" and three digits, one more than the reveals held.
std::string new_reveal_id(const Json& pack);

// ---- The editors' OK ---------------------------------------------------------

struct QuestionForm {
  std::string category;
  long long min_age = 0;
  std::string text;
  std::optional<std::string> image;
  std::array<std::string, 4> options;
  std::array<std::optional<std::string>, 4> option_images;
  int correct = 0;  ///< 0..3
  bool true_false = false;
};
/// The question to store; `old` (when editing) keeps the fields not shown.
Outcome make_question(const QuestionForm& form, const Json& pack, const Json* old);
/// The form a question opens with.
QuestionForm question_form(const Json& question);

struct RevealForm {
  std::string text;
  std::optional<std::string> image;
  std::array<std::string, 6> options;
  int correct = 0;
};
Outcome make_reveal(const RevealForm& form, const Json& pack, const Json* old);
RevealForm reveal_form(const Json& reveal);

struct BinaryForm {
  std::string kind = "realfake", text, a, b, fact, age;
  int answer = 0;
};
Outcome make_binary(const BinaryForm& form);
struct OddForm {
  std::string text, fact, age;
  std::array<std::string, 4> options;
  int answer = 0;
};
Outcome make_oddone(const OddForm& form);
struct GuessWhoForm {
  std::string subject, clues, fact, age;  ///< clues one per line
  std::array<std::string, 4> options;
  int answer = 0;
};
Outcome make_guesswho(const GuessWhoForm& form);
struct RungForm {
  std::string text;
  std::array<std::string, 4> options;
  int answer = 0;
};
Outcome make_rung(const RungForm& form);
/// A party-round entry: `kind` "str" or "pair"; for "numbers" the answer is a number.
Outcome make_party_item(std::string_view key, std::string_view kind, std::string_view text, std::string_view answer);

/// `options` as the dialog's fields show them: padded with empty text or cut.
std::vector<std::string> option_fields(const Json& options, std::size_t count);
/// A stored answer as a radio choice within `count` fields (0 when outside).
int answer_field(const Json& item, std::size_t count);

// ---- Guess Who sets ------------------------------------------------------

/// The set file for export.
Json guesswho_export(const Json& pack);
struct ImportCount {
  int added = 0, already = 0, unusable = 0;
};
/// Adds the usable, new sets of `incoming` (a set file or a pack) to the pack.
/// Returns none when the file holds no sets at all.
std::optional<ImportCount> guesswho_import(Json& pack, const Json& incoming);
/// "{added} added, {n} already here, {n} skipped as unusable".
std::string import_summary(const ImportCount& count);

// ---- Text helpers --------------------------------------------------------

/// A field "taken as text" (the fallback when the item is no object, or the
/// field is missing or null).
std::string field_text(const Json& item, std::string_view key, std::string_view fallback = "");
/// The length of a list field; 0 when it is missing or not a list.
std::size_t list_size(const Json& item, std::string_view key);

/// At most `n` characters (code points) of `s`.
std::string first_chars(std::string_view s, std::size_t n);
/// A value as the lists show it (text as it is, anything else as JSON).
std::string shown(const Json& v);

}  // namespace ploverly::designer
