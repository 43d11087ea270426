// Packwright as a person uses it, in a real window on a private X display:
// a pack built through its dialogs, saved, added to the game and read by the
// game's own pack loader; shipped packs opened and saved unchanged; hostile
// text shown as typed; many rows deleted at once; the moment folders and
// share files. Screenshots of every tab and dialog go to test-artifacts/.
#include "designer/packwright.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vips/vips8>

#include <chrono>
#include <deque>
#include <numeric>

#include "content/contentdirs.h"
#include "content/pack_loader.h"
#include "content/packfile.h"
#include "content/packs.h"
#include "designer/imgpreview.h"
#include "designer/pack_rules.h"
#include "designer/widgets.h"
#include "tests/content/zip_fixture.h"
#include "tests/designer/designer_env.h"
#include "tests/panel/screenshot.h"

namespace ploverly::designer {
namespace {

namespace tk = testkit;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One message the window put up during a test. The hooks record it here instead of showing it, so
// a test can check what the person would have read. The kind is the name of the hook that was
// called, such as "error" or "ask_warning".
struct Box {
  std::string kind, title, text;
};

// Each test gets its own interpreter, window and emptied content folder. The window's message
// boxes and file choosers are replaced by hooks: messages are recorded in boxes, and file
// questions are answered from to_open and to_save. A test therefore queues its answers before it
// triggers the action that asks for them.
class DesignerTest : public ::testing::Test {
 protected:
  // The order matters: the home, the display and the emptied content folder come first, then the
  // interpreter, then the hooks, and last the window that is given both.
  void SetUp() override {
    tk::temp_home();
    tk::ensure_display();
    fs::remove_all(content::CONTENT_DIR());
    tcl = std::make_unique<desktop::Tcl>();
    DesignerHooks hooks;
    // Makes one recorder for each message hook. The inner lambda keeps the kind as a bare pointer,
    // which is sound because string literals are passed and those last as long as the program.
    auto record = [this](const char* kind) {
      return [this, kind](const std::string& t, const std::string& m) { boxes.push_back({kind, t, m}); };
    };
    hooks.error = record("error");
    hooks.warning = record("warning");
    hooks.info = record("info");
    // The answer is read when the question is asked, not when the hook is made, so a test can say
    // no and later yes to the same dialog.
    hooks.ask = [this](const std::string& t, const std::string& m) {
      boxes.push_back({"ask", t, m});
      return answer;
    };
    hooks.ask_warning = [this](const std::string& t, const std::string& m) {
      boxes.push_back({"ask_warning", t, m});
      return answer;
    };
    // Each entry in to_open answers one question and is itself a list, because one question can
    // return several files. Pushing a list with one path means the person picked one file.
    hooks.pick_open = [this](const FileQuestion& q) {
      questions.push_back(q);
      // With nothing queued the hook returns an empty list, as if no file was chosen. Without this
      // check front() would be called on an empty deque, which is undefined.
      if (to_open.empty()) return std::vector<std::string>{};
      auto chosen = to_open.front();
      to_open.pop_front();
      return chosen;
    };
    // Works like pick_open, but an answer is a single path, and an empty string means nothing was
    // chosen. The question is kept too, so a test can check the suggested file name.
    hooks.pick_save = [this](const FileQuestion& q) {
      questions.push_back(q);
      if (to_save.empty()) return std::string();
      auto chosen = to_save.front();
      to_save.pop_front();
      return chosen;
    };
    // Only notes the path and starts no other program, so a preview can be checked by what it
    // would have opened.
    hooks.open_path = [this](const fs::path& p) {
      opened.push_back(p);
      return std::string();
    };
    // The hooks hold a pointer to this fixture, so from here on the fixture's lists must outlive
    // the window.
    window = std::make_unique<PackwrightWindow>(*tcl, hooks);
    pump(0.1);
  }
  // The window was built on a reference to the interpreter, so it goes first. Doing this here
  // rather than leaving it to the destructor also matters: boxes and the queues are declared after
  // the window and would be destroyed before it, while its hooks still point at them.
  void TearDown() override {
    window.reset();
    tcl.reset();
  }

  // Runs the Tcl event loop until the time is up, so redraws, focus changes and timers are handled
  // while the test waits. A plain sleep would leave them pending. The steady clock keeps the wait
  // unaffected by changes to the system time.
  void pump(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    tcl->run_until([&] { return std::chrono::steady_clock::now() > until; });
  }
  // Tk's invoke runs the button's command directly, with no pointer event, so the button need not
  // be under a mouse or even scrolled into view.
  void press(const std::string& widget) { (*tcl)({widget, "invoke"}); }
  std::string text_of(const std::string& widget) { return (*tcl)({widget, "cget", "-text"}); }
  // Returns the topmost dialog and checks its title. A wrong title is recorded and the test goes
  // on, but a missing dialog throws, because there is nothing to refer to and gtest's ASSERT
  // macros cannot be used in a function that returns a value. The reference is to be used only
  // while that dialog exists.
  Dialog& dialog(const std::string& title) {
    Dialog* d = window->top_dialog();
    EXPECT_NE(d, nullptr) << "no dialog open, expected " << title;
    if (!d) throw std::runtime_error("no dialog");
    EXPECT_EQ(d->title(), title);
    return *d;
  }
  // Presses a dialog's own OK button, as a person would.
  void ok(Dialog& d) { press(d.path() + ".footer.ok"); }

  // Waits first so that the window has been drawn before it is captured. The default path "." is
  // Tk's main window; a dialog passes its own path. An empty string from save_screenshot means it
  // worked, so any error text appears in the failure message.
  void screenshot(const std::string& name, const std::string& window_path = ".") {
    pump(0.3);
    fs::path dir = fs::path(PLOVERLY_SOURCE_DIR) / "test-artifacts";
    fs::create_directories(dir);
    EXPECT_EQ(ploverly::testkit::save_screenshot(*tcl, window_path, dir / ("designer-" + name + ".png")), "");
  }
  void tab(const std::string& path) {
    (*tcl)({widgets::TABS, "select", path});
    pump(0.2);
  }
  // Types a pack name into the name field: the field has the focus and each
  // key is released there.
  void type_name(const std::string& name) {
    // The field sits on this tab, so the tab is brought to the front before the field is given the
    // focus.
    tab(widgets::QUESTIONS_TAB);
    (*tcl)({"focus", "-force", widgets::NAME});
    // The delete and insert that follow change the field without any key event, so one key release
    // is generated afterwards to make the window take up the new name. A release types nothing, so
    // the "a" does not end up in the field.
    pump(0.1);  // the X server tells the window it has the focus
    (*tcl)({widgets::NAME, "delete", 0, "end"});
    (*tcl)({widgets::NAME, "insert", "end", name});
    (*tcl)({"event", "generate", widgets::NAME, "<KeyRelease>", "-keysym", "a"});
  }

  std::unique_ptr<desktop::Tcl> tcl;
  std::unique_ptr<PackwrightWindow> window;
  // Messages pile up in order over the whole test. Tests look at back() for the latest one, or
  // clear the list first when they want to count what a single action produced.
  std::vector<Box> boxes;
  std::vector<FileQuestion> questions;
  // Answers are taken from the front, one for each question. One left unused would be given to the
  // next question that comes, so pushes and questions must pair up.
  std::deque<std::vector<std::string>> to_open;
  std::deque<std::string> to_save;
  std::vector<fs::path> opened;
  // The reply to both kinds of yes or no question. It stays as set until a test changes it.
  bool answer = true;
};

// Makes a PNG of one flat colour in memory. The number of values in colour sets the number of
// bands, so {200, 40, 40} gives a three-band red picture. If libvips cannot start, the result is
// empty.
std::string png_file_bytes(int w, int h, std::vector<double> colour) {
  if (VIPS_INIT("designer-test")) return {};
  // Adding the colour to a black image gives floating-point pixels in libvips, so they are cast
  // back to 8 bits. The copy only marks the image as sRGB and leaves the pixels as they are.
  auto img = (vips::VImage::black(w, h, vips::VImage::option()->set("bands", static_cast<int>(colour.size()))) + colour)
                 .cast(VIPS_FORMAT_UCHAR)
                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* buf = nullptr;
  size_t len = 0;
  img.write_to_buffer(".png", &buf, &len);
  std::string out(static_cast<const char*>(buf), len);
  // libvips hands over a buffer that the caller must free with g_free. The bytes have already been
  // copied into the string above.
  g_free(buf);
  return out;
}

// The loader's view of one pack file: its notes and every derived table.
struct Loaded {
  std::vector<std::string> notes;
  // Stays an empty object when the loader could not make a pack; the notes are then the only
  // result.
  Json tables;
};
// Reads a file through the game's own loader and builds each table from a database that holds just
// this pack, keyed by its id. Two files can then be compared by what the game would play, whatever
// their layout as text.
Loaded load_file(const fs::path& f) {
  auto r = content::load_pack_text(f.filename().string(), tk::read_file(f));
  Loaded out{r.notes, Json::object()};
  if (!r.pack) return out;
  Json db = Json::object();
  db[(*r.pack)["id"].get<std::string>()] = *r.pack;
  // A pack without a logo gets null here, so two packs without one still compare equal.
  out.tables = {{"categories", content::all_categories(db)}, {"questions", content::all_questions(db)},
                {"prompts", content::all_prompts(db)},       {"numbers", content::all_numbers(db)},
                {"lies", content::all_lies(db)},             {"draw", content::all_draw_prompts(db)},
                {"reveals", content::all_reveals(db)},       {"binary", content::all_binary(db)},
                {"oddone", content::all_oddone(db)},         {"wipeout", content::all_wipeout(db)},
                {"guesswho", content::all_guesswho(db)},     {"name", (*r.pack)["name"]},
                {"logo", r.pack->value("logo", Json())},     {"version", (*r.pack)["version"]}};
  return out;
}

// Follows one pack from an empty window to the game's loader. The steps build on each other: later
// checks of row texts, round counts and file names depend on all that was entered before.
TEST_F(DesignerTest, APackBuiltThroughTheDialogsIsSavedAddedAndLoadedByTheGame) {
  const auto files = tk::scratch("build");
  // The 640×400 size can be traced through the later checks. As an option picture it is scaled by
  // 0.4 to 256×160, as a logo by 0.25 to 160×100, and as a reveal picture it keeps its size.
  tk::write_file(files / "flag.png", png_file_bytes(640, 400, {200, 40, 40}));
  screenshot("questions-empty");

  // The name, typed.
  type_name("Pub Quiz! 2");
  EXPECT_EQ(window->pack()["name"], "Pub Quiz! 2");

  // A question before any category is turned away.
  window->add_q();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Add a category first");
  EXPECT_EQ(window->top_dialog(), nullptr);

  window->add_cat();
  Dialog& cat = dialog("Category");
  screenshot("dialog-category", cat.path());
  // OK with no name is refused with a message, and the dialog stays open. That is why the same
  // reference can be filled in and pressed again below.
  ok(cat);
  EXPECT_EQ(boxes.back().text, "Give it a name.");
  ASSERT_TRUE(cat.open());
  cat.set("Name", "Music & Film");
  cat.set("Emoji (optional)", "🎬");
  ok(cat);
  EXPECT_EQ(window->top_dialog(), nullptr);
  // The id is made from the name: "Music & Film" becomes "musicfilm", in lower case with the
  // spaces and the ampersand dropped.
  EXPECT_EQ(window->pack()["categories"][0], (Json{{"id", "musicfilm"}, {"name", "Music & Film"}, {"emoji", "🎬"}}));
  EXPECT_THAT(window->rows(widgets::CATS), ElementsAre("🎬 Music & Film  (musicfilm)"));

  window->add_q();
  Dialog& q = dialog("Question");
  q.set("Question", "Which film has a shark?");
  q.set("Option 1", "Jaws");
  q.set("Option 2", "Up");
  q.set("Option 3", "Cars");
  // The file must be queued before the button is pressed, because the press asks for it at once.
  to_open.push_back({(files / "flag.png").string()});
  press(q.image_button("Option 2 image (optional)"));
  EXPECT_THAT(q.image_value("Option 2 image (optional)").value_or(""), ::testing::StartsWith("data:image/png;base64,"));
  EXPECT_THAT(text_of(q.widget("Option 2 image (optional)") + ".note"), ::testing::StartsWith("PNG, 256×160, "));
  screenshot("dialog-question", q.path());
  ok(q);
  ASSERT_EQ(window->pack()["questions"].size(), 1u);
  // The pictures line up with the options by position, so Option 1, which has none, holds null
  // rather than being left out.
  EXPECT_EQ(window->pack()["questions"][0]["option_images"][0], nullptr);
  // The correct option was not set in the dialog, so the first one, Jaws, is marked.
  EXPECT_THAT(window->rows(widgets::QUESTIONS), ElementsAre("  1.  [musicfilm] Which film has a shark?  ✓ Jaws"));

  // The logo, and a file that is no picture.
  tk::write_file(files / "notes.txt", "hello");
  to_open.push_back({(files / "flag.png").string()});
  window->set_logo();
  EXPECT_EQ((*tcl)({widgets::LOGO, "cget", "-image"}), "pw_logo");
  EXPECT_THAT(imgpreview::describe(window->pack()["logo"]), ::testing::StartsWith("PNG, 160×100, "));
  to_open.push_back({(files / "notes.txt").string()});
  window->set_logo();
  EXPECT_EQ(boxes.back().title, "Couldn't load image");
  EXPECT_EQ(boxes.back().text, "notes.txt isn't a picture that can be used (PNG, JPEG, GIF or WebP).");
  // A file that cannot be used leaves the earlier logo in place.
  EXPECT_TRUE(window->pack().contains("logo"));

  window->add_rv();
  Dialog& rv = dialog("Slow Reveal picture");
  to_open.push_back({(files / "notes.txt").string()});
  // The refused file leaves the picture field empty, so the OK that follows is turned away for
  // want of a picture.
  press(rv.image_button("Picture (required)"));
  EXPECT_EQ(boxes.back().title, "Couldn't load image");
  EXPECT_FALSE(rv.image_value("Picture (required)"));
  ok(rv);
  EXPECT_EQ(boxes.back().text, "This round needs a picture.");
  to_open.push_back({(files / "flag.png").string()});
  press(rv.image_button("Picture (required)"));
  // Only options 2 and 5 are filled, and Correct counts from zero, so "4" means Option 5, Peru.
  // Saving drops the empty options and must move the answer with them: the list becomes Japan,
  // Peru and the stored answer becomes 1.
  rv.set("Option 2", "Japan");
  rv.set("Option 5", "Peru");
  rv.set("Correct", "4");
  screenshot("dialog-reveal", rv.path());
  ok(rv);
  const Json& reveal = window->pack()["reveals"][0];
  EXPECT_EQ(reveal["id"], "rv001");
  EXPECT_EQ(reveal["options"], Json::array({"Japan", "Peru"}));
  EXPECT_EQ(reveal["answer"], 1);
  // The same PNG file that stayed a PNG as an option picture and as a logo is stored as a JPEG
  // here.
  EXPECT_THAT(reveal["image"].get<std::string>(), ::testing::StartsWith("data:image/jpeg;base64,"));
  window->select(widgets::REVEALS, {0});
  EXPECT_EQ((*tcl)({widgets::RV_PREVIEW, "cget", "-image"}), "pw_reveal");
  EXPECT_THAT(text_of(widgets::RV_NOTE), ::testing::StartsWith("JPEG, 640×400, "));
  screenshot("questions");

  // The extra rounds, one of each.
  tab(widgets::ROUNDS_TAB);
  window->add_bin();
  Dialog& bin = dialog("Two-option round");
  bin.set("Option A", "Higher");
  bin.set("Option B", "Lower");
  bin.set("Correct answer", "1");
  bin.set("Round type", "hilo");
  bin.set("Age rating (leave on Everyone unless it needs one)", "12+");
  screenshot("dialog-binary", bin.path());
  ok(bin);
  window->add_odd();
  Dialog& odd = dialog("Odd One Out");
  for (auto [n, v] : {std::pair{"Option 1", "Tomato"}, {"Option 2", "Carrot"}, {"Option 3", "Pepper"}, {"Option 4", "Pea"}})
    odd.set(n, v);
  odd.set("Which one does NOT belong", "1");
  screenshot("dialog-oddone", odd.path());
  ok(odd);
  window->add_gw();
  Dialog& gw = dialog("Guess Who");
  // The empty line between the clues is deliberate: the set must still count as one playable item
  // when the loader reads it further down.
  gw.set("Clues, one per line — HARDEST FIRST, easiest last", "I was born in 1879\n\nE = mc²");
  for (auto [n, v] : {std::pair{"Option 1", "Newton"}, {"Option 2", "Einstein"}, {"Option 3", "Curie"}, {"Option 4", "Bohr"}})
    gw.set(n, v);
  gw.set("Which is correct?", "1");
  screenshot("dialog-guesswho", gw.path());
  ok(gw);
  window->add_wipe();
  // A new ladder asks only for its name. Its rungs are added in a second dialog, reached by
  // selecting the ladder and editing it.
  Dialog& name = dialog("New ladder");
  name.set("Name for this ladder:", "Animals");
  ok(name);
  window->select(widgets::WIPEOUT, {0});
  window->edit_wipe();
  Dialog& ladder = dialog("Ladder: Animals");
  for (const char* question : {"Cow says?", "Cat says?", "Fox says?"}) {
    press(ladder.body() + ".buttons.add");
    // The rung dialog opens on top of the ladder dialog and becomes the top one. Its OK closes
    // only itself, so the ladder reference stays good for the next round.
    Dialog& rung = dialog("Ladder rung");
    rung.set("Question", question);
    for (auto [n, v] : {std::pair{"Option 1", "Moo"}, {"Option 2", "Meow"}, {"Option 3", "Woof"}, {"Option 4", "?"}})
      rung.set(n, v);
    if (std::string(question) == "Cow says?") screenshot("dialog-rung", rung.path());
    ok(rung);
  }
  // The last rung moves up one place and stays selected.
  window->select(ladder.body() + ".rungs.list", {2});
  press(ladder.body() + ".buttons.earlier");
  // The order was Cow, Cat, Fox; moving index 2 up gives Cow, Fox, Cat. The pack already holds the
  // new order, although the ladder dialog's own OK has not been pressed yet.
  EXPECT_EQ(window->pack()["wipeout"][0]["rungs"][1]["text"], "Fox says?");
  EXPECT_EQ(ui::selection(*tcl, ladder.body() + ".rungs.list"), std::vector<int>{1});
  // Tk sends ComboboxSelected only when a person picks from the list, not when the value is set by
  // a command, so the event is generated by hand afterwards.
  ladder.set("Age rating for this ladder:", "15+");
  (*tcl)({"event", "generate", ladder.widget("Age rating for this ladder:"), "<<ComboboxSelected>>"});
  EXPECT_EQ(window->pack()["wipeout"][0]["min_age"], 15);
  // The points go with the place on the ladder and not with the question: after the move Fox
  // stands second at 150 and Cat third at 250.
  EXPECT_THAT(window->rows(ladder.body() + ".rungs.list"),
              ElementsAre("   100 pts   Cow says?", "   150 pts   Fox says?", "   250 pts   Cat says?"));
  screenshot("dialog-ladder", ladder.path());
  ok(ladder);
  EXPECT_THAT(window->rows(widgets::BINARY), ElementsAre("  [12+] [hilo       ] Higher / Lower"));
  EXPECT_THAT(window->rows(widgets::WIPEOUT), ElementsAre("  [15+] Animals  ·  3 rungs"));
  EXPECT_EQ(text_of(widgets::ROUNDS_STATUS), "1 binary · 1 odd-one-out · 1 guess who · 1 ladder(s)");
  screenshot("rounds");

  // The party rounds.
  tab(widgets::PARTY_TAB);
  (*tcl)({widgets::PARTY_TABS, "select", std::string(widgets::PARTY_TABS) + ".numbers"});
  window->party_add("numbers");
  Dialog& item = dialog("Item");
  item.set("Question / fact", "Keys on a piano?");
  // Words are refused and the dialog stays open, so the answer can be corrected. The 88 typed next
  // is stored as a number, which the comparison with the loaded table checks later: JSON text "88"
  // would not be equal to it.
  item.set("Answer (number)", "eighty-eight");
  ok(item);
  EXPECT_EQ(boxes.back().text, "The answer must be a number.");
  item.set("Answer (number)", "88");
  screenshot("dialog-item", item.path());
  ok(item);
  window->party_add("prompts");
  dialog("Item").set("Prompt", "The worst name for a boat.");
  ok(dialog("Item"));
  EXPECT_THAT(window->rows(party_list("numbers")), ElementsAre("Keys on a piano?  →  88"));
  screenshot("party");

  // Save as suggests mypack.json (the id is made on the first write).
  const fs::path saved = files / "my-pub-quiz.json";
  to_save.push_back(saved.string());
  window->save_pack_as();
  EXPECT_EQ(questions.back().initial_name, "mypack.json");
  // The pack's id comes from its name, "Pub Quiz! 2", and not from the file it was saved to,
  // my-pub-quiz.json. Adding it to the game then names the file after the id.
  EXPECT_EQ(window->pack()["id"], "pub-quiz-2");
  EXPECT_EQ(window->status(), "Saved to my-pub-quiz.json — press “Add to my game” to play it");
  ASSERT_TRUE(window->path());
  EXPECT_EQ(*window->path(), saved);

  boxes.clear();
  window->install_pack();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Added");
  EXPECT_EQ(boxes[0].text,
            "“Pub Quiz! 2” is now in your game.\n\nIf Ploverly is already running, press “Reload packs” on the big "
            "screen to pick it up.");
  const fs::path added = content::CONTENT_PACKS() / "pub-quiz-2.json";
  ASSERT_TRUE(fs::exists(added));
  // Adding to the game writes exactly the same bytes as saving did.
  EXPECT_EQ(tk::read_file(added), tk::read_file(saved));

  // The game's loader reads it with no note, and every item is playable.
  content::reload_packs();
  EXPECT_THAT(content::PACK_ERRORS(), IsEmpty());
  ASSERT_NE(content::find_pack("pub-quiz-2"), nullptr);
  auto loaded = load_file(added);
  EXPECT_EQ(loaded.tables["questions"].size(), 1u);
  EXPECT_EQ(loaded.tables["reveals"].size(), 1u);
  EXPECT_EQ(loaded.tables["binary"].size(), 1u);
  EXPECT_EQ(loaded.tables["oddone"].size(), 1u);
  EXPECT_EQ(loaded.tables["guesswho"].size(), 1u);
  EXPECT_EQ(loaded.tables["wipeout"].size(), 1u);
  EXPECT_EQ(loaded.tables["numbers"], Json::array({{{"text", "Keys on a piano?"}, {"answer", 88}}}));
  EXPECT_TRUE(content::packfile::check_pack(window->pack()).empty());
  EXPECT_EQ(loaded.tables["logo"], window->pack()["logo"]);

  // Renamed, it keeps its id and its file.
  type_name("Friday Quiz");
  window->install_pack();
  // Once made, the id no longer follows the name. The renamed pack is written over pub-quiz-2.json
  // with only its name field new, and no second file appears.
  EXPECT_FALSE(fs::exists(content::CONTENT_PACKS() / "friday-quiz.json"));
  EXPECT_THAT(tk::read_file(added), HasSubstr("\"name\": \"Friday Quiz\""));

  // A second new pack of the same name gets the next id.
  answer = true;
  // The window asks before it drops the current pack, and the yes set above lets it go on.
  window->new_pack();
  EXPECT_EQ(boxes.back().title, "New pack");
  EXPECT_EQ(window->pack(), blank_pack());
  type_name("Pub Quiz! 2");
  // Written straight into the pack, without a dialog, so that it has some content before it is
  // added.
  window->pack()["prompts"] = Json::array({"Something"});
  window->install_pack();
  // The first pack is now called Friday Quiz but still holds the id pub-quiz-2, so the clash is
  // over the id and not the name.
  EXPECT_EQ(window->pack()["id"], "pub-quiz-2-2");
  EXPECT_TRUE(fs::exists(content::CONTENT_PACKS() / "pub-quiz-2-2.json"));
}

TEST_F(DesignerTest, TextFromThePackOrThePersonIsShownAsTyped) {
  // Each text means something to Tcl: brackets run a command, a dollar sign reads a variable, a
  // lone brace unbalances a list and a backslash starts an escape. They come through unchanged
  // only if they are passed as whole words and not pasted into a script.
  const std::vector<std::string> hostile{"[exec rm -rf ~]", "{", "$env(HOME)", "}\"; destroy .", "a\\b [list x]"};
  window->add_cat();
  dialog("Category").set("Name", "{");
  ok(dialog("Category"));
  for (const auto& text : hostile) {
    window->add_q();
    Dialog& q = dialog("Question");
    q.set("Question", text);
    q.set("Option 1", text);
    q.set("Option 2", "$x");
    ok(q);
  }
  const auto& questions = window->pack()["questions"];
  ASSERT_EQ(questions.size(), hostile.size());
  auto rows = window->rows(widgets::QUESTIONS);
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    EXPECT_EQ(questions[i]["text"], hostile[i]);
    EXPECT_EQ(rows[i], question_row(i, questions[i]));
    EXPECT_THAT(rows[i], HasSubstr(hostile[i]));
  }
  // A name of "{" has no letter or digit to make an id from, so a numbered one is used. The
  // leading space in the row is where the emoji would stand.
  EXPECT_THAT(window->rows(widgets::CATS), ElementsAre(" {  (cat1)"));
  EXPECT_EQ(window->pack()["categories"][0]["id"], "cat1");

  // A pack from elsewhere with such names opens and shows them unchanged.
  const auto dir = tk::scratch("hostile");
  Json pack = blank_pack();
  pack["name"] = "[exec rm -rf ~]";
  pack["categories"] = Json::array({{{"id", "$env(HOME)"}, {"name", "{"}, {"emoji", "["}}});
  pack["prompts"] = Json::array({"[exec touch pwned]"});
  // A plain string where the list should hold an object, to see that one bad entry does not stop
  // the pack from opening.
  pack["oddone"] = Json::array({"junk"});
  tk::write_file(dir / "h.json", pack_text(pack));
  to_open.push_back({(dir / "h.json").string()});
  window->open_pack();
  EXPECT_EQ((*tcl)({widgets::NAME, "get"}), "[exec rm -rf ~]");
  EXPECT_THAT(window->rows(widgets::CATS), ElementsAre("[ {  ($env(HOME))"));
  EXPECT_THAT(window->rows(party_list("prompts")), ElementsAre("[exec touch pwned]"));
  // The path is relative to the test's working folder, which is where the touch command would have
  // made the file if the prompt had been run.
  EXPECT_FALSE(fs::exists("pwned"));

  // An entry the editors would not write is shown as such and can be redone.
  EXPECT_THAT(window->rows(widgets::ODDONE), ElementsAre("  (malformed item)"));
  window->select(widgets::ODDONE, {0});
  window->edit_odd();
  Dialog& odd = dialog("Odd One Out");
  for (auto [n, v] : {std::pair{"Option 1", "{"}, {"Option 2", "}"}, {"Option 3", "["}, {"Option 4", "]"}}) odd.set(n, v);
  ok(odd);
  EXPECT_THAT(window->rows(widgets::ODDONE), ElementsAre("  {  ←  {, }, [, ]"));

  // A file that is not a pack changes nothing.
  tk::write_file(dir / "list.json", "[1, 2]");
  tk::write_file(dir / "broken.json", "{\"name\": ");
  // Three different failures: valid JSON that is a list and not an object, JSON cut off in the
  // middle, and a file that was never written. Each must give exactly one error box and leave the
  // open pack as it was.
  for (const char* f : {"list.json", "broken.json", "missing.json"}) {
    boxes.clear();
    to_open.push_back({(dir / f).string()});
    window->open_pack();
    ASSERT_EQ(boxes.size(), 1u) << f;
    EXPECT_EQ(boxes[0].kind, "error");
    EXPECT_EQ(boxes[0].title, "Couldn't open that pack");
    EXPECT_EQ(window->pack()["name"], "[exec rm -rf ~]") << f;
  }
}

TEST_F(DesignerTest, AddToMyGameNeverWritesOverAnotherPackOrOutsideThePacksFolder) {
  const auto dir = tk::scratch("add");
  content::ensure_folders();
  const fs::path theirs = content::CONTENT_PACKS() / "quiz.json";
  // The file name is the one the first case would want, but the id inside is different, so this is
  // another pack and must be left alone.
  tk::write_file(theirs, R"({"id": "someone-else", "name": "Theirs"})");
  struct {
    const char* id;
    // "quiz" finds quiz.json held by another pack and takes "quiz (2).json". The other two ids
    // contain path separators and are reduced to a plain file name: "../../escape" becomes
    // escape.json and "/tmp/abs" becomes tmp-abs.json.
    const char* file;
  } cases[] = {{"quiz", "quiz (2).json"}, {"../../escape", "escape.json"}, {"/tmp/abs", "tmp-abs.json"}};
  for (const auto& c : cases) {
    Json pack = blank_pack();
    pack["id"] = c.id;
    pack["name"] = "Mine";
    pack["prompts"] = Json::array({"Go"});
    tk::write_file(dir / "mine.json", pack_text(pack));
    to_open.push_back({(dir / "mine.json").string()});
    window->open_pack();
    boxes.clear();
    window->install_pack();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Added") << c.id << ": " << boxes[0].text;
    EXPECT_TRUE(fs::exists(content::CONTENT_PACKS() / c.file)) << c.id;
    // Only the file name is adapted; the id inside the pack stays as it came.
    EXPECT_EQ(window->pack()["id"], c.id) << "the id is the pack's own";
  }
  EXPECT_EQ(tk::read_file(theirs), R"({"id": "someone-else", "name": "Theirs"})");
  // Looks in the folder above packs, and then in the one above that, which is where "../../" would
  // lead if the id were used as a path.
  EXPECT_FALSE(fs::exists(content::CONTENT_DIR() / "escape.json"));
  EXPECT_FALSE(fs::exists(content::CONTENT_DIR().parent_path() / "escape.json"));
  // The same pack again replaces its own file.
  window->install_pack();
  // The pack still open is the last case, "/tmp/abs". Its file already holds the same id, so it is
  // replaced and no numbered copy is made.
  EXPECT_FALSE(fs::exists(content::CONTENT_PACKS() / "tmp-abs (2).json"));
}

TEST_F(DesignerTest, ShippedPacksOpenAndSaveUnchangedInWhatTheGameLoads) {
  const auto out = tk::scratch("roundtrip");
  // Counts the packs tried, so that an empty folder fails the test at the end rather than passing
  // it without a single check.
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(PLOVERLY_SOURCE_DIR) / "packs")) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    to_open.push_back({entry.path().string()});
    window->open_pack();
    to_save.push_back((out / entry.path().filename()).string());
    // Cleared after opening, so the check that follows is about messages from saving only.
    boxes.clear();
    window->save_pack_as();
    EXPECT_THAT(boxes, IsEmpty()) << entry.path().filename() << ": " << (boxes.empty() ? "" : boxes[0].text);
    Loaded before = load_file(entry.path()), after = load_file(out / entry.path().filename());
    EXPECT_THAT(after.notes, IsEmpty()) << entry.path().filename();
    // With the check above this also means that the shipped file itself loads without a note.
    EXPECT_EQ(before.notes, after.notes);
    EXPECT_EQ(before.tables, after.tables) << entry.path().filename();
    // Two empty tables would also be equal, so at least one of these kinds must hold something for
    // the comparison to count.
    EXPECT_FALSE(after.tables["questions"].empty() && after.tables["reveals"].empty() &&
                 after.tables["binary"].empty())
        << "nothing was loaded from " << entry.path().filename();
  }
  EXPECT_GE(seen, 5);
}

TEST_F(DesignerTest, EditingDeepInALongPackKeepsThePlaceInTheList) {
  to_open.push_back({(fs::path(PLOVERLY_SOURCE_DIR) / "packs" / "trivia-party-mix.json").string()});
  window->open_pack();
  ASSERT_GT(window->rows(widgets::QUESTIONS).size(), 300u);
  window->select(widgets::QUESTIONS, {202});
  (*tcl)({widgets::QUESTIONS, "see", 202});
  pump(0.1);
  // Tk's yview gives the first and last visible part of the list as fractions. Comparing this text
  // after the edit shows whether the rebuilt list has scrolled.
  const std::string top = (*tcl)({widgets::QUESTIONS, "yview"});
  ASSERT_NE(top.substr(0, 2), "0 ");
  window->edit_q();
  Dialog& q = dialog("Question");
  // This is a copy and not a reference, because OK changes the entry in the pack and the old id is
  // still needed for the comparison.
  const Json before = window->pack()["questions"][202];
  q.set("Question", "Edited: " + before["text"].get<std::string>());
  ok(q);
  EXPECT_EQ(window->pack()["questions"][202]["id"], before.value("id", Json()));
  EXPECT_EQ(ui::selection(*tcl, widgets::QUESTIONS), std::vector<int>{202});
  EXPECT_EQ((*tcl)({widgets::QUESTIONS, "yview"}), top);
  EXPECT_THAT(window->rows(widgets::QUESTIONS)[202], HasSubstr("Edited: "));

  // The Windows fonts where the machine has them, DejaVu where it does not.
  const std::string families = (*tcl)({"font", "families"});
  const bool segoe = families.find("Segoe UI") != std::string::npos;
  EXPECT_EQ((*tcl)({"font", "actual", (*tcl)({widgets::NAME, "cget", "-font"}), "-family"}),
            segoe ? "Segoe UI" : "DejaVu Sans");
  EXPECT_EQ((*tcl)({"font", "actual", (*tcl)({widgets::FILES, "cget", "-font"}), "-family"}),
            families.find("Consolas") != std::string::npos ? "Consolas" : "DejaVu Sans Mono");

  // Every button is a comfortable target, and the focus is where typing goes.
  for (const char* b : {".bar.new", ".bar.install", ".scroll_canvas.body.tabs.questions.right.qbuttons.add"})
    EXPECT_GE(std::stoi((*tcl)({"winfo", "reqheight", b})), 44) << b;
  window->add_cat();
  pump(0.1);
  // (No window manager gives the dialog the X focus here: Tk keeps the field
  // it hands the focus to once the dialog has it.)
  EXPECT_EQ((*tcl)({"focus", "-lastfor", dialog("Category").path()}), dialog("Category").widget("Name"));
  press(dialog("Category").path() + ".footer.cancel");
  EXPECT_EQ(window->top_dialog(), nullptr);
}

TEST_F(DesignerTest, GuessWhoSetsGoOutAndComeBackIn) {
  // A fresh window has no Guess Who sets, so the export stops with a message and asks for no file
  // name.
  window->export_gw();
  EXPECT_EQ(boxes.back().title, "Nothing to export");
  to_open.push_back({(fs::path(PLOVERLY_SOURCE_DIR) / "packs" / "bonus-party-mix.json").string()});
  window->open_pack();
  // Kept as a number because the pack it was counted in is replaced by a new one before the
  // import.
  const std::size_t sets = window->pack()["guesswho"].size();
  ASSERT_GT(sets, 0u);

  // Editing a lie's text keeps its decoys, which the dialog does not show.
  const Json lie = window->pack()["lies"][0];
  ASSERT_TRUE(lie.contains("decoys"));
  window->select(party_list("lies"), {0});
  window->party_edit("lies");
  Dialog& item = dialog("Item");
  EXPECT_EQ(item.get("True answer"), lie["answer"].get<std::string>());
  item.set("Question / fact", "Wombats make ___ poo.");
  ok(item);
  EXPECT_EQ(window->pack()["lies"][0]["text"], "Wombats make ___ poo.");
  EXPECT_EQ(window->pack()["lies"][0]["decoys"], lie["decoys"]);
  const auto dir = tk::scratch("gw");
  to_save.push_back((dir / "sets.json").string());
  window->export_gw();
  EXPECT_EQ(questions.back().initial_name, "ploverly-bonus-party-mix-guesswho.json");
  EXPECT_EQ(text_of(widgets::ROUNDS_STATUS), "Exported " + std::to_string(sets) + " Guess Who set(s)");

  // Starting from an empty pack, the first import adds every set and the second finds them all
  // present, so the last message reports 0 added.
  window->new_pack();
  for (int round = 0; round < 2; ++round) {
    to_open.push_back({(dir / "sets.json").string()});
    window->import_gw();
    EXPECT_EQ(boxes.back().title, "Import finished");
  }
  EXPECT_EQ(boxes.back().text, "0 added, " + std::to_string(sets) + " already here");
  EXPECT_EQ(window->rows(widgets::GUESSWHO).size(), sets);
  // The right kind of file with nothing in it gets a different message from the broken JSON below,
  // and neither changes the sets already there.
  tk::write_file(dir / "empty.json", R"({"kind": "ploverly-guesswho", "items": []})");
  tk::write_file(dir / "bad.json", "{");
  to_open.push_back({(dir / "empty.json").string()});
  window->import_gw();
  EXPECT_EQ(boxes.back().text, "That file has no Guess Who sets in it.");
  to_open.push_back({(dir / "bad.json").string()});
  window->import_gw();
  EXPECT_EQ(boxes.back().title, "Couldn't read that file");
  EXPECT_EQ(window->pack()["guesswho"].size(), sets);
}

TEST_F(DesignerTest, APackSharedIsImportedAlongsideTheOneAlreadyThere) {
  to_open.push_back({(fs::path(PLOVERLY_SOURCE_DIR) / "packs" / "trivia-family-fun.json").string()});
  window->open_pack();
  const auto dir = tk::scratch("share-pack");
  window->share_bundle();
  Dialog& share = dialog("Share");
  EXPECT_TRUE(share.get_bool("This quiz pack — 60 questions"));
  to_save.push_back((dir / "fun.plpack").string());
  ok(share);
  EXPECT_EQ(questions.back().initial_name, "Family Fun.plpack");
  ASSERT_EQ(boxes.back().title, "Shared") << boxes.back().text;
  // The same file is imported twice. The first time the pack is simply installed; the second time
  // it meets its own copy and is put beside it.
  for (const char* line : {"• 60 questions installed", "• installed as a second copy"}) {
    to_open.push_back({(dir / "fun.plpack").string()});
    window->import_bundle();
    Dialog& import = dialog("Import");
    EXPECT_EQ(import.get_int("The quiz pack"), 0);  // add alongside, by default
    ok(import);
    EXPECT_EQ(boxes.back().title, "Imported");
    EXPECT_THAT(boxes.back().text, HasSubstr(line));
  }
  // The first copy has the shipped pack's id, so the game reads it in place
  // of the shipped one (and says so); the second stands beside it.
  content::reload_packs();
  EXPECT_THAT(content::PACK_ERRORS(),
              ElementsAre("trivia-family-fun.json: another pack already uses id 'ploverly-trivia-family-fun', this "
                          "one replaced it"));
  // The second copy needs an id of its own to stand beside the first, so it gets "-2" on the id
  // and " (2)" on the name.
  ASSERT_NE(content::find_pack("ploverly-trivia-family-fun-2"), nullptr);
  EXPECT_EQ((*content::find_pack("ploverly-trivia-family-fun-2"))["name"], "Family Fun (2)");
}

TEST_F(DesignerTest, FortyPlaceholderPicturesAreClearedInOneAction) {
  const std::string card =
      "data:image/svg+xml;base64," +
      imgpreview::base64_encode("<svg xmlns='http://www.w3.org/2000/svg'><text>PICTURE NEEDED</text></svg>");
  const auto dir = tk::scratch("placeholders");
  Json pack = blank_pack();
  pack["name"] = "Cards";
  for (int i = 0; i < 40; ++i)
    pack["reveals"].push_back(Json{{"image", card}, {"options", {"A" + std::to_string(i), "B"}}, {"answer", 0}});
  // The forty-first entry has no picture at all, as opposed to a placeholder card, and the list
  // words the two cases differently. Its answer is 1, so its row ends in Y, while the first row
  // ends in A0.
  pack["reveals"].push_back(Json{{"options", {"X", "Y"}}, {"answer", 1}});
  tk::write_file(dir / "cards.json", pack_text(pack));
  to_open.push_back({(dir / "cards.json").string()});
  window->open_pack();
  auto rows = window->rows(widgets::REVEALS);
  ASSERT_EQ(rows.size(), 41u);
  EXPECT_EQ(rows[0], "  1.  ⚠ needs a picture  A0");
  EXPECT_EQ(rows[40], " 41.  ⚠ no picture  Y");
  window->select(widgets::REVEALS, {3});
  EXPECT_EQ(text_of(widgets::RV_NOTE), "PLACEHOLDER — still needs a real picture");
  EXPECT_EQ((*tcl)({widgets::RV_NOTE, "cget", "-foreground"}), "#ff5c6c");
  screenshot("placeholders");

  boxes.clear();
  // The row chosen above for its note must be unselected first, or the delete would ask about that
  // one picture.
  window->select(widgets::REVEALS, {});
  window->del_rvs();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Nothing selected");
  EXPECT_EQ(boxes[0].text, "Select one or more pictures first.\n\nHold Ctrl to pick several, or Shift for a range.");

  // Fills the list with 0 to 39, which are the forty placeholder rows, and leaves index 40
  // unselected.
  std::vector<int> all(40);
  std::iota(all.begin(), all.end(), 0);
  window->select(widgets::REVEALS, all);
  boxes.clear();
  window->del_rvs();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Delete 40 pictures?");
  // One question covered all forty. The picture that was number 41 is now numbered 1.
  EXPECT_THAT(window->rows(widgets::REVEALS), ElementsAre("  1.  ⚠ no picture  Y"));
}

TEST_F(DesignerTest, MomentFoldersShareFilesAndImports) {
  tab(widgets::SOUNDS_TAB);
  const auto dir = tk::scratch("media");
  // The length of 16 is given because the header contains zero bytes, at which a plain string
  // constructor would stop. With the 28 zeros after it the file is 44 bytes long, and the 0x24 in
  // the header is 36, the length less the 8 bytes before that count ends.
  const std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0');
  tk::write_file(dir / "pop.wav", wav);
  ASSERT_EQ(window->rows(widgets::SLOTS).size(), 18u);
  screenshot("sounds-empty");
  EXPECT_EQ(window->rows(widgets::SLOTS)[0], "🔊  When the quiz kicks off");
  EXPECT_EQ(window->rows(widgets::SLOTS)[17], "🎵  Background music");

  // game-over sounds: pop.wav twice, the second beside the first.
  window->select(widgets::SLOTS, {7});
  ASSERT_EQ(*window->slot_folder(), content::CONTENT_MOMENTS() / "game-over");
  // Adding the same file again must not overwrite the first, so the second is stored as "pop
  // (1).wav".
  for (int i = 0; i < 2; ++i) {
    to_open.push_back({(dir / "pop.wav").string()});
    window->add_moment();
  }
  // This file is written without the window knowing, so the slot is selected again to refresh the
  // list. The note is not listed among the sounds, but it does count when the folder is cleared
  // further down.
  tk::write_file(content::CONTENT_MOMENTS() / "game-over" / "READ ME.txt", "notes");
  window->select(widgets::SLOTS, {7});
  // A space sorts before a dot, so the numbered copy comes first and pop.wav is index 1. The
  // 44-byte files are shown as 1 KB, not 0.
  EXPECT_THAT(window->rows(widgets::FILES), ElementsAre("pop (1).wav   (1 KB)", "pop.wav   (1 KB)"));
  EXPECT_EQ(window->status(), "Added 1 file(s).");
  window->select(widgets::FILES, {1});
  window->preview_moment();
  EXPECT_THAT(opened, ElementsAre(content::CONTENT_MOMENTS() / "game-over" / "pop.wav"));
  screenshot("sounds");

  // Share the media (there is no pack to share yet).
  window->share_bundle();
  Dialog& share = dialog("Share");
  screenshot("dialog-share", share.path());
  const fs::path file = dir / "mine.plpack";
  // The name is given without an extension; the window adds .plpack, which makes it the path held
  // in file.
  to_save.push_back((dir / "mine").string());
  share.set("Your name (optional)", "  Ada  ");
  press(share.path() + ".footer.ok");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().title, "Shared");
  EXPECT_THAT(boxes.back().text, ::testing::StartsWith("mine.plpack — "));
  // The share file is read back with the content library and not through the window. It holds the
  // two sounds but not the READ ME, and the spaces around the author's name are gone.
  auto seen = content::packfile::inspect_bundle(file);
  EXPECT_EQ(seen.manifest["author"], "Ada");
  ASSERT_EQ(seen.media.size(), 1u);
  EXPECT_EQ(seen.media[0].first, "sounds/game-over");
  EXPECT_THAT(seen.media[0].second, ElementsAre("pop (1).wav", "pop.wav"));

  // Import it back, choosing replace: asked first, listing what goes.
  to_open.push_back({file.string()});
  window->import_bundle();
  Dialog& import = dialog("Import");
  screenshot("dialog-import", import.path());
  import.set("The sounds and pictures", "1");
  // Saying no must delete nothing and leave the dialog open, so the same OK can be pressed again
  // with the answer changed to yes.
  answer = false;
  press(import.path() + ".footer.ok");
  EXPECT_EQ(boxes.back().kind, "ask_warning");
  // The three files are the two sounds and the READ ME written into the folder earlier.
  EXPECT_EQ(boxes.back().text,
            "This will permanently delete:\n\n  • 3 file(s) now in the game-over sounds\n\nAre you sure?");
  ASSERT_TRUE(import.open());
  answer = true;
  press(import.path() + ".footer.ok");
  EXPECT_EQ(boxes.back().title, "Imported");
  EXPECT_THAT(boxes.back().text, HasSubstr("• cleared 3 file(s) from the game-over sounds"));

  // Remove selected asks, then deletes.
  window->select(widgets::SLOTS, {7});
  // Both sounds are listed again because the import put them back after clearing the folder.
  window->select(widgets::FILES, {0, 1});
  window->remove_moments();
  EXPECT_EQ(boxes.back().text, "Delete 2 file(s) from your content folder?\n\npop (1).wav\npop.wav");
  EXPECT_THAT(window->rows(widgets::FILES), IsEmpty());

  // A media pack goes straight in.
  const std::string manifest = R"({"type": "ploverly-media", "format": 1, "name": "Boom", "count": 1})";
  content::testkit::make_zip(dir / "boom.plmedia",
                             {{"manifest.json", manifest}, {"moments/game-over/boom.wav", wav}});
  to_open.push_back({(dir / "boom.plmedia").string()});
  window->import_bundle();
  EXPECT_EQ(boxes.back().title, "Media pack");
  EXPECT_EQ(boxes.back().kind, "info");
  // The game-over slot is still the selected one, and the import refreshes its list without it
  // being chosen again.
  EXPECT_THAT(window->rows(widgets::FILES), ElementsAre("boom.wav   (1 KB)"));

  // Files from elsewhere that are not share files are refused in a sentence.
  tk::write_file(dir / "fake.plpack", "not a zip");
  to_open.push_back({(dir / "fake.plpack").string()});
  window->import_bundle();
  EXPECT_EQ(boxes.back().title, "Not importing that");
  EXPECT_EQ(boxes.back().text, "This is not a Ploverly share file.");
  // The content is the same as in the file before and only the extension differs, yet the message
  // is another one: the extension decides which kind of import is tried.
  tk::write_file(dir / "fake.plmedia", "not a zip");
  to_open.push_back({(dir / "fake.plmedia").string()});
  window->import_bundle();
  EXPECT_EQ(boxes.back().text, "That isn't a Ploverly media pack.");
  EXPECT_EQ(window->top_dialog(), nullptr);
}

}  // namespace
}  // namespace ploverly::designer
