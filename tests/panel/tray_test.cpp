// Minimise-to-tray under the private X display: with no tray manager (the
// option is not offered and the window behaves as usual), and with a real
// one started by the test (hide, "Open" and "Exit" as a person uses them).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vips/vips8>

#include "panel/traymin.h"
#include "tests/panel/window_fixture.h"

extern char** environ;

namespace ploverly::testkit {
namespace {

namespace w = panel::widgets;
using panel::Tray;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TrayWindow : public PanelWindow {
 protected:
  void SetUp() override {
    panel::Prefs().set("minimise_to_tray", false);
    PanelWindow::SetUp();
  }
  void TearDown() override {
    PanelWindow::TearDown();
    stop_tray_manager();
  }

  /// A small tray manager on the test's display, as a desktop panel would run.
  void start_tray_manager() {
    const char* argv[] = {"trayer", "--edge", "bottom", "--align", "left", nullptr};
    ASSERT_EQ(posix_spawnp(&manager, "trayer", nullptr, nullptr, const_cast<char**>(argv), environ), 0)
        << "trayer is missing (scripts/setup.sh installs it)";
    ASSERT_TRUE(pump_until([&] { return Tray::available(*tcl); })) << "the tray manager did not come up";
  }
  void stop_tray_manager() {
    if (manager <= 0) return;
    ::kill(manager, SIGTERM);
    ::waitpid(manager, nullptr, 0);
    manager = 0;
  }

  std::string state() { return (*tcl)({"wm", "state", "."}); }
  bool docked() { return exists(Tray::ICON) && (*tcl)({Tray::ICON, "docked"}) == "1"; }

  pid_t manager = 0;
};

TEST_F(TrayWindow, WithoutATrayManagerThereIsNoOptionAndTheWindowBehavesAsUsual) {
  EXPECT_FALSE(Tray::available(*tcl));
  EXPECT_FALSE(exists(w::TRAY));
  // Switched on in an earlier session elsewhere: still an ordinary window.
  panel::Prefs().set("minimise_to_tray", true);
  close();
  open();
  EXPECT_FALSE(exists(w::TRAY));
  EXPECT_EQ(window->tray(), nullptr);

  // A tray asked for anyway: off, and hiding only minimises (there is no
  // window manager here to show that) instead of withdrawing the window.
  Tray tray(*tcl, ".", "Ploverly", "", [this] {
    window->quit();
    return window->closed();
  });
  EXPECT_FALSE(tray.enable(true));
  tray.hide();
  pump(0.2);
  EXPECT_NE(state(), "withdrawn");
  EXPECT_FALSE(tray.running());

  close_button();
  EXPECT_TRUE(window->closed());
  EXPECT_THAT(dialogs, IsEmpty());
}

TEST_F(TrayWindow, HidesToTheTrayAndOpenAndExitBehaveAsTheyShould) {
  start_tray_manager();
  close();
  open();  // the option is looked for when the window is built
  ASSERT_TRUE(exists(w::TRAY));
  EXPECT_EQ(text_of(w::TRAY), "Minimise to the system tray instead of the taskbar");
  EXPECT_EQ((*tcl)({"set", "ploverly_tray"}), "0");
  press(w::TRAY);
  EXPECT_EQ((*tcl)({"set", "ploverly_tray"}), "1");
  EXPECT_TRUE(panel::Prefs().get_bool("minimise_to_tray", false));
  ASSERT_NE(window->tray(), nullptr);
  Tray& tray = *window->tray();
  EXPECT_TRUE(tray.enabled());
  screenshot("tray-option");

  // The close button hides the window to a real tray icon.
  close_button();
  EXPECT_FALSE(window->closed());
  EXPECT_EQ(state(), "withdrawn");
  EXPECT_TRUE(tray.hidden());
  ASSERT_TRUE(pump_until([&] { return docked(); })) << "the icon never reached the tray";
  pump(1.2);  // the tray settles the icon's size, and the picture is drawn to fit
  const std::string embedded = (*tcl)({"lindex", (*tcl)({"winfo", "children", Tray::ICON}), 0});
  ASSERT_FALSE(embedded.empty());
  EXPECT_EQ(save_screenshot(*tcl, embedded,
                            std::filesystem::path(PLOVERLY_SOURCE_DIR) / "test-artifacts" / "panel-tray-icon.png"),
            "");
  // Hiding again keeps the one icon (and the window hidden).
  tray.hide();
  pump(0.2);
  EXPECT_EQ(state(), "withdrawn");
  EXPECT_TRUE(docked());
  EXPECT_EQ((*tcl)({Tray::MENU, "entrycget", 0, "-label"}), "Open");
  EXPECT_EQ((*tcl)({Tray::MENU, "type", 1}), "separator");
  EXPECT_EQ((*tcl)({Tray::MENU, "entrycget", 2, "-label"}), "Exit");

  // "Open" brings it back in front, with the focus.
  (*tcl)({Tray::MENU, "invoke", 0});
  ASSERT_TRUE(pump_until([&] { return state() == "normal"; }));
  EXPECT_FALSE(tray.hidden());
  EXPECT_EQ((*tcl)({"winfo", "ismapped", "."}), "1");
  ASSERT_TRUE(pump_until([&] { return !(*tcl)({"focus"}).empty(); }));
  EXPECT_EQ((*tcl)({"winfo", "toplevel", (*tcl)({"focus"})}), ".");
  // So does a click on the icon itself.
  tray.hide();
  ASSERT_EQ(state(), "withdrawn");
  // The click lands on the window embedded in the tray, which hands it on.
  (*tcl)({"event", "generate", embedded, "<ButtonRelease-1>", "-x", 3, "-y", 3});
  ASSERT_TRUE(pump_until([&] { return state() == "normal"; }));

  // "Exit" with the server running asks first; "no" keeps the icon, so the
  // hidden window can still be reached.
  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }, 15)) << window->status();
  tray.hide();
  answer = false;
  (*tcl)({Tray::MENU, "invoke", 2});
  ASSERT_TRUE(pump_until([&] { return !dialogs.empty(); }));
  EXPECT_EQ(dialogs.back().kind, "ask");
  EXPECT_EQ(dialogs.back().title, "Quit Ploverly");
  EXPECT_FALSE(window->closed());
  EXPECT_TRUE(tray.running());
  EXPECT_EQ(state(), "withdrawn");
  EXPECT_TRUE(window->server_alive());

  answer = true;
  (*tcl)({Tray::MENU, "invoke", 2});
  ASSERT_TRUE(pump_until([&] { return window->closed(); }));
  EXPECT_FALSE(tray.running());
  EXPECT_FALSE(window->server_alive());
  EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(TrayWindow, SwitchingItOffOrLosingTheTrayGivesTheOrdinaryWindowBack) {
  start_tray_manager();
  panel::Prefs().set("minimise_to_tray", true);
  close();
  open();
  // Remembered from last time: on at once.
  EXPECT_EQ((*tcl)({"set", "ploverly_tray"}), "1");
  ASSERT_NE(window->tray(), nullptr);
  EXPECT_TRUE(window->tray()->enabled());
  close_button();
  EXPECT_EQ(state(), "withdrawn");
  (*tcl)({Tray::MENU, "invoke", 0});
  ASSERT_TRUE(pump_until([&] { return state() == "normal"; }));

  // Off: the icon goes and the close button quits again.
  press(w::TRAY);
  EXPECT_FALSE(window->tray()->enabled());
  EXPECT_FALSE(window->tray()->running());
  EXPECT_FALSE(panel::Prefs().get_bool("minimise_to_tray", true));

  // The tray manager goes away: asking for the tray is refused in words.
  stop_tray_manager();
  ASSERT_TRUE(pump_until([&] { return !Tray::available(*tcl); }));
  press(w::TRAY);
  EXPECT_EQ((*tcl)({"set", "ploverly_tray"}), "0");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, "info");
  EXPECT_EQ(dialogs[0].title, "System tray");
  EXPECT_EQ(dialogs[0].text, "A system tray isn't available on this machine, so the window will minimise normally.");
  close_button();
  EXPECT_TRUE(window->closed());
}

TEST(TrayIcon, TheDefaultPictureIsTheFramedQ) {
  const std::string png = panel::default_tray_png();
  ASSERT_FALSE(png.empty());
  auto image = vips::VImage::new_from_buffer(png.data(), png.size(), "");
  ASSERT_EQ(image.width(), 64);
  ASSERT_EQ(image.height(), 64);
  ASSERT_EQ(image.bands(), 4);
  auto at = [&](int x, int y) { return image.getpoint(x, y); };
  EXPECT_THAT(at(2, 2), ElementsAre(27, 16, 53, 255));     // the square
  EXPECT_THAT(at(32, 11), ElementsAre(255, 201, 77, 255));  // the frame's top edge (inset 10, 4 wide)
  EXPECT_THAT(at(32, 15), ElementsAre(27, 16, 53, 255));    // inside the frame
  EXPECT_THAT(at(10, 10), ElementsAre(27, 16, 53, 255));    // the frame's corner is rounded
  // The letter: amber ink between the frame and the middle.
  int ink = 0;
  for (int y = 16; y < 48; ++y)
    for (int x = 20; x < 48; ++x)
      if (at(x, y)[0] > 200) ++ink;
  EXPECT_GT(ink, 40);
}

}  // namespace
}  // namespace ploverly::testkit
