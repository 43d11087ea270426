// The shared window helpers in a real window: sizing to the screen, the
// scroll bar that shows only when needed, and the "?" explanation dot.
#include "desktop/uikit.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/panel/panel_env.h"

namespace ploverly::testkit {
namespace {

// Each test gets its own interpreter, so fixed widget paths such as .row or .scroll_bar cannot
// clash between tests. The display has to be there first, as Tk needs one to start.
class UikitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_display();
    tcl = std::make_unique<desktop::Tcl>();
  }
  // Runs the event loop for 200 ms; the condition is nothing but a deadline. Tk does layout and
  // mapping from that loop, so winfo asked right after a change would still give the old figures.
  void settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    tcl->run_until([&] { return std::chrono::steady_clock::now() > until; });
  }
  int num(std::initializer_list<desktop::Obj> words) { return std::stoi((*tcl)(words)); }
  std::unique_ptr<desktop::Tcl> tcl;
};

TEST_F(UikitTest, FitToScreenClampsToTheScreen) {
  int sw = num({"winfo", "screenwidth", "."}), sh = num({"winfo", "screenheight", "."});
  // Both the size and the minimum width are too big for the screen. On 1280x800 the window becomes
  // 1203x720 (integer division), and the minimum width is cut to 1203 as well, while 300 fits and
  // stays.
  desktop::fit_to_screen(*tcl, ".", 5000, 5000, 4000, 300);
  settle();
  EXPECT_EQ(num({"winfo", "width", "."}), sw * 94 / 100);
  EXPECT_EQ(num({"winfo", "height", "."}), sh * 90 / 100);
  EXPECT_EQ((*tcl)({"wm", "minsize", "."}), std::to_string(sw * 94 / 100) + " 300");
  // With no minimum passed, 320 by 240 applies.
  desktop::fit_to_screen(*tcl, ".", 400, 300);
  EXPECT_EQ((*tcl)({"wm", "minsize", "."}), "320 240");
}

TEST_F(UikitTest, TheScrollBarShowsOnlyWhileTheBodyIsTaller) {
  desktop::fit_to_screen(*tcl, ".", 400, 300);
  // Returns the path of the frame to fill; the canvas and the bar are reached by fixed names under
  // the window.
  std::string body = desktop::scrollable(*tcl, ".");
  (*tcl)({"frame", body + ".tall", "-height", 200, "-width", 100});
  (*tcl)({"pack", body + ".tall"});
  settle();
  EXPECT_EQ((*tcl)({"winfo", "ismapped", ".scroll_bar"}), "0");
  (*tcl)({body + ".tall", "configure", "-height", 2000});
  settle();
  EXPECT_EQ((*tcl)({"winfo", "ismapped", ".scroll_bar"}), "1");
  (*tcl)({"focus", "-force", "."});
  (*tcl)({"event", "generate", ".", "<Next>"});
  settle();
  // yview gives two fractions, the first being the top edge, so text starting with "0.0 " means
  // still at the top. rfind from position 0 tests only that prefix.
  EXPECT_NE((*tcl)({".scroll_canvas", "yview"}).rfind("0.0 ", 0), 0u) << "Page Down did not move the body";
  (*tcl)({body + ".tall", "configure", "-height", 100});
  // Polls for up to three seconds instead of one settle, and stops as soon as the bar is gone; the
  // check after the loop tells success from a timeout.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  tcl->run_until([&] {
    return (*tcl)({"winfo", "ismapped", ".scroll_bar"}) == "0" || std::chrono::steady_clock::now() > until;
  });
  EXPECT_EQ((*tcl)({"winfo", "ismapped", ".scroll_bar"}), "0")
      << (*tcl)({"winfo", "height", body}) << " " << (*tcl)({"winfo", "reqheight", body}) << " in " << (*tcl)({"winfo", "height", ".scroll_canvas"});
}

TEST_F(UikitTest, TheInfoDotExplainsOnHoverAndTogglesOnClick) {
  (*tcl)({"frame", ".row"});
  (*tcl)({"pack", ".row"});
  // The brackets would run as a command if the text were ever evaluated as Tcl; reading it back
  // unchanged shows that it was passed as plain data.
  std::string dot = desktop::info_dot(*tcl, ".row", "A name like [exec rm -rf ~] is only text.");
  settle();
  const std::string tip = dot + "_tip";
  (*tcl)({"event", "generate", dot, "<Enter>"});
  ASSERT_EQ((*tcl)({"winfo", "exists", tip}), "1");
  EXPECT_EQ((*tcl)({tip + ".text", "cget", "-text"}), "A name like [exec rm -rf ~] is only text.");
  (*tcl)({"event", "generate", dot, "<Leave>"});
  EXPECT_EQ((*tcl)({"winfo", "exists", tip}), "0");
  (*tcl)({"event", "generate", dot, "<Button-1>"});
  EXPECT_EQ((*tcl)({"winfo", "exists", tip}), "1");
  (*tcl)({"event", "generate", dot, "<Button-1>"});
  EXPECT_EQ((*tcl)({"winfo", "exists", tip}), "0");
}

}  // namespace
}  // namespace ploverly::testkit
