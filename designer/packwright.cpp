/*
 * Runs the pack editor's main window: it builds the Tk widgets, shows one JSON pack in lists, and
 * opens, saves and installs that pack. pack_ holds the data and the lists only mirror it, so
 * handlers here change pack_ and then call refresh(), which redraws from it. path_ remembers where
 * Save writes, and dialogs_ is a stack whose last entry is the topmost dialog. Messages and file
 * choosers go through hooks_; the constructor fills the gaps with Tk's own dialogs, then builds
 * the widgets and fills them. Saving and installing both validate first, then supply a missing
 * version and id, and end in write_whole().
 */
#include "designer/packwright.h"

#include <algorithm>
#include <fstream>

#include "content/contentdirs.h"
#include "content/listings.h"
#include "content/pack_loader.h"
#include "content/text_util.h"
#include "designer/imgpreview.h"
#include "designer/pack_rules.h"
#include "designer/style.h"
#include "designer/widgets.h"
#include "desktop/appicon.h"
#include "desktop/uikit.h"

namespace ploverly::designer {
namespace fs = std::filesystem;
using desktop::Args;
using desktop::Obj;
using namespace style;

namespace {

const std::vector<std::string> PACK_FILTER_NAMES{"Ploverly pack"};

// Builds the nested list Tk expects for -filetypes, one {name patterns} pair per filter. A filter
// "Ploverly pack" with "*.json" becomes {{Ploverly pack} {*.json}}; nesting through Obj::list
// keeps the space in the name from splitting it.
Obj filetypes(const FileQuestion& q) {
  std::vector<Obj> types;
  for (const auto& [name, patterns] : q.filters) {
    std::vector<Obj> p(patterns.begin(), patterns.end());
    types.push_back(Obj::list({name, Obj::list(p)}));
  }
  return Obj::list(types);
}

// Lets Tcl take its own list apart, because elements with spaces or special characters come back
// quoted. "a {b c}" gives "a" and "b c", where splitting at spaces would give three pieces. An
// empty list gives an empty vector.
std::vector<std::string> split_list(desktop::Tcl& t, const std::string& list) {
  std::vector<std::string> out;
  Obj l(list);
  int n = std::stoi(t({"llength", l}));
  for (int i = 0; i < n; ++i) out.push_back(t({"lindex", l, i}));
  return out;
}

// Writes the whole file next to its place, then moves it there in one step,
// so a reader never sees half a pack.
void write_whole(const fs::path& file, const std::string& text) {
  // The temporary file sits in the same folder as the target ("quiz.json" gives
  // "quiz.json.saving"), so the rename stays within one file system and can replace the old file
  // in one step.
  fs::path tmp = file;
  tmp += ".saving";
  {
    // Binary mode keeps line ends exactly as they are in the text.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("can't write " + file.string());
    out << text;
    // Closing flushes the buffer, so a full disk may show up only here. The stream is therefore
    // checked after the close, and on failure the temporary file is removed while the existing
    // pack stays untouched.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw std::runtime_error("can't write " + file.string());
    }
  }
  // Throws on failure, like the writes above; write() and install_pack() catch it and show the
  // message.
  fs::rename(tmp, file);
}


}  // namespace

// The widget path of one party round's list: key "lies" gives the party notebook's path plus
// ".lies.lists.list". list_state() finds the four party lists through it, so it has to match the
// paths the party tabs are built with.
std::string party_list(const std::string& key) { return std::string(widgets::PARTY_TABS) + "." + key + ".lists.list"; }

// Each hook tested below keeps the caller's function if there is one and otherwise gets a Tk
// dialog, so later code can call it without checking. The widgets must exist before refresh()
// fills them, which fixes the order of the last calls.
PackwrightWindow::PackwrightWindow(desktop::Tcl& tcl, DesignerHooks hooks)
    : tcl_(tcl), hooks_(std::move(hooks)), pack_(blank_pack()) {
  auto& tk = tcl_;
  // The parent is looked up when the message is shown, not when the hook is made. With a dialog
  // open, the message belongs to the topmost one and so appears above it instead of behind it.
  auto box = [&tk, this](const char* icon) {
    return [&tk, this, icon](const std::string& t, const std::string& m) {
      auto open = dialogs();
      tk({"tk_messageBox", "-parent", open.empty() ? std::string(".") : open.back()->path(), "-icon", icon,
          "-title", t, "-message", m});
    };
  };
  if (!hooks_.error) hooks_.error = box("error");
  if (!hooks_.warning) hooks_.warning = box("warning");
  if (!hooks_.info) hooks_.info = box("info");
  // tk_messageBox of type yesno returns the name of the pressed button, so anything but "yes"
  // counts as a refusal.
  auto ask = [&tk](const char* icon) {
    return [&tk, icon](const std::string& t, const std::string& m) {
      return tk({"tk_messageBox", "-parent", ".", "-icon", icon, "-type", "yesno", "-title", t, "-message", m}) ==
             "yes";
    };
  };
  if (!hooks_.ask) hooks_.ask = ask("question");
  if (!hooks_.ask_warning) hooks_.ask_warning = ask("warning");
  if (!hooks_.pick_open)
    hooks_.pick_open = [&tk](const FileQuestion& q) {
      // With -multiple 0 Tk returns a bare path, which must not be split as a list: a path with a
      // space would fall into pieces. With -multiple 1 it returns a Tcl list. Cancelling gives an
      // empty string, and so an empty vector, in both cases.
      std::string r = tk({"tk_getOpenFile", "-parent", ".", "-title", q.title, "-filetypes", filetypes(q),
                          "-multiple", q.many ? 1 : 0});
      if (!q.many) return r.empty() ? std::vector<std::string>{} : std::vector<std::string>{r};
      return split_list(tk, r);
    };
  if (!hooks_.pick_save)
    hooks_.pick_save = [&tk](const FileQuestion& q) {
      return tk({"tk_getSaveFile", "-parent", ".", "-title", q.title, "-filetypes", filetypes(q),
                 "-defaultextension", q.default_ext, "-initialfile", q.initial_name});
    };
  if (!hooks_.open_path)
    hooks_.open_path = [](const fs::path& p) {
#if defined(__APPLE__)
      return content::spawn_detached("open", p.string());
#else
      return content::spawn_detached("xdg-open", p.string());
#endif
    };
  // Set before build(), so errors reported while the widgets are made already reach on_error().
  tcl_.set_error_handler([this](const std::string& what) { on_error(what); });
  build();
  refresh();
  fill_slots();
}

// Dialogs go first, while the main window still exists. The error handler captures this object, so
// it has to be removed before the object is gone, or a later Tcl error would call into freed
// memory.
PackwrightWindow::~PackwrightWindow() {
  dialogs_.clear();
  closed_.clear();
  if (tcl_.has_main_window()) tcl_.try_call({"destroy", "."});
  tcl_.set_error_handler({});
}

// The message goes to stderr first, so it is kept even if the dialog fails. Showing the dialog
// uses Tcl again and may throw; that is swallowed so that an error report can't raise another
// error.
void PackwrightWindow::on_error(const std::string& what) {
  std::fprintf(stderr, "Packwright: %s\n", what.c_str());
  try {
    hooks_.error("Something went wrong", what);
  } catch (...) {
  }
}

// The counter goes up on every call, so two calls with the same stem give different names.
std::string PackwrightWindow::next_name(const std::string& stem) { return stem + std::to_string(++next_name_); }

// Replaces the Tk image called `name` and returns that name, or "" when there is no picture or Tk
// can't decode it; callers then show text instead. The old image is deleted first, so passing no
// picture simply frees it. try_call is used because there may be no such image yet.
std::string PackwrightWindow::photo(const std::string& name, const std::optional<std::string>& png) {
  tcl_.try_call({"image", "delete", name});
  if (!png) return "";
  try {
    // PNG data is binary, so it is passed as bytes; as text, values above 127 would be altered.
    tcl_({"image", "create", "photo", name, "-format", "png", "-data", Obj::bytes(*png)});
    return name;
  } catch (const desktop::TclError&) {
    return "";
  }
}

// Frees the dialogs closed earlier, then puts the new one on top of the stack. The returned
// reference stays valid when dialogs_ grows, because the vector holds pointers and the dialog
// itself doesn't move.
Dialog& PackwrightWindow::open_dialog(const std::string& title) {
  closed_.clear();
  dialogs_.push_back(std::make_unique<Dialog>(*this, title));
  return *dialogs_.back();
}

// Moves the dialog into closed_ instead of destroying it, so `d` is still valid for the lines
// below and for a caller that is still using it. It is freed by the next open_dialog() or the
// destructor. A dialog not on the stack, such as one reported twice, is ignored.
void PackwrightWindow::dialog_closed(Dialog* d) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [d](auto& p) { return p.get() == d; });
  if (it == dialogs_.end()) return;
  closed_.push_back(std::move(*it));
  dialogs_.erase(it);
  // The ladder state belongs to the one dialog whose path was noted, so closing some other dialog
  // leaves it alone.
  if (d->path() == ladder_window_) {
    ladder_window_.clear();
    ladder_.reset();
  }
  // The dialog underneath takes the input again.
  if (!dialogs_.empty()) tcl_.try_call({"grab", "set", dialogs_.back()->path()});
}

Dialog* PackwrightWindow::top_dialog() { return dialogs_.empty() ? nullptr : dialogs_.back().get(); }

// Gives plain pointers in the order of opening, the topmost last. They don't own anything and must
// not be kept past the dialog's closing.
std::vector<Dialog*> PackwrightWindow::dialogs() {
  std::vector<Dialog*> out;
  for (auto& d : dialogs_) out.push_back(d.get());
  return out;
}

std::string PackwrightWindow::status() const { return status_; }

// Keeps a copy of the text, so status() can answer without asking Tk.
void PackwrightWindow::set_status(const std::string& text) {
  status_ = text;
  tcl_({widgets::STATUS, "configure", "-text", text});
}

std::vector<std::string> PackwrightWindow::pick_open(const FileQuestion& q) { return hooks_.pick_open(q); }

// ---- Building ----------------------------------------------------------------

void PackwrightWindow::build() {
  auto& t = tcl_;
  t({"wm", "title", ".", "Ploverly — Packwright"});
  t({".", "configure", "-background", INK});
  desktop::set_app_icon(t, ".");
  t({"wm", "minsize", ".", 880, 600});
  apply_theme(t);
  // Has to come before build_bar(), which packs the bar in front of ".scroll_canvas" and would
  // fail if that widget didn't exist.
  const std::string body = desktop::scrollable(t, ".", INK);
  build_bar();
  t({"ttk::notebook", widgets::TABS});
  t({"pack", widgets::TABS, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", 10});
  const std::pair<const char*, const char*> tabs[] = {
      {widgets::QUESTIONS_TAB, "   Questions & pictures   "},
      {widgets::ROUNDS_TAB, "   Extra rounds   "},
      {widgets::PARTY_TAB, "   Party rounds   "},
      {widgets::SOUNDS_TAB, "   Sounds & moments   "},
  };
  for (auto [path, title] : tabs) {
    t({"frame", path, "-background", INK, "-padx", 14, "-pady", 10});
    t({widgets::TABS, "add", path, "-text", title});
  }
  build_questions_tab(widgets::QUESTIONS_TAB);
  build_rounds(widgets::ROUNDS_TAB);
  build_party_tab(widgets::PARTY_TAB);
  build_sounds_tab(widgets::SOUNDS_TAB);

  // Tk works out sizes when idle, so without this the requested heights would not yet reflect the
  // widgets just packed. The window asks for content plus bar plus 24 pixels, but at least 700:
  // 560 + 48 + 24 = 632 becomes 700, while 720 + 48 + 24 gives 792.
  t({"update", "idletasks"});
  int wanted = std::max(700, std::stoi(t({"winfo", "reqheight", body})) + std::stoi(t({"winfo", "reqheight", ".bar"})) + 24);
  desktop::fit_to_screen(t, ".", 1000, wanted, 880, 600);
}

void PackwrightWindow::build_bar() {
  auto& t = tcl_;
  t({"frame", ".bar", "-background", INK, "-padx", 10, "-pady", 8});
  const std::vector<ui::ButtonSpec> left{
      {"new", "New pack", [this] { new_pack(); }},
      {"open", "Open…", [this] { open_pack(); }},
      {"save", "Save", [this] { save_pack(); }},
      {"saveas", "Save as…", [this] { save_pack_as(); }},
      {"share", "📤 Share…", [this] { share_bundle(); }},
      {"import", "📥 Import…", [this] { import_bundle(); }},
  };
  for (const auto& b : left) {
    ui::button(t, ".bar." + b.name, b.text, b.fn);
    t({"pack", ".bar." + b.name, "-side", "left", "-padx", Obj::list({0, 6})});
  }
  ui::button(t, ".bar.install", "Add to my game", [this] { install_pack(); }, true);
  ui::label(t, widgets::STATUS, "", "note");
  t({widgets::STATUS, "configure", "-wraplength", 300, "-justify", "right"});
  // Widgets packed to the right fill inwards from the edge, so the install button, packed first,
  // sits outermost with the status text to its left.
  t({"pack", ".bar.install", "-side", "right"});
  t({"pack", widgets::STATUS, "-side", "right", "-padx", 10});
  // The packer hands out space in packing order. Placed before the canvas, the bar gets its strip
  // first and stays visible when the window is too low for everything.
  t({"pack", ".bar", "-side", "bottom", "-fill", "x", "-before", ".scroll_canvas"});
}

void PackwrightWindow::build_questions_tab(const std::string& tab) {
  auto& t = tcl_;
  // Top row: the pack's name and logo.
  const std::string top = tab + ".top";
  t({"frame", top, "-background", INK});
  ui::label(t, top + ".name_label", "Pack name", "section");
  t({"entry", widgets::NAME, "-textvariable", "::pw_pack_name", "-width", 34, "-background", INK2, "-foreground",
     TEXT, "-insertbackground", TEXT, "-relief", "flat", "-font", fonts(t).text, "-highlightthickness", 1,
     "-highlightbackground", CARD, "-highlightcolor", PINK});
  // On key release the entry has already taken the key, so the variable holds the new text. Only
  // the stored name is trimmed; the field keeps a trailing space while someone is typing "Pub
  // Quiz", until refresh() writes the stored name back.
  t({"bind", widgets::NAME, "<KeyRelease>", t.command([this](const Args&) {
       pack_["name"] = content::trim(tcl_({"set", "::pw_pack_name"}));
     })});
  ui::label(t, top + ".logo_label", "Logo", "section");
  t({"label", widgets::LOGO, "-background", INK2, "-foreground", MUTED, "-font", fonts(t).note, "-text", "none",
     "-width", 7, "-height", 3});
  ui::button(t, top + ".set", "Set…", [this] { set_logo(); });
  ui::button(t, top + ".clear", "Clear", [this] { clear_logo(); });
  t({"pack", top + ".name_label", "-side", "left"});
  t({"pack", widgets::NAME, "-side", "left", "-padx", 8, "-ipady", 4});
  t({"pack", top + ".logo_label", "-side", "left", "-padx", Obj::list({20, 8})});
  t({"pack", widgets::LOGO, "-side", "left"});
  t({"pack", top + ".set", "-side", "left", "-padx", 6});
  t({"pack", top + ".clear", "-side", "left"});
  // Packed before the two columns, so it takes the full width and they share what is left below.
  t({"pack", top, "-fill", "x", "-pady", Obj::list({0, 10})});

  // Left: categories.
  const std::string left = tab + ".left";
  t({"frame", left, "-background", INK});
  ui::label(t, left + ".title", "Categories", "section");
  ui::label(t, left + ".note", "Group your questions. Players pick these before a game.", "note");
  t({left + ".note", "configure", "-wraplength", 260});
  ui::list(t, left + ".cats", 14, true, 30);
  ui::button_row(t, left + ".buttons",
                 {{"add", "Add", [this] { add_cat(); }},
                  {"edit", "Edit", [this] { edit_cat(); }},
                  {"delete", "Delete", [this] { del_cats(); }}});
  for (const char* w : {".title", ".note"}) t({"pack", left + w, "-anchor", "w", "-fill", "x"});
  t({"pack", left + ".cats", "-fill", "x", "-pady", 4});
  t({"pack", left + ".buttons", "-anchor", "w"});
  t({"pack", left, "-side", "left", "-anchor", "n", "-padx", Obj::list({0, 14})});

  // Right: questions, then the picture reveals with their preview.
  const std::string right = tab + ".right";
  t({"frame", right, "-background", INK});
  ui::label(t, right + ".qtitle", "Questions", "section");
  ui::label(t, right + ".qnote", "Tip: hold Ctrl or Shift to pick several at once.", "note");
  ui::list(t, right + ".qs", 9, true, 60);
  ui::button_row(t, right + ".qbuttons",
                 {{"add", "Add", [this] { add_q(); }},
                  {"edit", "Edit", [this] { edit_q(); }},
                  {"delete", "Delete selected", [this] { del_qs(); }}});
  ui::label(t, right + ".rvtitle", "Picture reveals", "section");
  ui::label(t, right + ".rvnote", "A picture uncovers slowly — first to name it scores most.", "note");
  const std::string rv = right + ".rv";
  t({"frame", rv, "-background", INK});
  ui::list(t, rv + ".lists", 7, true, 40);
  t({"frame", rv + ".preview", "-background", INK});
  t({"label", widgets::RV_PREVIEW, "-background", INK2, "-foreground", MUTED, "-font", fonts(t).note, "-text",
     "select a picture", "-width", 28, "-height", 7});
  t({"label", widgets::RV_NOTE, "-background", INK, "-foreground", MINT, "-font", fonts(t).note, "-text", "",
     "-wraplength", 220, "-justify", "left"});
  t({"pack", widgets::RV_PREVIEW, "-anchor", "w"});
  t({"pack", widgets::RV_NOTE, "-anchor", "w", "-pady", 4});
  t({"pack", rv + ".lists", "-side", "left", "-fill", "both", "-expand", 1});
  t({"pack", rv + ".preview", "-side", "left", "-padx", 10, "-anchor", "n"});
  // Tk sends this event when the user changes the selection, not when code does. select()
  // therefore generates it by hand, and refresh() calls preview_rv() directly.
  t({"bind", widgets::REVEALS, "<<ListboxSelect>>", t.command([this](const Args&) { preview_rv(); })});
  ui::button_row(t, right + ".rvbuttons",
                 {{"add", "Add picture", [this] { add_rv(); }},
                  {"edit", "Edit", [this] { edit_rv(); }},
                  {"delete", "Delete selected", [this] { del_rvs(); }}});
  for (const char* w : {".qtitle", ".qnote"}) t({"pack", right + w, "-anchor", "w", "-fill", "x"});
  t({"pack", right + ".qs", "-fill", "x", "-pady", 4});
  t({"pack", right + ".qbuttons", "-anchor", "w"});
  t({"pack", right + ".rvtitle", "-anchor", "w", "-fill", "x", "-pady", Obj::list({10, 0})});
  t({"pack", right + ".rvnote", "-anchor", "w", "-fill", "x"});
  t({"pack", rv, "-fill", "x", "-pady", 4});
  t({"pack", right + ".rvbuttons", "-anchor", "w"});
  t({"pack", right, "-side", "left", "-fill", "x", "-expand", 1, "-anchor", "n"});
}

void PackwrightWindow::build_party_tab(const std::string& tab) {
  auto& t = tcl_;
  ui::label(t, tab + ".title", "Party rounds", "heading");
  ui::label(t, tab + ".note",
            "The rounds with no multiple choice. All optional — leave a tab empty and the game falls back on its "
            "own.",
            "note");
  t({"pack", tab + ".title", "-anchor", "w"});
  t({"pack", tab + ".note", "-anchor", "w", "-pady", Obj::list({0, 8})});
  t({"ttk::notebook", widgets::PARTY_TABS});
  t({"pack", widgets::PARTY_TABS, "-fill", "both", "-expand", 1});
  // The key names both the pack section and the widget path that party_list() rebuilds. The kind
  // is the one make_party_item() takes: "str" stores a text alone, "pair" a text with an answer,
  // which is why the "str" tabs have no answer label.
  party_tab(widgets::PARTY_TABS, "Fill-In prompts", "prompts", "str", "A prompt everyone writes a funny answer to.",
            "");
  party_tab(widgets::PARTY_TABS, "Guess the Number", "numbers", "pair", "A numeric question and its exact answer.",
            "Answer (number)");
  party_tab(widgets::PARTY_TABS, "Lie Detector", "lies", "pair", "A fact with a ___ blank, and the true answer.",
            "True answer");
  party_tab(widgets::PARTY_TABS, "Draw It prompts", "draw_prompts", "str",
            "Something daft to draw, e.g. 'a cat riding a skateboard'.", "");
}

// ---- Lists ---------------------------------------------------------------------

std::vector<int> PackwrightWindow::selection(const std::string& list) { return ui::selection(tcl_, list); }

// The first selected row, or none. The edit actions use it, so with several rows selected they
// open just one.
std::optional<int> PackwrightWindow::sel(const std::string& list) {
  auto rows = selection(list);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Replaces the selection, and clears it when `rows` is empty. The event at the end lets the
// bindings react as they would to a click, since Tk doesn't send it for changes made by code.
void PackwrightWindow::select(const std::string& list, const std::vector<int>& rows) {
  tcl_({list, "selection", "clear", 0, "end"});
  for (int r : rows) tcl_({list, "selection", "set", r});
  if (!rows.empty()) tcl_({list, "activate", rows.front()});
  tcl_({"event", "generate", list, "<<ListboxSelect>>"});
}

std::vector<std::string> PackwrightWindow::rows(const std::string& list) {
  return split_list(tcl_, tcl_({list, "get", 0, "end"}));
}

// Replaces all rows with a single insert command in which each row is its own word, so spaces and
// braces in a question need no quoting. Deleting the old rows also drops the selection and scroll
// position, which is why refresh() saves them first.
void PackwrightWindow::fill(const std::string& list, const std::vector<std::string>& rows) {
  tcl_({list, "delete", 0, "end"});
  if (rows.empty()) return;
  std::vector<Obj> words{list, "insert", "end"};
  words.insert(words.end(), rows.begin(), rows.end());
  tcl_.call(words);
}

std::vector<PackwrightWindow::ListState> PackwrightWindow::list_state() {
  std::vector<ListState> out;
  std::vector<std::string> lists{widgets::CATS,     widgets::QUESTIONS, widgets::REVEALS, widgets::BINARY,
                                 widgets::ODDONE,   widgets::GUESSWHO,  widgets::WIPEOUT};
  for (const char* k : {"prompts", "numbers", "lies", "draw_prompts"}) lists.push_back(party_list(k));
  for (const auto& l : lists) {
    ListState s;
    s.list = l;
    // yview returns two fractions, the top and bottom of the visible part. The first is kept as
    // text and handed back unchanged to "yview moveto".
    s.top = tcl_({"lindex", tcl_({l, "yview"}), 0});
    s.selected = selection(l);
    s.active = std::stoi(tcl_({l, "index", "active"}));
    out.push_back(s);
  }
  return out;
}

// Puts selection, active row and scrolling back by row number, not by entry. Rows past the new end
// are skipped: with row 4 selected and 4 rows left, nothing is selected and row 3 becomes active.
void PackwrightWindow::restore_list_state(const std::vector<ListState>& state) {
  for (const auto& s : state) {
    int size = std::stoi(tcl_({s.list, "size"}));
    // An empty list has no row to activate, and size - 1 below would be -1.
    if (size == 0) continue;
    for (int r : s.selected)
      if (r < size) tcl_({s.list, "selection", "set", r});
    int active = s.selected.empty() ? s.active : std::min(s.selected.front(), size - 1);
    tcl_({s.list, "activate", active});
    tcl_({s.list, "yview", "moveto", s.top});
  }
}

// Redraws the window from pack_. The list state is read first because refilling loses it, and
// normalise() runs before the loops so that every section is a list they can walk.
void PackwrightWindow::refresh() {
  auto state = list_state();
  normalise(pack_);
  tcl_({"set", "::pw_pack_name", field_text(pack_, "name")});
  std::vector<std::string> rows;
  for (const auto& c : pack_["categories"]) rows.push_back(category_row(c));
  fill(widgets::CATS, rows);
  rows.clear();
  std::size_t i = 0;
  for (const auto& q : pack_["questions"]) rows.push_back(question_row(i++, q));
  fill(widgets::QUESTIONS, rows);
  rows.clear();
  i = 0;
  for (const auto& r : pack_["reveals"]) rows.push_back(reveal_row(i++, r));
  fill(widgets::REVEALS, rows);
  render_logo();
  refresh_rounds();
  refresh_party();
  set_status(pack_status(pack_));
  restore_list_state(state);
  // Comes last because it reads the restored selection, and restoring it sends no event that would
  // update the preview.
  preview_rv();
}

// Deletes the selected rows of `list` from `entries`, which must be the section that list shows,
// in the same order. Nothing selected gives a hint, one row goes without a question, and more than
// one asks first.
void PackwrightWindow::delete_many(const std::string& list, Json& entries, const std::string& word) {
  auto rows = selection(list);
  if (rows.empty()) {
    hooks_.info("Nothing selected",
                "Select one or more " + word + " first.\n\nHold Ctrl to pick several, or Shift for a range.");
    return;
  }
  if (rows.size() > 1 && !hooks_.ask("Delete", "Delete " + std::to_string(rows.size()) + " " + word + "?")) return;
  // Highest row first, so an erase doesn't shift the rows still to go. For rows 1 and 3, erasing 1
  // first would move the old row 4 into place 3, and the wrong entry would be deleted.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows)
    if (entries.is_array() && r < static_cast<int>(entries.size())) entries.erase(static_cast<std::size_t>(r));
  // Otherwise refresh() would save this selection and put it back on the entries that moved up,
  // and a second press of Delete would remove those.
  tcl_({list, "selection", "clear", 0, "end"});
  refresh();
}

// ---- Pictures on the questions tab -------------------------------------------

void PackwrightWindow::render_logo() {
  // A missing logo shows "none", while one that is there but gives no picture shows "?".
  const Json logo = pack_.value("logo", Json());
  std::string img = photo("pw_logo", imgpreview::thumbnail_png(logo, 52, 52));
  // Tk measures a label in characters when it shows text and in pixels when it shows an image.
  // Size 0 lets it fit the picture; a width of 7 would squeeze the picture to 7 pixels. The
  // preview below switches sizes for the same reason.
  if (!img.empty())
    tcl_({widgets::LOGO, "configure", "-image", img, "-text", "", "-width", 0, "-height", 0});
  else
    tcl_({widgets::LOGO, "configure", "-image", "", "-text", logo.is_null() ? "none" : "?", "-width", 7, "-height",
          3});
}

void PackwrightWindow::set_logo() {
  FileQuestion q{"Pack logo", {{"Images", {"*.gif", "*.png", "*.jpg", "*.jpeg", "*.webp"}}, {"All files", {"*.*"}}},
                 "", ""};
  auto chosen = pick_open(q);
  if (chosen.empty() || chosen[0].empty()) return;
  try {
    // The right side is evaluated before the key is touched, so a picture that can't be encoded
    // leaves the old logo in place.
    pack_["logo"] = imgpreview::encode_logo(chosen[0], 160);
  } catch (const std::exception& e) {
    hooks_.error("Couldn't load image", e.what());
    return;
  }
  refresh();
}

void PackwrightWindow::clear_logo() {
  pack_.erase("logo");
  refresh();
}

// Shows the first selected reveal, and is called on selection changes and at the end of refresh().
// An entry that is not an object counts as having no image.
void PackwrightWindow::preview_rv() {
  auto first = sel(widgets::REVEALS);
  const Json& reveals = pack_["reveals"];
  std::string text = "select a picture", img;
  Json image;
  if (first && *first < static_cast<int>(reveals.size())) {
    const Json& r = reveals[static_cast<std::size_t>(*first)];
    image = r.is_object() ? r.value("image", Json()) : Json();
    img = photo("pw_reveal", imgpreview::thumbnail_png(image, 200, 134));
    // Only shown when there is no thumbnail: it separates image data that could be split but not
    // drawn from an entry without usable image data.
    text = imgpreview::_split(image) ? "(can't show)" : "no picture";
  } else {
    // With nothing selected, this frees the last preview image.
    photo("pw_reveal", std::nullopt);
  }
  if (!img.empty())
    tcl_({widgets::RV_PREVIEW, "configure", "-image", img, "-text", "", "-width", 0, "-height", 0});
  else
    tcl_({widgets::RV_PREVIEW, "configure", "-image", "", "-text", text, "-width", 28, "-height", 7});
  tcl_({widgets::RV_NOTE, "configure", "-text", first ? imgpreview::describe(image) : "", "-foreground",
        imgpreview::is_placeholder(image) ? CORAL : MINT});
}

// ---- Categories ------------------------------------------------------------------

void PackwrightWindow::add_cat() { cat_dialog(std::nullopt); }

void PackwrightWindow::edit_cat() {
  if (auto r = sel(widgets::CATS)) cat_dialog(static_cast<std::size_t>(*r));
}

void PackwrightWindow::del_cats() { delete_many(widgets::CATS, pack_["categories"], "categories"); }

// One dialog for both jobs: without an index it adds a category, with one it edits that entry.
void PackwrightWindow::cat_dialog(std::optional<std::size_t> index) {
  // A copy, not a reference, because the OK callback runs after this function has returned, when
  // pack_ may have changed.
  Json old = index && *index < pack_["categories"].size() ? pack_["categories"][*index] : Json::object();
  Dialog& d = open_dialog("Category");
  d.entry("Name", field_text(old, "name"), 34);
  d.entry("Emoji (optional)", field_text(old, "emoji"), 8);
  d.buttons([this, &d, index, old] {
    std::string name = content::trim(d.get("Name"));
    if (name.empty()) {
      hooks_.warning("Category", "Give it a name.");
      return false;
    }
    // Editing keeps the stored id even when the name changes; a new category gets one made from
    // its name, checked against the pack.
    std::string id = index ? field_text(old, "id") : category_id(name, pack_);
    Json c = {{"id", id}, {"name", name}, {"emoji", content::trim(d.get("Emoji (optional)"))}};
    auto& cats = pack_["categories"];
    // The index is tested again because the list may have become shorter while the dialog was
    // open; the category is then added at the end.
    if (index && *index < cats.size())
      cats[*index] = c;
    else
      cats.push_back(c);
    refresh();
    return true;
  });
}

// ---- New, open, save, add to the game ------------------------------------------

void PackwrightWindow::new_pack() {
  bool has_work = false;
  for (const char* k : {"questions", "reveals", "oddone", "wipeout"})
    has_work = has_work || (pack_.contains(k) && pack_[k].is_array() && !pack_[k].empty());
  if (has_work && !hooks_.ask("New pack", "Discard the pack you're working on?")) return;
  pack_ = blank_pack();
  // Forgets the old file, so the next Save asks for a name instead of overwriting the previous
  // pack with the new one.
  path_.reset();
  for (const char* l : {widgets::CATS, widgets::QUESTIONS, widgets::REVEALS})
    tcl_({l, "selection", "clear", 0, "end"});
  refresh();
}

// pack_ and path_ are replaced only after the file has been read, parsed and found to be an
// object, so a failed open leaves the current pack as it was.
void PackwrightWindow::open_pack() {
  auto chosen = pick_open({"Open a pack", {{"Ploverly pack", {"*.json"}}}, "", ""});
  if (chosen.empty() || chosen[0].empty()) return;
  const fs::path file = chosen[0];
  std::string text, error;
  Json pack;
  if (!content::read_whole_file(file, text, error)) {
    hooks_.error("Couldn't open that pack", error);
    return;
  }
  // A pack from somebody else is read within the same limits the game uses.
  JsonRead read = read_json(text, content::PACK_LIMITS);
  // Broken JSON shows the parser's own message, which tells more about the mistake; the other
  // problems are described together with the limits.
  if (!read.ok()) {
    const std::string why = read.problem == JsonProblem::not_json ? read.parser_message
                                                                  : "The game could not read it: " + describe(read.problem, content::PACK_LIMITS) + ".";
    hooks_.error("Couldn't open that pack", why);
    return;
  }
  pack = std::move(read.value);
  if (!pack.is_object()) {
    hooks_.error("Couldn't open that pack", "The file holds a " + content::type_name(pack) + ", not a pack.");
    return;
  }
  normalise(pack);
  pack_ = std::move(pack);
  path_ = file;
  // refresh() restores selections by row number, so without this the old pack's selection would
  // land on unrelated rows of the new one.
  for (const char* l : {widgets::CATS, widgets::QUESTIONS, widgets::REVEALS})
    tcl_({l, "selection", "clear", 0, "end"});
  refresh();
}

void PackwrightWindow::save_pack() {
  if (path_)
    write(*path_);
  else
    save_pack_as();
}

// Validates before the file chooser opens, so nobody picks a name for a pack that can't be saved.
// write() checks again because save_pack() calls it directly.
void PackwrightWindow::save_pack_as() {
  if (auto problem = validate(pack_)) {
    hooks_.warning("Not ready to save", *problem);
    return;
  }
  std::string id = field_text(pack_, "id");
  // Suggests the id as the file name: "pub-quiz-2" gives "pub-quiz-2.json", a blank id
  // "mypack.json".
  std::string chosen = hooks_.pick_save(
      {"Save pack", {{"Ploverly pack", {"*.json"}}}, ".json", (content::is_blank(id) ? "mypack" : id) + ".json"});
  if (chosen.empty()) return;
  path_ = fs::path(chosen);
  write(*path_);
}

// Returns true only once the file is in place. Each failure is shown to the user here, so callers
// need not report it.
bool PackwrightWindow::write(const fs::path& file) {
  if (auto problem = validate(pack_)) {
    hooks_.warning("Not ready to save", *problem);
    return false;
  }
  try {
    if (!pack_.contains("version") || content::is_blank(field_text(pack_, "version"))) pack_["version"] = "1.0.0";
    // Version and id are set before pack_text() so that the file contains them. The id is compared
    // with those in the game's packs folder even when saving elsewhere, and a pack that already
    // has one keeps it on later saves.
    ensure_id(pack_, content::CONTENT_PACKS());
    write_whole(file, pack_text(pack_));
  } catch (const std::exception& e) {
    hooks_.error("Couldn't save", e.what());
    return false;
  }
  set_status("Saved to " + file.filename().string() + " — press “Add to my game” to play it");
  return true;
}

namespace {

// The id as a file name in the packs folder: as it is when it is a plain
// name, else its slug (an id from elsewhere may hold "/" or "..").
std::string file_stem_for(const std::string& id) {
  // Keeps an id of at most 100 bytes made of letters, digits, "-", "_", "." and spaces. Refusing a
  // leading "." rules out "..", and "/" is not in the set, so "../x" goes through slug(). Bytes
  // from 0x80 up pass here so that names in other scripts survive, provided the whole id is valid
  // UTF-8.
  bool plain = !id.empty() && id.size() <= 100 && id[0] != '.' &&
               std::all_of(id.begin(), id.end(), [](char c) {
                 // std::isalnum is undefined for negative values, which a plain char may have for
                 // non-ASCII bytes.
                 auto u = static_cast<unsigned char>(c);
                 return u >= 0x80 || std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == ' ';
               });
  return plain && content::is_utf8(id) ? id : slug(id);
}

// Whether `file` holds the pack with this id (a file that cannot be read
// holds none we may replace).
bool holds_pack(const fs::path& file, const std::string& id) {
  // A file that can't be read or loaded gives false, so install_pack() moves on to another name
  // and leaves that file alone.
  std::string text, error;
  if (!content::read_whole_file(file, text, error)) return false;
  auto r = content::load_pack_text(file.filename().string(), text);
  return r.pack && field_text(*r.pack, "id") == id;
}

}  // namespace

// Writes a copy into the game's packs folder under a name made from the id. path_ is left alone,
// so Save still goes to the user's own file afterwards.
void PackwrightWindow::install_pack() {
  if (auto problem = validate(pack_)) {
    hooks_.warning("Not ready", *problem);
    return;
  }
  try {
    // Comes first because the next steps look through the packs folder and write into it.
    content::ensure_folders();
    if (!pack_.contains("version") || content::is_blank(field_text(pack_, "version"))) pack_["version"] = "1.0.0";
    ensure_id(pack_, content::CONTENT_PACKS());
    const std::string id = field_text(pack_, "id"), stem = file_stem_for(id);
    // Tries "quiz.json", then "quiz (2).json", "quiz (3).json" and so on, stopping at the first
    // name that is free or already holds this id. Installing the same pack again therefore
    // replaces its earlier copy instead of adding another.
    fs::path target = content::CONTENT_PACKS() / (stem + ".json");
    // A file of that name holding another pack is never written over.
    for (int n = 2; fs::exists(target) && !holds_pack(target, id); ++n)
      target = content::CONTENT_PACKS() / (stem + " (" + std::to_string(n) + ").json");
    write_whole(target, pack_text(pack_));
  } catch (const std::exception& e) {
    hooks_.error("Couldn't add it", e.what());
    return;
  }
  hooks_.info("Added", "“" + field_text(pack_, "name") +
                           "” is now in your game.\n\nIf Ploverly is already running, press “Reload packs” on the big "
                           "screen to pick it up.");
}

}  // namespace ploverly::designer
