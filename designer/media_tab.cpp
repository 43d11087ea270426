// The Sounds & moments tab (the content folder's moment, animation and music
// folders), media packs in, and share files out and in.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "content/contentdirs.h"
#include "content/mediapack.h"
#include "content/packfile.h"
#include "content/text_util.h"
#include "designer/pack_rules.h"
#include "designer/packwright.h"
#include "designer/style.h"
#include "designer/widgets.h"

namespace ploverly::designer {
namespace fs = std::filesystem;
using desktop::Args;
using desktop::Obj;
using namespace style;
namespace packfile = content::packfile;

namespace {

// Looks the folder name up in SLOT_LABELS by a plain scan, first match wins. A folder with no
// entry there is shown under its own name, so a slot added to the folder tables without a label
// still gets a readable row.
std::string label_of(std::string_view folder) {
  for (auto [name, label] : content::SLOT_LABELS)
    if (name == folder) return std::string(label);
  return std::string(folder);
}

// The regular files of a folder that the tab lists (no sub-folders, no
// ".txt" notes), sorted by name.
std::vector<fs::path> listed_files(const fs::path& folder) {
  std::vector<fs::path> out;
  // The iterator's constructor throws when the folder is missing or unreadable, so callers wrap
  // this in a try or check the folder first. The error_code inside the loop covers the opposite
  // case: one entry that can't be examined counts as not regular and is skipped, and the rest are
  // still listed.
  for (const auto& e : fs::directory_iterator(folder)) {
    std::error_code ec;
    if (!e.is_regular_file(ec) || content::ends_with_nocase(e.path().filename().string(), ".txt")) continue;
    out.push_back(e.path());
  }
  // Directory iteration has no defined order, so the sort is what keeps rows from moving about
  // between two refreshes of the same folder.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return out;
}

// Whole kilobytes, rounded down but with a floor of 1: 500 bytes gives 1, 2047 gives 1 and 2048
// gives 2. An empty file therefore shows as 1 KB rather than 0.
std::size_t kb_of(std::uintmax_t bytes) { return std::max<std::uintmax_t>(1, bytes / 1024); }



}  // namespace

// Builds the tab's widgets once and leaves both lists empty; fill_slots and show_slot put rows in
// them later. Tk needs a parent to exist before its children, so the left and right frames are
// created ahead of what goes inside. show_slot reaches the hint through widgets::SOUNDS_TAB, so
// `tab` has to be that same path, and the other widgets:: constants used here must name widgets
// created below it.
void PackwrightWindow::build_sounds_tab(const std::string& tab) {
  auto& t = tcl_;
  ui::label(t, tab + ".title", "Your sounds, music and animations", "heading");
  ui::label(t, tab + ".note",
            "Add your own audio and GIFs without hunting through folders. Pick a slot, press Add, choose a file — it's "
            "copied into your Ploverly content folder and used the next time you play.",
            "note");
  t({tab + ".note", "configure", "-wraplength", 860});
  t({"pack", tab + ".title", "-anchor", "w"});
  t({"pack", tab + ".note", "-anchor", "w", "-fill", "x", "-pady", Obj::list({0, 8})});
  const std::string left = tab + ".left", right = tab + ".right";
  t({"frame", left, "-background", INK});
  ui::label(t, left + ".title", "Where it plays", "section");
  ui::list(t, left + ".slots", 18, false, 30);
  // The right-hand side follows the left through this event alone. Tk raises it when the user
  // changes the selection, not when code does, which is why fill_slots calls show_slot itself.
  t({"bind", widgets::SLOTS, "<<ListboxSelect>>", t.command([this](const Args&) { show_slot(); })});
  t({"pack", left + ".title", "-anchor", "w"});
  t({"pack", left + ".slots", "-fill", "x"});
  t({"pack", left, "-side", "left", "-anchor", "n", "-padx", Obj::list({0, 14})});
  t({"frame", right, "-background", INK});
  ui::label(t, widgets::SLOT_TITLE, "", "section");
  ui::label(t, right + ".hint", "", "note");
  // This list takes a multiple selection, unlike the slot list, because remove_moments deletes
  // whatever set of rows is selected. preview_moment works on a single row of it.
  ui::list(t, right + ".files", 14, true, 50, true);
  t({"bind", widgets::FILES, "<Double-Button-1>", t.command([this](const Args&) { preview_moment(); })});
  ui::button_row(t, right + ".buttons",
                 {{"play", "▶ Play", [this] { preview_moment(); }},
                  {"add", "Add file…", [this] { add_moment(); }},
                  {"remove", "Remove selected", [this] { remove_moments(); }}});
  // Created as a child of the button row's frame, so it has to come after button_row has made that
  // frame. Packing it to the right separates it from the buttons that act on files.
  ui::button(t, right + ".buttons.folder", "Open folder", [this] { open_moment_folder(); });
  t({"pack", right + ".buttons.folder", "-side", "right"});
  // A second row, so every button stays in sight at the window's narrowest.
  ui::button_row(t, right + ".share",
                 {{"import", "📥 Import a shared pack…", [this] { import_bundle(); }},
                  {"share", "📤 Share mine…", [this] { share_bundle(); }}});
  t({"pack", widgets::SLOT_TITLE, "-anchor", "w"});
  t({"pack", right + ".hint", "-anchor", "w"});
  t({"pack", right + ".files", "-fill", "x", "-pady", 4});
  t({"pack", right + ".buttons", "-fill", "x"});
  t({"pack", right + ".share", "-fill", "x"});
  // Packed after the left frame on the same side, so it takes the width that is left over; with
  // -expand and -fill x it is the part that grows when the window is widened.
  t({"pack", right, "-side", "left", "-fill", "x", "-expand", 1, "-anchor", "n"});
}

// The folder of the slot last shown, or none before a slot has been chosen or when the index is
// past the end of the list. The file actions go through this check before they touch slot_folders_
// or slots_.
std::optional<fs::path> PackwrightWindow::slot_folder() const {
  if (!slot_ || *slot_ >= slot_folders_.size()) return std::nullopt;
  return slot_folders_[*slot_];
}

void PackwrightWindow::fill_slots() {
  try {
    // A failure here is reported but does not stop the method. The rows come from the constant
    // folder tables, so the slot list can still be drawn when the disk can't be written.
    content::ensure_folders();
  } catch (const std::exception& e) {
    hooks_.error("Content folder", e.what());
  }
  // slots_, slot_folders_ and the listbox rows are three parallel lists, and slot_ is an index
  // into them. Every push below adds one element to each of the three; skipping one would make a
  // row open the folder of its neighbour.
  slots_.clear();
  slot_folders_.clear();
  std::vector<std::string> rows;
  for (auto [folder, key] : content::MOMENT_FOLDERS) {
    slots_.emplace_back("sound", std::string(folder));
    slot_folders_.push_back(content::CONTENT_MOMENTS() / std::string(folder));
    rows.push_back("🔊  " + label_of(folder));
  }
  for (auto [folder, key] : content::ANIM_FOLDERS) {
    slots_.emplace_back("anim", std::string(folder));
    slot_folders_.push_back(content::CONTENT_ANIM() / std::string(folder));
    rows.push_back("🎬  " + label_of(folder));
  }
  slots_.emplace_back("music", "music");
  slot_folders_.push_back(content::CONTENT_MUSIC());
  rows.push_back("🎵  Background music");
  fill(widgets::SLOTS, rows);
  // Selects the first row, so a refill returns the user to the top of the list. "activate" moves
  // the keyboard cursor to the same row, so the arrow keys continue from there.
  tcl_({widgets::SLOTS, "selection", "set", 0});
  tcl_({widgets::SLOTS, "activate", 0});
  show_slot();
}

void PackwrightWindow::show_slot() {
  // With nothing selected in the slot list, slot_ keeps its earlier value. That lets the add,
  // remove and import code call show_slot simply to re-read the folder already on view.
  if (auto s = sel(widgets::SLOTS)) slot_ = static_cast<std::size_t>(*s);
  if (!slot_ || *slot_ >= slots_.size()) return;
  const auto& kind = slots_[*slot_].first;
  // The heading is read back from the listbox row, so it carries the same icon and label without
  // being worked out a second time.
  tcl_({widgets::SLOT_TITLE, "configure", "-text", tcl_({widgets::SLOTS, "get", static_cast<int>(*slot_)})});
  tcl_({std::string(widgets::SOUNDS_TAB) + ".right.hint", "configure", "-text",
        kind == "sound"  ? "Short audio clips. One is picked at random each time."
        : kind == "anim" ? "GIFs or images shown over the big screen for a few seconds."
                         : "Longer tracks for the playlist during the game."});
  std::vector<std::string> rows;
  try {
    const fs::path folder = slot_folders_[*slot_];
    // Makes a folder that was deleted meanwhile, so the slot shows as empty instead of as a read
    // error.
    fs::create_directories(folder);
    // The row text doubles as the record of the file name: preview_moment and remove_moments cut
    // it at the three spaces and bracket written here. A change to this format has to be made in
    // those two methods as well.
    for (const auto& f : listed_files(folder))
      rows.push_back(f.filename().string() + "   (" + std::to_string(kb_of(fs::file_size(f))) + " KB)");
  } catch (const std::exception& e) {
    // Replaces whatever rows were gathered before the failure, so a half-read folder is not
    // mistaken for the full list. The message sits in the list as an ordinary row and can be
    // selected like one.
    rows = {std::string("(couldn't read that folder: ") + e.what() + ")"};
  }
  fill(widgets::FILES, rows);
}

void PackwrightWindow::preview_moment() {
  auto folder = slot_folder();
  auto row = sel(widgets::FILES);
  if (!folder || !row) {
    hooks_.info("Nothing picked", "Choose a sound or picture from the list first.");
    return;
  }
  std::string text = tcl_({widgets::FILES, "get", *row});
  // Recovers the file name from the row: "boo.mp3   (12 KB)" becomes "boo.mp3". When the marker is
  // not found, find returns npos and substr keeps the whole text.
  std::string name = text.substr(0, text.find("   ("));
  const fs::path file = *folder / name;
  // The list is a snapshot, so a file may have been moved or deleted outside the program since it
  // was drawn. Redrawing the slot takes the stale row away.
  if (!fs::exists(file)) {
    hooks_.warning("Not there any more", name + " isn't in that folder now.");
    show_slot();
    return;
  }
  // open_path reports failure through its return value: an empty string means it worked, anything
  // else is the reason to show.
  if (std::string err = hooks_.open_path(file); !err.empty()) {
    hooks_.error("Couldn't play it", "Windows wouldn't open " + name + ".\n\n" + err);
    return;
  }
  set_status("Playing " + name);
}

void PackwrightWindow::add_moment() {
  auto folder = slot_folder();
  if (!folder) return;
  // slot_folder has just confirmed that slot_ is within slot_folders_, and slots_ has the same
  // length, so indexing it here is in range. Only the animation slots ask for images; the music
  // slot shares the audio filter with the sounds.
  const bool anim = slots_[*slot_].first == "anim";
  FileQuestion q{"Choose file(s)", {}, "", "", true};
  if (anim)
    q.filters = {{"Images", {"*.gif", "*.png", "*.jpg", "*.jpeg", "*.webp"}}, {"All files", {"*.*"}}};
  else
    q.filters = {{"Audio", {"*.mp3", "*.m4a", "*.aac", "*.ogg", "*.wav", "*.flac", "*.opus"}}, {"All files", {"*.*"}}};
  int added = 0;
  for (const auto& chosen : pick_open(q)) {
    if (chosen.empty()) continue;
    // The try is inside the loop, so one file that can't be copied gets its own message and the
    // remaining choices are still attempted.
    try {
      const fs::path from(chosen);
      fs::create_directories(*folder);
      fs::path to = *folder / from.filename();
      // Finds a free name instead of overwriting: if "boo.mp3" exists it tries "boo (1).mp3", then
      // "boo (2).mp3", until one is unused. copy_file refuses an existing target by default, so
      // without this a second file of the same name would fail.
      for (int n = 1; fs::exists(to); ++n)
        to = *folder / (from.stem().string() + " (" + std::to_string(n) + ")" + from.extension().string());
      fs::copy_file(from, to);
      // copy_file does not promise to carry the modification time over, so it is set on the copy
      // explicitly.
      fs::last_write_time(to, fs::last_write_time(from));
      ++added;
    } catch (const std::exception& e) {
      hooks_.error("Couldn't add that file", e.what());
    }
  }
  show_slot();
  if (added) set_status("Added " + std::to_string(added) + " file(s).");
}

void PackwrightWindow::remove_moments() {
  auto folder = slot_folder();
  auto rows = selection(widgets::FILES);
  if (!folder || rows.empty()) return;
  std::vector<std::string> names;
  for (int r : rows) {
    // The names are collected before the question is asked and before anything is deleted, so the
    // deletions match what the user was shown even though the list is redrawn afterwards.
    std::string text = tcl_({widgets::FILES, "get", r});
    names.push_back(text.substr(0, text.find("   (")));
  }
  std::string list;
  // The question names at most eight files but gives the full count. With ten selected it says 10,
  // lists eight and ends with an ellipsis, which keeps the message box to a sensible height.
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) list += "\n" + names[i];
  if (names.size() > 8) list += "\n…";
  if (!hooks_.ask("Remove files",
                  "Delete " + std::to_string(names.size()) + " file(s) from your content folder?\n" + list))
    return;
  for (const auto& n : names) {
    std::error_code ec;
    fs::remove(*folder / n, ec);  // one already gone, or locked, is passed over
  }
  show_slot();
}

void PackwrightWindow::open_moment_folder() {
  auto folder = slot_folder();
  if (!folder) return;
  std::error_code ec;
  // A failure to create the folder is left to show itself in the next step, when opening it fails.
  // The fallback then displays the path, so the user can find the place by hand.
  fs::create_directories(*folder, ec);
  if (!hooks_.open_path(*folder).empty()) hooks_.info("Folder", folder->string());
}

// An empty path means "ask the user"; import_bundle passes a path when the file chosen there turns
// out to be a media pack.
void PackwrightWindow::import_media(const std::string& path) {
  std::string file = path;
  if (file.empty()) {
    auto chosen =
        pick_open({"Import a media pack", {{"Ploverly media pack", {"*.plmedia"}}, {"All files", {"*.*"}}}, "", ""});
    if (chosen.empty() || chosen[0].empty()) return;
    file = chosen[0];
  }
  // The manifest is checked before install is called, so a file of some other kind is turned away
  // before anything is put into the content folder.
  if (!content::mediapack::read_manifest(file)) {
    hooks_.warning("Media pack", "That isn't a Ploverly media pack.");
    return;
  }
  auto [installed, message] = content::mediapack::install(file);
  if (installed > 0)
    hooks_.info("Media pack", message);
  else
    hooks_.warning("Media pack", message);
  show_slot();
}

// Collects the user's files by slot as (key, files) pairs. The keys are "sounds/<folder>",
// "animations/<folder>" and plain "music", the form export_bundle receives. Slots without files
// are left out, so an empty result means there is no media to share.
std::vector<std::pair<std::string, std::vector<fs::path>>> PackwrightWindow::my_media() {
  std::vector<std::pair<std::string, std::vector<fs::path>>> out;
  auto add = [&out](const std::string& slot, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::vector<fs::path> files;
    // listed_files can still throw after the is_directory check, for instance on a folder without
    // read permission. Such a slot is dropped quietly and the others are still collected.
    try {
      files = listed_files(folder);
    } catch (const std::exception&) {
      return;
    }
    std::sort(files.begin(), files.end());
    if (!files.empty()) out.emplace_back(slot, files);
  };
  for (auto [folder, key] : content::MOMENT_FOLDERS)
    add("sounds/" + std::string(folder), content::CONTENT_MOMENTS() / std::string(folder));
  for (auto [folder, key] : content::ANIM_FOLDERS)
    add("animations/" + std::string(folder), content::CONTENT_ANIM() / std::string(folder));
  add("music", content::CONTENT_MUSIC());
  return out;
}

// ---- Share files ---------------------------------------------------------------------

void PackwrightWindow::share_bundle() {
  // One entry in any of these six lists is enough to make the pack worth offering. The party-round
  // lists are not counted, so a pack holding nothing else leaves the pack box disabled.
  bool shareable = false;
  for (const char* k : {"questions", "reveals", "oddone", "wipeout", "binary", "guesswho"})
    shareable = shareable || list_size(pack_, k) > 0;
  auto media = my_media();
  std::size_t files = 0;
  for (const auto& [slot, list] : media) files += list.size();
  if (!shareable && media.empty()) {
    hooks_.info("Share", "There's nothing to share yet — build a pack, or add some sounds and pictures first.");
    return;
  }
  Dialog& d = open_dialog("Share");
  d.note("What shall we put in the file?", true);
  d.note(
      "It makes one Ploverly share file. Whoever you send it to opens it with Import and chooses whether to add it to "
      "what they have or replace it.");
  // The checkbox captions are also the keys by which the values are read back, so they are built
  // once and captured by the button's handler. The counts inside them are those from when the
  // dialog opened.
  const std::string pack_box = "This quiz pack — " + std::to_string(list_size(pack_, "questions")) + " questions";
  const std::string media_box = "My sounds, music and pictures — " + std::to_string(files) + " file(s) across " +
                                std::to_string(media.size()) + " place(s)";
  d.check(pack_box, shareable);
  if (!shareable) d.disable(pack_box);
  // The media box starts ticked only when there is no pack content to offer; otherwise the user
  // has to opt in to sending their files.
  d.check(media_box, !media.empty() && !shareable);
  if (media.empty()) d.disable(media_box);
  d.entry("Your name (optional)", "", 34);
  d.entry("A line about it (optional)", "", 52);
  d.note(
      "Only share things you made or have the right to share — TV clips, film stills and music usually belong to "
      "somebody else.");
  // The handler runs after this method has returned, so the captions and the media list are
  // captured by value. Its result decides the dialog's fate: false leaves it open with the entries
  // intact, true closes it.
  d.buttons(
      [this, &d, pack_box, media_box, media] {
        bool with_pack = d.get_bool(pack_box), with_media = d.get_bool(media_box);
        if (!with_pack && !with_media) {
          hooks_.info("Share", "Tick at least one of the two.");
          return false;
        }
        if (with_pack) {
          // validate returns a problem to show, or nothing when the pack may go out. This applies
          // just to the pack; sharing media alone works while the pack is unfinished.
          if (auto problem = validate(pack_)) {
            hooks_.warning("Not ready to share", *problem);
            return false;
          }
          // Has to come before the export, which takes a copy of pack_: a change made to pack_
          // afterwards would not be in the file.
          ensure_id(pack_, content::CONTENT_PACKS());
        }
        // Suggests the pack's trimmed name as the file name. "ploverly" is used for a media-only
        // file and again, below, when the name is blank.
        std::string stem = with_pack ? content::trim(field_text(pack_, "name")) : "ploverly";
        std::string out = hooks_.pick_save({"Save the share file",
                                            {{"Ploverly share file", {"*.plpack"}}},
                                            ".plpack",
                                            (stem.empty() ? std::string("ploverly") : stem) + ".plpack"});
        if (out.empty()) return false;
        fs::path written;
        try {
          written = packfile::export_bundle(out, with_pack ? std::optional<Json>(pack_) : std::nullopt,
                                            with_media ? media : packfile::MediaPaths{},
                                            content::trim(d.get("Your name (optional)")),
                                            content::trim(d.get("A line about it (optional)")))
                        .first;
        } catch (const packfile::BadBundle& e) {
          hooks_.warning("Couldn't make the file", e.what());
          return false;
        } catch (const std::exception& e) {
          hooks_.error("Couldn't make the file", e.what());
          return false;
        }
        std::error_code ec;
        // Uses the path that export_bundle returned rather than the one asked for. If the size
        // can't be read, kb_of(0) makes the message say 1 KB instead of turning a finished export
        // into an error.
        auto size = fs::file_size(written, ec);
        hooks_.info("Shared", written.filename().string() + " — " + std::to_string(kb_of(ec ? 0 : size)) +
                                  " KB.\n\nSend that one file to anyone with Ploverly; they open it with Import.");
        return true;
      },
      "Make the file…", true);
}

void PackwrightWindow::import_bundle() {
  auto chosen = pick_open(
      {"Import a share file", {{"Ploverly share file", {"*.plpack"}}, {"Ploverly media pack", {"*.plmedia"}}}, "", ""});
  if (chosen.empty() || chosen[0].empty()) return;
  const fs::path file = chosen[0];
  // Media packs have their own reader and are installed without the choice dialog below. The test
  // ignores case, so "X.PLMEDIA" is recognised too.
  if (content::ends_with_nocase(file.filename().string(), ".plmedia")) {
    import_media(file.string());
    return;
  }
  packfile::Inspection seen;
  try {
    // Looks into the file so the dialog can describe it; installing is left to install_chosen,
    // which opens the same file again once the user agrees.
    seen = packfile::inspect_bundle(file);
  } catch (const packfile::BadBundle& e) {
    hooks_.warning("Not importing that", packfile::as_sentence(e.what()));
    return;
  } catch (const std::exception& e) {
    hooks_.error("Couldn't read that file", e.what());
    return;
  }
  std::vector<std::string> lines;
  if (seen.pack)
    lines.push_back("Quiz pack: “" + field_text(*seen.pack, "name") + "” — " +
                    std::to_string(list_size(*seen.pack, "questions")) + " questions, " +
                    std::to_string(list_size(*seen.pack, "reveals")) + " pictures");
  // Sorts a copy, so the summary lines come out in slot order while seen.media keeps its own order
  // for the calls that follow.
  auto sorted = seen.media;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (const auto& [slot, names] : sorted)
    lines.push_back(std::to_string(names.size()) + " file(s) for " + packfile::slot_label(slot));
  std::vector<std::string> removes;
  try {
    removes = packfile::what_replace_removes(seen.media, content::CONTENT_MOMENTS(), content::CONTENT_ANIM(),
                                             content::CONTENT_MUSIC());
  } catch (const std::exception&) {
  }

  std::string name = field_text(seen.manifest, "name");
  std::string author = field_text(seen.manifest, "author"), created = field_text(seen.manifest, "created");
  Dialog& d = open_dialog("Import");
  d.note(name.empty() ? "A Ploverly share file" : name, true);
  d.note("From " + (author.empty() ? std::string("somebody who didn't leave a name") : author) + " — made " +
         (created.empty() ? std::string("at some point") : created));
  if (std::string note = field_text(seen.manifest, "note"); !note.empty()) d.note(note);
  std::string inside = "Inside:";
  for (const auto& l : lines) inside += "\n  • " + l;
  d.note(inside);
  d.note(
      "This came from another player, not from Brindlecombe. Nothing in it can run on your computer, but nobody has "
      "checked whether the questions suit your family.");
  // Kept as plain flags because the handler needs them later, when `seen` is gone. They decide
  // both which radio groups exist and which ones the handler may ask about.
  const bool with_pack = seen.pack.has_value(), with_media = !seen.media.empty();
  if (with_pack)
    d.radio("The quiz pack", {"Add it alongside my packs", "Replace my pack that has the same id"}, 0);
  if (with_media) {
    std::string replace;
    if (removes.empty())
      replace = "Replace what I have in those places (there's nothing there yet)";
    else if (removes.size() <= 2)
      replace = "Replace — deletes " + removes[0] + (removes.size() == 2 ? " and " + removes[1] : "");
    else
      replace = "Replace — deletes " + std::to_string(removes.size()) + " folders' worth of what you already have";
    d.radio("The sounds and pictures", {"Add them to what I already have", replace}, 0);
  }
  d.buttons(
      [this, &d, file, with_pack, with_media, removes] {
        // Radio answers are positions, so 1 is the second choice, "replace". The with_ flag is
        // tested first, so a group that was not created is not queried and its mode stays "add".
        std::string pack_mode = with_pack && d.get_int("The quiz pack") == 1 ? "replace" : "add";
        std::string media_mode = with_media && d.get_int("The sounds and pictures") == 1 ? "replace" : "add";
        // Replacing media that would delete something needs a second yes, with the folders spelled
        // out. Answering no returns false, so the dialog stays open and the user can switch to
        // adding.
        if (media_mode == "replace" && !removes.empty()) {
          std::string text = "This will permanently delete:\n";
          for (const auto& l : removes) text += "\n  • " + l;
          text += "\n\nAre you sure?";
          if (!hooks_.ask_warning("Replace?", text)) return false;
        }
        install_chosen(file, pack_mode, media_mode);
        return true;
      },
      "Import", true);
}

// Carries out the choice made in import_bundle. The content folders are ensured first because the
// bundle is unpacked into them; problems are reported here, so the caller closes its dialog either
// way. On success fill_slots rebuilds the Sounds tab, which also moves its selection back to the
// first slot.
void PackwrightWindow::install_chosen(const fs::path& file, const std::string& pack_mode,
                                      const std::string& media_mode) {
  std::vector<std::string> done;
  try {
    content::ensure_folders();
    done = packfile::install_bundle(file, content::CONTENT_PACKS(), content::CONTENT_MOMENTS(), pack_mode, media_mode,
                                    content::CONTENT_ANIM(), content::CONTENT_MUSIC())
               .second;
  } catch (const packfile::BadBundle& e) {
    hooks_.warning("Not importing that", packfile::as_sentence(e.what()));
    return;
  } catch (const std::exception& e) {
    hooks_.error("Couldn't import it", e.what());
    return;
  }
  fill_slots();
  std::string text;
  for (const auto& l : done) text += "• " + l + "\n";
  hooks_.info("Imported",
              text + "\nIf Ploverly is already running, press “Reload packs” on the big screen to pick it up.");
}

}  // namespace ploverly::designer
