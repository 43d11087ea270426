#pragma once
// Packwright's one window: a quiz pack in four tabs (questions and pictures,
// the extra rounds, the party rounds, the sounds and moments), with new, open,
// save, "Add to my game", and share files out and in. It never starts the game
// server; it knows only the content folder's layout.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "designer/dialog.h"
#include "desktop/tcl.h"
#include "server/runtime/json.h"

namespace ploverly::designer {

/// A file dialog's question: its title, filters (name → patterns such as
/// "*.json"), default extension and suggested name.
struct FileQuestion {
  std::string title;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::string default_ext, initial_name;
  bool many = false;
};

/// Everything the window does outside itself: message boxes, file dialogs and
/// handing a file to the system. Tests replace them; empty members use Tk's.
struct DesignerHooks {
  std::function<void(const std::string& title, const std::string& text)> error, warning, info;
  std::function<bool(const std::string& title, const std::string& text)> ask;
  /// The same with a warning sign (before anything is deleted for good).
  std::function<bool(const std::string& title, const std::string& text)> ask_warning;
  /// Chosen files; empty when the person cancelled.
  std::function<std::vector<std::string>(const FileQuestion&)> pick_open;
  /// The chosen file to write; empty text when cancelled.
  std::function<std::string(const FileQuestion&)> pick_save;
  /// Hands a file or folder to the system's default application; an error or empty.
  std::function<std::string(const std::filesystem::path&)> open_path;
};

/// Fixed paths of the widgets (tests drive the window by them).
namespace widgets {
inline constexpr const char* TABS = ".scroll_canvas.body.tabs";
inline constexpr const char* QUESTIONS_TAB = ".scroll_canvas.body.tabs.questions";
inline constexpr const char* ROUNDS_TAB = ".scroll_canvas.body.tabs.rounds";
inline constexpr const char* PARTY_TAB = ".scroll_canvas.body.tabs.party";
inline constexpr const char* SOUNDS_TAB = ".scroll_canvas.body.tabs.sounds";
inline constexpr const char* NAME = ".scroll_canvas.body.tabs.questions.top.name";
inline constexpr const char* LOGO = ".scroll_canvas.body.tabs.questions.top.logo";
inline constexpr const char* CATS = ".scroll_canvas.body.tabs.questions.left.cats.list";
inline constexpr const char* QUESTIONS = ".scroll_canvas.body.tabs.questions.right.qs.list";
inline constexpr const char* REVEALS = ".scroll_canvas.body.tabs.questions.right.rv.lists.list";
inline constexpr const char* RV_PREVIEW = ".scroll_canvas.body.tabs.questions.right.rv.preview.pic";
inline constexpr const char* RV_NOTE = ".scroll_canvas.body.tabs.questions.right.rv.preview.note";
inline constexpr const char* BINARY = ".scroll_canvas.body.tabs.rounds.binary.lists.list";
inline constexpr const char* ODDONE = ".scroll_canvas.body.tabs.rounds.oddone.lists.list";
inline constexpr const char* GUESSWHO = ".scroll_canvas.body.tabs.rounds.guesswho.lists.list";
inline constexpr const char* WIPEOUT = ".scroll_canvas.body.tabs.rounds.wipeout.lists.list";
inline constexpr const char* ROUNDS_STATUS = ".scroll_canvas.body.tabs.rounds.status";
inline constexpr const char* PARTY_TABS = ".scroll_canvas.body.tabs.party.tabs";
inline constexpr const char* SLOTS = ".scroll_canvas.body.tabs.sounds.left.slots.list";
inline constexpr const char* SLOT_TITLE = ".scroll_canvas.body.tabs.sounds.right.title";
inline constexpr const char* FILES = ".scroll_canvas.body.tabs.sounds.right.files.list";
inline constexpr const char* STATUS = ".bar.status";
}  // namespace widgets

/// A party-round list's sub-tab list widget, by its key ("prompts", "numbers", …).
std::string party_list(const std::string& key);

class PackwrightWindow {
 public:
  /// Builds the window in the interpreter's main window.
  PackwrightWindow(desktop::Tcl& tcl, DesignerHooks hooks = {});
  ~PackwrightWindow();
  PackwrightWindow(const PackwrightWindow&) = delete;
  PackwrightWindow& operator=(const PackwrightWindow&) = delete;

  // The window's operations, each behind a button.
  void new_pack();
  void open_pack();
  void save_pack();
  void save_pack_as();
  void install_pack();
  void share_bundle();
  void import_bundle();
  void import_media(const std::string& path = "");
  void set_logo();
  void clear_logo();
  void add_cat();
  void edit_cat();
  void del_cats();
  void add_q();
  void edit_q();
  void del_qs();
  void add_rv();
  void edit_rv();
  void del_rvs();
  void preview_moment();
  void add_moment();
  void remove_moments();
  void open_moment_folder();

  // The extra-round and party-round editors.
  void add_bin();
  void edit_bin();
  void del_bin();
  void add_odd();
  void edit_odd();
  void del_odd();
  void add_gw();
  void edit_gw();
  void del_gw();
  void export_gw();
  void import_gw();
  void add_wipe();
  void edit_wipe();
  void del_wipe();
  void party_add(const std::string& key);
  void party_edit(const std::string& key);
  void party_delete(const std::string& key);

  /// Redraws every list from the pack, keeping scroll and selection.
  void refresh();

  // For the editors and for tests.
  Json& pack() { return pack_; }
  const std::optional<std::filesystem::path>& path() const { return path_; }
  desktop::Tcl& tcl() { return tcl_; }
  DesignerHooks& hooks() { return hooks_; }
  std::string status() const;
  /// The dialog on top of the stack, or none.
  Dialog* top_dialog();
  /// The open dialogs, bottom first.
  std::vector<Dialog*> dialogs();
  /// Selects rows of a list widget as a click would (and tells the list).
  void select(const std::string& list, const std::vector<int>& rows);
  /// The rows a list shows now.
  std::vector<std::string> rows(const std::string& list);
  /// The slot list's current slot folder.
  std::optional<std::filesystem::path> slot_folder() const;

  // Used by Dialog.
  std::string next_name(const std::string& stem);
  /// Creates or replaces the photo image `name` from PNG bytes; its name, or
  /// empty text when there are none.
  std::string photo(const std::string& name, const std::optional<std::string>& png);
  void dialog_closed(Dialog* d);
  Dialog& open_dialog(const std::string& title);

 private:
  struct ListState {
    std::string list, top;
    std::vector<int> selected;
    int active = 0;
  };
  void build();
  void build_questions_tab(const std::string& tab);
  void build_rounds(const std::string& parent);
  void build_party_tab(const std::string& tab);
  void build_sounds_tab(const std::string& tab);
  void build_bar();
  void party_tab(const std::string& notebook, const std::string& title, const std::string& key,
                 const std::string& kind, const std::string& hint, const std::string& answer_label);
  void refresh_rounds();
  void refresh_party();
  std::vector<ListState> list_state();
  void restore_list_state(const std::vector<ListState>& state);
  std::optional<int> sel(const std::string& list);
  std::vector<int> selection(const std::string& list);
  void fill(const std::string& list, const std::vector<std::string>& rows);
  void delete_many(const std::string& list, Json& entries, const std::string& word);
  bool write(const std::filesystem::path& file);
  void preview_rv();
  void render_logo();
  void fill_slots();
  void show_slot();
  std::vector<std::pair<std::string, std::vector<std::filesystem::path>>> my_media();
  void set_status(const std::string& text);
  std::vector<std::string> pick_open(const FileQuestion& q);
  void q_dialog(std::optional<std::size_t> index);
  void rv_dialog(std::optional<std::size_t> index);
  void cat_dialog(std::optional<std::size_t> index);
  void bin_dialog(std::optional<std::size_t> index);
  void odd_dialog(std::optional<std::size_t> index);
  void gw_dialog(std::optional<std::size_t> index);
  void item_dialog(const std::string& key, const std::string& kind, const std::string& answer_label,
                   std::optional<std::size_t> index);
  void rung_dialog(std::size_t ladder, std::optional<std::size_t> index);
  void redraw_rungs(std::size_t ladder);
  void install_chosen(const std::filesystem::path& file, const std::string& pack_mode, const std::string& media_mode);
  void on_error(const std::string& what);

  desktop::Tcl& tcl_;
  DesignerHooks hooks_;
  Json pack_;
  std::optional<std::filesystem::path> path_;
  std::string status_;
  std::vector<std::unique_ptr<Dialog>> dialogs_, closed_;
  std::vector<std::pair<std::string, std::string>> slots_;  ///< (kind, folder name) per slot row
  std::vector<std::filesystem::path> slot_folders_;
  std::optional<std::size_t> slot_;
  std::string ladder_window_;
  std::optional<std::size_t> ladder_;
  int next_name_ = 0;
};

}  // namespace ploverly::designer
