// The panel's update notices against a local HTTPS feed served by the test:
// the quiet check once a day and its notice bar, dismissing it, the manual
// check's answers, and silence when there is no network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "panel/update_notice.h"
#include "panel/version.h"
#include "tests/net/feed_server.h"
#include "tests/panel/window_fixture.h"

namespace ploverly::testkit {
namespace {

namespace w = panel::widgets;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the panel's update check against a feed server owned by the fixture. SetUp points
// PLOVERLY_UPDATE_URL at that server and marks today as already checked, so a request happens only
// when a test sets an older date or presses the button. Tests then queue a reply, trigger a check,
// call settle() and look at the bar, the dialogs and the request count.
class UpdateNotice : public PanelWindow {
 protected:
  void SetUp() override {
    // The trust and the address must be in place before the base class opens the window, as a
    // check may start from there.
    panel::trust_certificates_for_tests(feed.certificate());
    ::setenv("PLOVERLY_UPDATE_URL", feed.url().c_str(), 1);
    // Already checked today (so no quiet check runs unasked), nothing dismissed.
    panel::Prefs().set("update_checked_on", panel::today_iso());
    panel::Prefs().set("update_dismissed", nullptr);
    PanelWindow::SetUp();
  }
  // The environment variable and the trusted certificate belong to the whole process, so both are
  // reset, after the base teardown, to keep them from reaching later tests.
  void TearDown() override {
    PanelWindow::TearDown();
    ::setenv("PLOVERLY_UPDATE_URL", "", 1);
    panel::trust_certificates_for_tests({});
  }
  panel::UpdateNotice& updates() { return window->updates(); }
  /// Lets the check under way finish and its answer be handled.
  void settle() { ASSERT_TRUE(pump_until([&] { return !updates().checking(); })); }
  Json prefs() { return panel::Prefs().read(); }

  // As a member it exists before SetUp asks for its certificate and address, and it outlives
  // TearDown.
  FeedServer feed{temp_root() / "feed-panel"};
};

TEST_F(UpdateNotice, TheQuietCheckShowsABarOnceADayAndDismissingIsRemembered) {
  feed.reply_json(R"({"version":"1.48.0","url":"https://example.test/dl","notes":"New rounds"})");
  // A date in the past makes the quiet check due. The window is reopened because the check is
  // scheduled when it opens.
  panel::Prefs().set("update_checked_on", "2000-01-01");
  close();
  open();
  // 3 seconds after opening, without a word from anyone.
  ASSERT_TRUE(pump_until([&] { return exists(w::UPDATE_BAR); }, 8));
  EXPECT_EQ(text_of(std::string(w::UPDATE_BAR) + ".text"), "⬆  Ploverly 1.48.0 is available");
  EXPECT_THAT(dialogs, IsEmpty()) << "the notice never interrupts";
  EXPECT_EQ(prefs().value("update_checked_on", ""), panel::today_iso());
  ASSERT_EQ(feed.requests().size(), 1u);
  // Across the very top of the window, above the header.
  EXPECT_EQ((*tcl)({"lindex", (*tcl)({"pack", "slaves", ".scroll_canvas.body"}), 0}), w::UPDATE_BAR);
  (*tcl)({"update", "idletasks"});
  for (const char* button : {".open", ".close"}) {
    const std::string b = std::string(w::UPDATE_BAR) + button;
    EXPECT_GE(std::stoi((*tcl)({"winfo", "height", b})), 44) << b;
    EXPECT_GE(std::stoi((*tcl)({"winfo", "width", b})), 44) << b;
  }
  screenshot("update-notice");

  press(std::string(w::UPDATE_BAR) + ".open");
  EXPECT_THAT(opened, ElementsAre("https://example.test/dl"));
  (*tcl)({"focus", "-force", std::string(w::UPDATE_BAR) + ".close"});
  // This button has the focus when its bar is destroyed, which is what lets the test see the focus
  // move on to the tabs.
  press(std::string(w::UPDATE_BAR) + ".close");
  EXPECT_FALSE(exists(w::UPDATE_BAR));
  EXPECT_EQ(prefs().value("update_dismissed", ""), "1.48.0");
  EXPECT_EQ((*tcl)({"focus"}), w::TABS) << "the focus went with the bar";

  // The same day, even after a restart: no second check.
  close();
  open();
  // Called directly to avoid the wait after opening. The first check stored today's date, so this
  // one sends nothing and the count stays at 1.
  updates().auto_check();
  settle();
  EXPECT_EQ(feed.requests().size(), 1u);

  // Another day: checked again, but the dismissed version stays quiet...
  panel::Prefs().set("update_checked_on", "2000-01-02");
  updates().auto_check();
  settle();
  EXPECT_EQ(feed.requests().size(), 2u);
  // The check is over, but a bar could still be drawn late, so events run a little longer before
  // its absence counts.
  pump(0.5);
  EXPECT_FALSE(exists(w::UPDATE_BAR));
  // ...until a later one is announced; without a link, the download page.
  feed.reply_json(R"({"version":"1.49.0"})");
  panel::Prefs().set("update_checked_on", "2000-01-03");
  updates().auto_check();
  settle();
  ASSERT_TRUE(exists(w::UPDATE_BAR));
  EXPECT_EQ(text_of(std::string(w::UPDATE_BAR) + ".text"), "⬆  Ploverly 1.49.0 is available");
  press(std::string(w::UPDATE_BAR) + ".open");
  EXPECT_EQ(opened.back(), panel::DOWNLOAD_PAGE);
  EXPECT_THAT(dialogs, IsEmpty());
}

TEST_F(UpdateNotice, WithNoNetworkThePanelStaysSilentAndTheManualCheckSaysSo) {
  // Finds a port where nothing answers: binding to port 0 lets the system choose a free one,
  // getsockname reads it back, and closing the socket without ever listening leaves connections to
  // it refused.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/latest.json";
  ::close(probe);
  ::setenv("PLOVERLY_UPDATE_URL", nowhere.c_str(), 1);

  updates().auto_check();
  settle();
  pump(0.5);
  EXPECT_FALSE(exists(w::UPDATE_BAR));
  EXPECT_THAT(dialogs, IsEmpty());

  struct {
    const char* what;
    std::string address, reason;
  } cases[] = {
      {"nothing answers", nowhere, "Couldn't check for updates: the update server couldn't be reached."},
      {"checking switched off", "", "Update checking is not configured."},
  };
  for (auto& c : cases) {
    ::setenv("PLOVERLY_UPDATE_URL", c.address.c_str(), 1);
    // Emptied for each case, so that exactly one dialog can be expected every time.
    dialogs.clear();
    press(w::CHECK_UPDATES);
    settle();
    ASSERT_EQ(dialogs.size(), 1u) << c.what;
    EXPECT_EQ(dialogs[0].kind, "info");
    EXPECT_EQ(dialogs[0].title, "Check for updates");
    EXPECT_EQ(dialogs[0].text, "Couldn't check for updates right now.\n\n" + c.reason +
                                   "\n\nYou're on version " + APP_VERSION + ".")
        << c.what;
  }
  // The fixture's feed was running all along, so an empty list shows that neither case fell back
  // to it.
  EXPECT_THAT(feed.requests(), IsEmpty());
}

TEST_F(UpdateNotice, TheManualCheckAnswersWhatItFound) {
  // Each row holds the feed's reply, the answer given to a question, the dialog expected and the
  // links opened. The texts spell out 1.47.6 as the installed version, so they must change
  // together with APP_VERSION. The last row has no link: the dialog only informs, and nothing
  // opens although the answer is yes.
  struct {
    const char* feed;
    bool answer;
    Dialog dialog;
    std::vector<std::string> opened;
  } cases[] = {
      {R"({"version":"1.47.6"})", true,
       {"info", "You're up to date", std::string("You're running the latest version (v") + APP_VERSION + "). 🎉"},
       {}},
      {R"({"version":"1.48.0","url":"https://example.test/dl","notes":"New rounds"})", true,
       {"ask", "Update available",
        "A new version is available!\n\nYou have:  v1.47.6\nLatest:     v1.48.0\n\nWhat's new:\nNew rounds\n\n"
        "Open the download page now?"},
       {"https://example.test/dl"}},
      {R"({"version":"1.48.0","url":"https://example.test/dl"})", false,
       {"ask", "Update available",
        "A new version is available!\n\nYou have:  v1.47.6\nLatest:     v1.48.0\n\nOpen the download page now?"},
       {}},
      {R"({"version":"1.48.0"})", true,
       {"info", "Update available", "A new version is available!\n\nYou have:  v1.47.6\nLatest:     v1.48.0"},
       {}},
  };
  for (auto& c : cases) {
    feed.reply_json(c.feed);
    dialogs.clear();
    opened.clear();
    answer = c.answer;
    // Requests add up across the rows, so each row compares with its own starting count: the
    // second starts at 1 and must end at 2, despite two presses.
    const auto asked = feed.requests().size();
    press(w::CHECK_UPDATES);
    press(w::CHECK_UPDATES);  // a second press while checking adds nothing
    settle();
    // Leaves time for a second dialog or a stray bar to turn up before they are ruled out.
    pump(0.5);
    EXPECT_EQ(feed.requests().size(), asked + 1) << c.feed;
    ASSERT_EQ(dialogs.size(), 1u) << c.feed;
    EXPECT_EQ(dialogs[0].kind, c.dialog.kind) << c.feed;
    EXPECT_EQ(dialogs[0].title, c.dialog.title) << c.feed;
    EXPECT_EQ(dialogs[0].text, c.dialog.text) << c.feed;
    EXPECT_EQ(opened, c.opened) << c.feed;
    EXPECT_FALSE(exists(w::UPDATE_BAR)) << "the manual check answers in its dialog only";
  }
}

}  // namespace
}  // namespace ploverly::testkit
