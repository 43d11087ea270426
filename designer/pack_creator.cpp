// The item editors: questions, slow-reveal pictures, the extra rounds (two
// options, odd one out, guess who, wipeout ladders) and the party-round lists.
// Each dialog copies its starting values from the pack; the pack changes only
// when OK succeeds (the ladder window changes it at once).
#include <fstream>

#include "content/pack_loader.h"
#include "content/text_util.h"
#include "designer/imgpreview.h"
#include "designer/pack_rules.h"
#include "designer/packwright.h"
#include "designer/style.h"
#include "designer/widgets.h"

namespace ploverly::designer {
namespace fs = std::filesystem;
using desktop::Args;
using desktop::Obj;
using namespace style;

namespace {

// Radio captions counted from 1, while the chosen position is counted from 0. numbered(4) gives
// "1" to "4", and picking "3" is read back as 2, which is why the dialogs clamp to 0..3.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(std::to_string(i));
  return out;
}
std::vector<std::string> age_choices() { return {AGE_CHOICES.begin(), AGE_CHOICES.end()}; }

// Stores an editor's outcome: a warning keeps the dialog open.
template <class Store>
bool settle(DesignerHooks& hooks, Outcome outcome, Store store) {
  // An Outcome carries either a Warning or the finished Json. On a warning the store callback is
  // not run, so the pack is untouched and the false result leaves the dialog open for correction.
  if (auto* w = std::get_if<Warning>(&outcome)) {
    hooks.warning(w->title, w->text);
    return false;
  }
  // The callback runs before settle returns, so the callers' lambdas may capture their locals by
  // reference.
  store(std::move(std::get<Json>(outcome)));
  return true;
}

// Writes one entry back into a list of the pack. Without an index it appends; with one it replaces
// that element, unless the list is now too short. In a list of three, index 1 overwrites the
// second entry and index 3 adds a fourth. A list that is missing or of the wrong type becomes an
// empty array first.
void put(Json& list, std::optional<std::size_t> index, Json entry) {
  if (!list.is_array()) list = Json::array();
  if (index && *index < list.size())
    list[*index] = std::move(entry);
  else
    list.push_back(std::move(entry));
}

}  // namespace

// ---- Questions ---------------------------------------------------------------

void PackwrightWindow::add_q() { q_dialog(std::nullopt); }
// The selected row number is used directly as the index into pack_["questions"], so the list must
// show the entries in pack order. With no selection nothing happens.
void PackwrightWindow::edit_q() {
  if (auto r = sel(widgets::QUESTIONS)) q_dialog(static_cast<std::size_t>(*r));
}
void PackwrightWindow::del_qs() { delete_many(widgets::QUESTIONS, pack_["questions"], "questions"); }

// Opens the question editor, for a new question when index is none. A question has to belong to a
// category, so the method stops with a hint when the pack has none; this also guarantees that
// ids.front() below has something to return.
void PackwrightWindow::q_dialog(std::optional<std::size_t> index) {
  const Json& cats = pack_["categories"];
  if (!cats.is_array() || cats.empty()) {
    hooks_.info("Add a category first", "Create at least one category before adding questions.");
    return;
  }
  std::vector<std::string> ids;
  for (const auto& c : cats) ids.push_back(field_text(c, "id"));
  Json old;
  // The entry is copied, not referenced, so the list can change while the dialog is open. `old`
  // stays null when adding.
  if (index && *index < pack_["questions"].size()) old = pack_["questions"][*index];
  QuestionForm f;
  // An entry that isn't an object is opened as a blank question, but the index is kept, so saving
  // puts a proper question in its place.
  if (old.is_object()) {
    f = question_form(old);
  } else {
    f.category = ids.front();
  }
  Dialog& d = open_dialog("Question");
  d.combo("Category", ids, f.category);
  d.spin("Min age", f.min_age);
  d.entry("Question", f.text, 46);
  // Pictures are shrunk when they are chosen and stored inside the pack, so these limits keep the
  // file small. A 1024 × 768 picture becomes 512 × 384 for the question and 256 × 192 for an
  // option; smaller ones keep their size.
  auto question_picture = [](const fs::path& p) { return imgpreview::encode_logo(p, 512); };
  auto option_picture = [](const fs::path& p) { return imgpreview::encode_logo(p, 256); };
  d.image("Question image (optional)", f.image, question_picture);
  for (int n = 1; n <= 4; ++n) {
    // Each caption is also the key for reading the field back, so the strings built here and in
    // the handler must match exactly. They count from 1, the arrays from 0.
    d.entry("Option " + std::to_string(n), f.options[n - 1], 46);
    d.image("Option " + std::to_string(n) + " image (optional)", f.option_images[n - 1], option_picture);
  }
  d.radio("Correct", numbered(4), f.correct);
  // Held in a variable because the handler needs the identical text to find the checkbox again.
  const std::string tf = "True / False question  (ignores the options above; 1 = True, 2 = False)";
  d.check(tf, f.true_false);
  d.buttons([this, &d, index, old, tf] {
    // The handler reads every field into a fresh form rather than changing f, so a rejected
    // attempt leaves nothing behind and the next press starts from what the dialog shows.
    QuestionForm form;
    form.category = d.get("Category");
    // Holds the age to 0..120 whatever was typed: 150 is stored as 120 and -3 as 0.
    form.min_age = std::clamp(d.get_int("Min age"), 0, 120);
    form.text = d.get("Question");
    form.image = d.image_value("Question image (optional)");
    for (int n = 1; n <= 4; ++n) {
      form.options[n - 1] = d.get("Option " + std::to_string(n));
      form.option_images[n - 1] = d.image_value("Option " + std::to_string(n) + " image (optional)");
    }
    form.correct = std::clamp(d.get_int("Correct"), 0, 3);
    form.true_false = d.get_bool(tf);
    // make_question also gets the entry being edited, or null for a new one. The copy captured
    // with the handler is what keeps that pointer valid while the call runs.
    return settle(hooks_, make_question(form, pack_, old.is_object() ? &old : nullptr), [&](Json q) {
      put(pack_["questions"], index, std::move(q));
      refresh();
    });
  });
}

// ---- Slow-reveal pictures ------------------------------------------------------

void PackwrightWindow::add_rv() { rv_dialog(std::nullopt); }
void PackwrightWindow::edit_rv() {
  if (auto r = sel(widgets::REVEALS)) rv_dialog(static_cast<std::size_t>(*r));
}
void PackwrightWindow::del_rvs() { delete_many(widgets::REVEALS, pack_["reveals"], "pictures"); }

// Works like q_dialog, with six options instead of four and no category needed. A missing or
// malformed entry starts with the standard prompt, no picture and the first option marked correct.
void PackwrightWindow::rv_dialog(std::optional<std::size_t> index) {
  Json old;
  if (index && *index < pack_["reveals"].size()) old = pack_["reveals"][*index];
  RevealForm f = old.is_object() ? reveal_form(old) : RevealForm{"Who or what is this?", std::nullopt, {}, 0};
  Dialog& d = open_dialog("Slow Reveal picture");
  d.note(
      "A picture that uncovers block by block. Players guess from six\noptions — the earlier they call it, the more "
      "it's worth.\nBest results: a wide image, and a subject that ISN'T dead centre\n(centre blocks land early and "
      "give it away).");
  d.entry("Prompt shown above the picture", f.text, 46);
  // Reveal pictures go through their own encoder with a larger limit than question images, since
  // they fill the screen: 2400 × 1600 is stored as 1200 × 800.
  d.image("Picture (required)", f.image, [](const fs::path& p) { return imgpreview::encode_reveal(p); });
  for (int n = 1; n <= 6; ++n) d.entry("Option " + std::to_string(n), f.options[n - 1], 46);
  d.radio("Correct", numbered(6), f.correct);
  d.buttons([this, &d, index, old] {
    RevealForm form;
    form.text = d.get("Prompt shown above the picture");
    form.image = d.image_value("Picture (required)");
    for (int n = 1; n <= 6; ++n) form.options[n - 1] = d.get("Option " + std::to_string(n));
    // Six options, so the position runs from 0 to 5; the matching captions are "1" to "6".
    form.correct = std::clamp(d.get_int("Correct"), 0, 5);
    return settle(hooks_, make_reveal(form, pack_, old.is_object() ? &old : nullptr), [&](Json r) {
      put(pack_["reveals"], index, std::move(r));
      refresh();
    });
  });
}

// ---- Extra rounds ----------------------------------------------------------------

void PackwrightWindow::build_rounds(const std::string& parent) {
  auto& t = tcl_;
  ui::label(t, parent + ".title", "Extra round types", "heading");
  ui::label(t, parent + ".note",
            "Content for the newer rounds. All optional — a pack with none of these simply won't schedule them.",
            "note");
  t({"pack", parent + ".title", "-anchor", "w"});
  t({"pack", parent + ".note", "-anchor", "w", "-pady", Obj::list({0, 8})});
  // One row of the table below: everything that differs between the round types. The layout loop
  // then treats them alike, so another round type needs a table row plus its list in
  // refresh_rounds. `key` becomes part of the widget path, so it has to agree with the widgets::
  // constant for that list.
  struct Kind {
    const char* key;
    const char* heading;
    const char* note;
    int rows;
    bool multi;
    std::vector<ui::ButtonSpec> buttons;
  };
  // Three of the lists allow several rows to be selected, because their Delete goes through
  // delete_many. The ladder list is single: del_wipe and edit_wipe act on one ladder.
  const std::vector<Kind> kinds{
      {"binary", "Hi-Lo / Before or After / Real or Fake", "Two options, one gut call.", 6, true,
       {{"add", "Add", [this] { add_bin(); }},
        {"edit", "Edit", [this] { edit_bin(); }},
        {"delete", "Delete selected", [this] { del_bin(); }}}},
      {"oddone", "Odd One Out", "Four things, one doesn't belong — and a line saying why.", 6, true,
       {{"add", "Add", [this] { add_odd(); }},
        {"edit", "Edit", [this] { edit_odd(); }},
        {"delete", "Delete selected", [this] { del_odd(); }}}},
      {"guesswho", "Guess Who",
       "Clues drop one at a time and are worth less as they go. Write them HARDEST FIRST — the last clue should be "
       "one almost anyone would get, or the round has no tension.",
       5, true,
       {{"add", "Add", [this] { add_gw(); }},
        {"edit", "Edit", [this] { edit_gw(); }},
        {"delete", "Delete selected", [this] { del_gw(); }},
        {"import", "Import…", [this] { import_gw(); }},
        {"export", "Export…", [this] { export_gw(); }}}},
      {"wipeout", "Wipeout ladders",
       "Each ladder is played in order and MUST get harder as it climbs — that rising risk is the whole round.", 5,
       false,
       {{"add", "New ladder", [this] { add_wipe(); }},
        {"edit", "Edit rungs…", [this] { edit_wipe(); }},
        {"delete", "Delete", [this] { del_wipe(); }}}},
  };
  for (const auto& k : kinds) {
    const std::string f = parent + "." + k.key;
    t({"frame", f, "-background", INK});
    ui::label(t, f + ".title", k.heading, "section");
    ui::label(t, f + ".note", k.note, "note");
    t({f + ".note", "configure", "-wraplength", 820});
    ui::list(t, f + ".lists", k.rows, k.multi, 90);
    ui::button_row(t, f + ".buttons", k.buttons);
    t({"pack", f + ".title", "-anchor", "w"});
    t({"pack", f + ".note", "-anchor", "w", "-fill", "x"});
    t({"pack", f + ".lists", "-fill", "x", "-pady", 2});
    t({"pack", f + ".buttons", "-anchor", "w"});
    t({"pack", f, "-fill", "x", "-pady", Obj::list({0, 8})});
  }
  // Made after the loop so that it sits below the last round type. refresh_rounds writes the
  // overall status here, and export_gw uses it for its success message until the next refresh.
  ui::label(t, widgets::ROUNDS_STATUS, "", "note");
  t({"pack", widgets::ROUNDS_STATUS, "-anchor", "w"});
}

void PackwrightWindow::refresh_rounds() {
  // Turns one list of the pack into rows with the formatter given, one row per entry and in the
  // same order. The edit and delete methods rely on that, because they use the row number as the
  // array index. A key the pack lacks yields null, which iterates as empty.
  auto rows_of = [this](const char* key, std::string (*row)(const Json&)) {
    std::vector<std::string> out;
    for (const auto& e : pack_[key]) out.push_back(row(e));
    return out;
  };
  fill(widgets::BINARY, rows_of("binary", binary_row));
  fill(widgets::ODDONE, rows_of("oddone", oddone_row));
  fill(widgets::GUESSWHO, rows_of("guesswho", guesswho_row));
  fill(widgets::WIPEOUT, rows_of("wipeout", ladder_row));
  tcl_({widgets::ROUNDS_STATUS, "configure", "-text", rounds_status(pack_)});
}

void PackwrightWindow::add_bin() { bin_dialog(std::nullopt); }
void PackwrightWindow::edit_bin() {
  if (auto r = sel(widgets::BINARY)) bin_dialog(static_cast<std::size_t>(*r));
}
void PackwrightWindow::del_bin() { delete_many(widgets::BINARY, pack_["binary"], "items"); }

// Covers the three two-option rounds, told apart by "kind". A new entry, or one that is not an
// object, starts from an empty object, so every field below falls back to its default; the kind
// then starts as "realfake".
void PackwrightWindow::bin_dialog(std::optional<std::size_t> index) {
  Json old = index && *index < pack_["binary"].size() ? pack_["binary"][*index] : Json::object();
  if (!old.is_object()) old = Json::object();  // a malformed entry opens empty
  Dialog& d = open_dialog("Two-option round");
  std::string kind = field_text(old, "kind", "realfake");
  d.combo("Round type", {"realfake", "hilo", "beforeafter"}, kind);
  d.entry("Question shown on screen", field_text(old, "text"), 52);
  d.entry("Option A", field_text(old, "a"), 44);
  d.entry("Option B", field_text(old, "b"), 44);
  // The 2 is the number of options on offer; the four-option dialogs pass 4 in the same place.
  d.radio("Correct answer", {"Option A", "Option B"}, answer_field(old, 2));
  d.entry("Fact shown afterwards (optional)", field_text(old, "fact"), 52);
  d.combo("Age rating (leave on Everyone unless it needs one)", age_choices(), age_label(old));
  d.buttons([this, &d, index] {
    // Filled by position, so the order here must follow the order of BinaryForm's members. Most of
    // them are text, and two swapped lines would still compile.
    BinaryForm f{d.get("Round type"),
                 d.get("Question shown on screen"),
                 d.get("Option A"),
                 d.get("Option B"),
                 d.get("Fact shown afterwards (optional)"),
                 d.get("Age rating (leave on Everyone unless it needs one)"),
                 std::clamp(d.get_int("Correct answer"), 0, 1)};
    return settle(hooks_, make_binary(f), [&](Json item) {
      put(pack_["binary"], index, std::move(item));
      refresh();
    });
  });
}

void PackwrightWindow::add_odd() { odd_dialog(std::nullopt); }
void PackwrightWindow::edit_odd() {
  if (auto r = sel(widgets::ODDONE)) odd_dialog(static_cast<std::size_t>(*r));
}
void PackwrightWindow::del_odd() { delete_many(widgets::ODDONE, pack_["oddone"], "items"); }

// Same pattern as bin_dialog: edit a copy, build the entry from the form, and store it if
// make_oddone accepts it. The entry is made from the form alone and replaces the old one whole.
void PackwrightWindow::odd_dialog(std::optional<std::size_t> index) {
  Json old = index && *index < pack_["oddone"].size() ? pack_["oddone"][*index] : Json::object();
  if (!old.is_object()) old = Json::object();  // a malformed entry opens empty
  Dialog& d = open_dialog("Odd One Out");
  d.entry("Prompt", field_text(old, "text", "Which is the odd one out?"), 52);
  // value() supplies an empty array when "options" is missing, but throws if `old` itself is not
  // an object, so the check above has to come first. The loop reads opts[0] to opts[3] without
  // testing, relying on four strings coming back.
  auto opts = option_fields(old.value("options", Json::array()), 4);
  for (int n = 1; n <= 4; ++n) d.entry("Option " + std::to_string(n), opts[n - 1], 44);
  d.radio("Which one does NOT belong", numbered(4), answer_field(old, 4));
  d.entry("Why it's the odd one (shown afterwards)", field_text(old, "fact"), 52);
  d.combo("Age rating", age_choices(), age_label(old));
  d.buttons([this, &d, index] {
    OddForm f;
    f.text = d.get("Prompt");
    f.fact = d.get("Why it's the odd one (shown afterwards)");
    f.age = d.get("Age rating");
    for (int n = 1; n <= 4; ++n) f.options[n - 1] = d.get("Option " + std::to_string(n));
    f.answer = std::clamp(d.get_int("Which one does NOT belong"), 0, 3);
    return settle(hooks_, make_oddone(f), [&](Json item) {
      put(pack_["oddone"], index, std::move(item));
      refresh();
    });
  });
}

void PackwrightWindow::add_gw() { gw_dialog(std::nullopt); }
void PackwrightWindow::edit_gw() {
  if (auto r = sel(widgets::GUESSWHO)) gw_dialog(static_cast<std::size_t>(*r));
}
void PackwrightWindow::del_gw() { delete_many(widgets::GUESSWHO, pack_["guesswho"], "items"); }

void PackwrightWindow::gw_dialog(std::optional<std::size_t> index) {
  Json old = index && *index < pack_["guesswho"].size() ? pack_["guesswho"][*index] : Json::object();
  if (!old.is_object()) old = Json::object();  // a malformed entry opens empty
  Dialog& d = open_dialog(index ? "Edit Guess Who" : "Guess Who");
  d.entry("Prompt on screen", field_text(old, "subject", "Who am I?"), 44);
  // Clues are stored as an array but edited as text, one per line: ["A", "B"] is shown as A and B
  // on two lines. Their order carries meaning, hardest first, so it is kept as stored. A clue that
  // isn't text is converted with as_text.
  std::string clues;
  if (old.contains("clues") && old["clues"].is_array())
    for (const auto& c : old["clues"]) clues += (clues.empty() ? "" : "\n") + content::as_text(c);
  d.text("Clues, one per line — HARDEST FIRST, easiest last", clues, 7);
  auto opts = option_fields(old.value("options", Json::array()), 4);
  for (int n = 1; n <= 4; ++n) d.entry("Option " + std::to_string(n), opts[n - 1], 44);
  d.radio("Which is correct?", numbered(4), answer_field(old, 4));
  d.entry("Fact shown afterwards (optional)", field_text(old, "fact"), 52);
  d.combo("Age rating", age_choices(), age_label(old));
  d.buttons([this, &d, index] {
    GuessWhoForm f;
    f.subject = d.get("Prompt on screen");
    f.clues = d.get("Clues, one per line — HARDEST FIRST, easiest last");
    f.fact = d.get("Fact shown afterwards (optional)");
    f.age = d.get("Age rating");
    for (int n = 1; n <= 4; ++n) f.options[n - 1] = d.get("Option " + std::to_string(n));
    f.answer = std::clamp(d.get_int("Which is correct?"), 0, 3);
    // make_guesswho receives the clues as the single block of text from the dialog; the list in
    // the pack changes only if it accepts the form.
    return settle(hooks_, make_guesswho(f), [&](Json item) {
      put(pack_["guesswho"], index, std::move(item));
      refresh();
    });
  });
}

void PackwrightWindow::export_gw() {
  if (!pack_["guesswho"].is_array() || pack_["guesswho"].empty()) {
    hooks_.info("Nothing to export", "This pack has no Guess Who sets yet.");
    return;
  }
  std::string id = field_text(pack_, "id");
  // The suggested name comes from the pack's id: "xmas" gives "xmas-guesswho.json", and a blank id
  // gives "pack-guesswho.json".
  std::string chosen = hooks_.pick_save({"Export Guess Who sets", {{"Guess Who sets", {"*.json"}}}, ".json",
                                         (content::is_blank(id) ? "pack" : id) + "-guesswho.json"});
  if (chosen.empty()) return;
  try {
    // Binary mode keeps line ends as written on Windows, and trunc drops the old contents when the
    // user picks an existing file.
    std::ofstream out(chosen, std::ios::binary | std::ios::trunc);
    // Indents by one space and leaves non-ASCII text as it is. With the replace handler, text that
    // is not valid UTF-8 is written with a substitute character; the default handler would throw
    // and lose the whole export.
    out << guesswho_export(pack_).dump(1, ' ', false, nlohmann::detail::error_handler_t::replace) << "\n";
    // Closing flushes the buffer, so a full disk may not show until now. The stream is therefore
    // tested after close, and that one test also covers a file that could not be opened.
    out.close();
    if (!out) throw std::runtime_error("can't write " + chosen);
  } catch (const std::exception& e) {
    hooks_.error("Couldn't export", e.what());
    return;
  }
  tcl_({widgets::ROUNDS_STATUS, "configure", "-text",
        "Exported " + std::to_string(pack_["guesswho"].size()) + " Guess Who set(s)"});
}

// Reads a file of Guess Who sets, or a pack that contains some, into the current pack. Reading and
// parsing both have to succeed before guesswho_import sees pack_, so a bad file leaves the pack as
// it was.
void PackwrightWindow::import_gw() {
  auto chosen = pick_open({"Import Guess Who sets", {{"Guess Who sets or pack", {"*.json"}}}, "", ""});
  if (chosen.empty() || chosen[0].empty()) return;
  std::string text, error;
  Json incoming;
  if (!content::read_whole_file(chosen[0], text, error)) {
    hooks_.error("Couldn't read that file", error);
    return;
  }
  {
    // Parsing is held to the same limits as a pack. Text that isn't JSON is answered with the
    // parser's own message; JSON that breaks a limit gets a sentence describing which problem it
    // was.
    JsonRead read = read_json(text, content::PACK_LIMITS);
    if (!read.ok()) {
      hooks_.error("Couldn't read that file", read.problem == JsonProblem::not_json
                                                  ? read.parser_message
                                                  : "The game could not read it: " + describe(read.problem, content::PACK_LIMITS) + ".");
      return;
    }
    incoming = std::move(read.value);
  }
  // No count means the file held no sets, which is a warning and needs no refresh.
  auto count = guesswho_import(pack_, incoming);
  if (!count) {
    hooks_.warning("Nothing to import", "That file has no Guess Who sets in it.");
    return;
  }
  refresh();
  hooks_.info("Import finished", import_summary(*count));
}

// ---- Wipeout ladders -------------------------------------------------------------

void PackwrightWindow::add_wipe() {
  Dialog& d = open_dialog("New ladder");
  d.entry("Name for this ladder:", "", 34);
  d.buttons([this, &d] {
    // The name is trimmed first, so a name of spaces counts as empty. In that case the dialog just
    // closes and no ladder is made.
    std::string title = content::trim(d.get("Name for this ladder:"));
    if (title.empty()) return true;
    // A new ladder starts without rungs; they are added later through edit_wipe. If the pack has
    // no "wipeout" list yet, push_back turns the null into an array.
    pack_["wipeout"].push_back(Json{{"title", title}, {"rungs", Json::array()}});
    refresh();
    return true;
  });
}

void PackwrightWindow::del_wipe() {
  auto r = sel(widgets::WIPEOUT);
  // Checks the row against the list as it is now, because erasing past the end of an array throws.
  if (!r || *r >= static_cast<int>(pack_["wipeout"].size())) return;
  if (!hooks_.ask("Delete ladder", "Delete this whole ladder?")) return;
  pack_["wipeout"].erase(static_cast<std::size_t>(*r));
  refresh();
}

// Opens the ladder window, where changes go straight into the pack rather than waiting for OK.
// Adding, editing, deleting and moving rungs all end in redraw_rungs, which finds this window
// again through ladder_window_.
void PackwrightWindow::edit_wipe() {
  auto r = sel(widgets::WIPEOUT);
  if (!r || *r >= static_cast<int>(pack_["wipeout"].size())) return;
  // The handlers keep this index and look the ladder up afresh. A reference such as l would dangle
  // once the "wipeout" array grows or is erased from.
  const std::size_t ladder = static_cast<std::size_t>(*r);
  Json& l = pack_["wipeout"][ladder];
  // Repairs a malformed ladder in the pack itself as soon as it is opened, because the code below
  // and the handlers index "title" and "rungs" directly.
  if (!l.is_object()) l = Json{{"title", ""}, {"rungs", Json::array()}};
  if (!l.contains("rungs") || !l["rungs"].is_array()) l["rungs"] = Json::array();
  std::string title = field_text(l, "title");
  Dialog& d = open_dialog("Ladder: " + (title.empty() ? std::string("Untitled") : title));
  // Remembers which window shows the rungs. There is one such field, so redraw_rungs updates the
  // ladder window opened last.
  ladder_window_ = d.path();
  ladder_ = ladder;
  d.note("Rungs, easiest first", true);
  d.note(
      "Each rung must be harder than the one above it. Points climb 100 → 3000, so the risk only means something if "
      "the difficulty does too.");
  const std::string age = "Age rating for this ladder:";
  d.combo(age, age_choices(), age_label(l));
  auto& t = tcl_;
  // The age rating is applied the moment a choice is made, as there is no OK step to collect it.
  // The index is tested first in case the ladder has been deleted since.
  t({"bind", d.widget(age), "<<ComboboxSelected>>", t.command([this, &d, ladder, age](const Args&) {
       if (ladder < pack_["wipeout"].size()) apply_age(pack_["wipeout"][ladder], d.get(age));
       refresh();
     })});
  // ui::list returns the path of the listbox itself, inside the frame named here. redraw_rungs
  // spells the same path out as ".rungs.list", so the two have to change together.
  const std::string list = ui::list(t, d.body() + ".rungs", 12, false, 70, true);
  t({"pack", d.body() + ".rungs", "-fill", "both", "-expand", 1, "-pady", 4});
  // Asks the listbox at the time of the click, so the buttons act on the current row and not on
  // the one selected when the window opened.
  auto selected = [this, list]() -> std::optional<std::size_t> {
    auto s = sel(list);
    return s ? std::optional<std::size_t>(static_cast<std::size_t>(*s)) : std::nullopt;
  };
  // Moves the selected rung by one place: with row 2 selected, swap(1) exchanges rows 2 and 3, and
  // swap(-1) rows 2 and 1. Going past either end does nothing.
  auto swap = [this, ladder, list, selected](int by) {
    auto s = selected();
    Json& rungs = pack_["wipeout"][ladder]["rungs"];
    if (!s) return;
    // Signed arithmetic is needed here: row 0 with -1 must give -1 so the test below catches it,
    // whereas std::size_t would wrap to a huge number.
    long long other = static_cast<long long>(*s) + by;
    if (other < 0 || other >= static_cast<long long>(rungs.size())) return;
    std::swap(rungs[*s], rungs[static_cast<std::size_t>(other)]);
    redraw_rungs(ladder);
    // Refilling the list loses the highlight, so it is put back on the rung's new row. Pressing
    // the button again then carries the same rung further.
    select(list, {static_cast<int>(other)});
  };
  ui::button_row(t, d.body() + ".buttons",
                 {{"add", "Add rung", [this, ladder] { rung_dialog(ladder, std::nullopt); }},
                  {"edit", "Edit",
                   [this, ladder, selected] {
                     if (auto s = selected()) rung_dialog(ladder, *s);
                   }},
                  {"delete", "Delete",
                   [this, ladder, selected] {
                     auto s = selected();
                     Json& rungs = pack_["wipeout"][ladder]["rungs"];
                     // Covers both no selection and a row that no longer exists. After the erase,
                     // the ladder window and the main list are redrawn separately, since refresh
                     // does not know this window's rungs.
                     if (!s || *s >= rungs.size()) return;
                     rungs.erase(*s);
                     redraw_rungs(ladder);
                     refresh();
                   }},
                  {"later", "▲ Harder later", [swap] { swap(1); }},
                  {"earlier", "▼ Easier earlier", [swap] { swap(-1); }}});
  t({"pack", d.body() + ".buttons", "-anchor", "w"});
  redraw_rungs(ladder);
  // "Done" has nothing to store, because every change has already been made in the pack; it just
  // lets the window close.
  d.buttons([] { return true; }, "Done", false, false);
}

// Redraws the rungs if their window is still there. It looks for the remembered path among the
// open dialogs, so after the window has been closed the call ends quietly instead of addressing a
// widget that is gone.
void PackwrightWindow::redraw_rungs(std::size_t ladder) {
  if (ladder_window_.empty() || ladder >= pack_["wipeout"].size()) return;
  Dialog* d = nullptr;
  for (auto* open : dialogs())
    if (open->path() == ladder_window_) d = open;
  if (!d) return;
  std::vector<std::string> rows;
  std::size_t i = 0;
  // The position is passed along with the rung, counted from 0, because a rung's place in the
  // ladder is not taken from the entry itself.
  for (const auto& rung : pack_["wipeout"][ladder]["rungs"]) rows.push_back(rung_row(i++, rung));
  fill(d->body() + ".rungs.list", rows);
}

// Edits one rung, or adds one at the end when index is none. The rungs reference is used just for
// taking the copy; the handler goes back through pack_ with the ladder's index.
void PackwrightWindow::rung_dialog(std::size_t ladder, std::optional<std::size_t> index) {
  Json& rungs = pack_["wipeout"][ladder]["rungs"];
  Json old = index && *index < rungs.size() ? rungs[*index] : Json::object();
  if (!old.is_object()) old = Json::object();
  Dialog& d = open_dialog("Ladder rung");
  d.entry("Question", field_text(old, "text"), 52);
  auto opts = option_fields(old.value("options", Json::array()), 4);
  for (int n = 1; n <= 4; ++n) d.entry("Option " + std::to_string(n), opts[n - 1], 44);
  d.radio("Correct answer", numbered(4), answer_field(old, 4));
  d.buttons([this, &d, ladder, index] {
    RungForm f;
    f.text = d.get("Question");
    for (int n = 1; n <= 4; ++n) f.options[n - 1] = d.get("Option " + std::to_string(n));
    f.answer = std::clamp(d.get_int("Correct answer"), 0, 3);
    return settle(hooks_, make_rung(f), [&](Json rung) {
      // If the ladder was deleted while this dialog was open, the rung has nowhere to go: nothing
      // is stored and the dialog closes.
      if (ladder >= pack_["wipeout"].size()) return;
      put(pack_["wipeout"][ladder]["rungs"], index, std::move(rung));
      redraw_rungs(ladder);
      refresh();
    });
  });
}

// ---- Party-round lists -------------------------------------------------------------

namespace {
// Describes one party-round list: its key in the pack, whether its items are a single text ("str")
// or a text with an answer ("pair"), and the caption of the answer field, which is empty for
// "str".
struct PartyKind {
  const char* key;
  const char* kind;
  const char* answer_label;
};
constexpr PartyKind PARTY_KINDS[] = {{"prompts", "str", ""},
                                     {"numbers", "pair", "Answer (number)"},
                                     {"lies", "pair", "True answer"},
                                     {"draw_prompts", "str", ""}};
// Returns a reference into the constant table, so it stays valid for as long as the program runs.
// An unknown key throws, since it would mean a tab was built for a list this table doesn't have.
const PartyKind& party_kind(const std::string& key) {
  for (const auto& k : PARTY_KINDS)
    if (key == k.key) return k;
  throw std::runtime_error("no party round list " + key);
}
}  // namespace

// Builds one tab of the notebook. The buttons hand over only the list's key, and the handlers look
// up kind and caption in PARTY_KINDS, so a key without a row there would throw on Add or Edit.
void PackwrightWindow::party_tab(const std::string& notebook, const std::string& title, const std::string& key,
                                 const std::string& kind, const std::string& hint, const std::string& answer_label) {
  auto& t = tcl_;
  const std::string f = notebook + "." + key;
  // The frame has to exist before the notebook can take it in as a tab, and it is a child of the
  // notebook so that it is shown inside it.
  t({"frame", f, "-background", INK, "-padx", 10, "-pady", 8});
  t({notebook, "add", f, "-text", "  " + title + "  "});
  ui::label(t, f + ".hint", hint, "note");
  ui::list(t, f + ".lists", 12, false, 90);
  ui::button_row(t, f + ".buttons",
                 {{"add", "Add", [this, key] { party_add(key); }},
                  {"edit", "Edit", [this, key] { party_edit(key); }},
                  {"delete", "Delete", [this, key] { party_delete(key); }}});
  t({"pack", f + ".hint", "-anchor", "w"});
  t({"pack", f + ".lists", "-fill", "x", "-pady", 4});
  t({"pack", f + ".buttons", "-anchor", "w"});
  (void)kind;
  (void)answer_label;
}

void PackwrightWindow::refresh_party() {
  // Refills the four lists from the pack, including ones that did not change. party_list(key) must
  // name a list that party_tab has already created.
  for (const auto& k : PARTY_KINDS) {
    std::vector<std::string> rows;
    for (const auto& e : pack_[k.key]) rows.push_back(party_row(e));
    fill(party_list(k.key), rows);
  }
}

void PackwrightWindow::party_add(const std::string& key) {
  const auto& k = party_kind(key);
  item_dialog(key, k.kind, k.answer_label, std::nullopt);
}

void PackwrightWindow::party_edit(const std::string& key) {
  const auto& k = party_kind(key);
  if (auto r = sel(party_list(key))) item_dialog(key, k.kind, k.answer_label, static_cast<std::size_t>(*r));
}

void PackwrightWindow::party_delete(const std::string& key) {
  auto r = sel(party_list(key));
  Json& list = pack_[key];
  // The row is compared with the list's present size before erasing. Unlike a ladder, a single
  // item is deleted without a question.
  if (!r || *r >= static_cast<int>(list.size())) return;
  list.erase(static_cast<std::size_t>(*r));
  refresh_party();
}

void PackwrightWindow::item_dialog(const std::string& key, const std::string& kind, const std::string& answer_label,
                                   std::optional<std::size_t> index) {
  // Null stands for "new item" here, where the other dialogs use an empty object, because an
  // existing item may be a plain string as well as an object.
  Json old = index && *index < pack_[key].size() ? pack_[key][*index] : Json();
  Dialog& d = open_dialog("Item");
  const std::string text_label = kind == "pair" ? "Question / fact" : "Prompt";
  // Three cases: an object shows its "text" field, null shows an empty box, and a plain value is
  // shown as text.
  d.entry(text_label, old.is_object() ? field_text(old, "text") : (old.is_null() ? "" : content::as_text(old)), 52);
  if (kind == "pair") d.entry(answer_label, field_text(old, "answer"), 30);
  d.buttons([this, &d, key, kind, answer_label, text_label, index, old] {
    // The answer box exists just for "pair" items, so it is not asked for otherwise.
    std::string answer = kind == "pair" ? d.get(answer_label) : "";
    return settle(hooks_, make_party_item(key, kind, d.get(text_label), answer), [&](Json entry) {
      // Fields the dialog does not show (a lie's decoys, a number's fact) stay.
      if (entry.is_object() && old.is_object()) {
        // Starts from the old entry and lays the new fields over it. If the old item has text,
        // answer and one further field, editing the answer changes that one value and the further
        // field survives. A plain string has nothing to merge and is replaced whole.
        Json merged = old;
        for (auto& [k, v] : entry.items()) merged[k] = v;
        entry = std::move(merged);
      }
      put(pack_[key], index, std::move(entry));
      refresh_party();
    });
  });
}

}  // namespace ploverly::designer
