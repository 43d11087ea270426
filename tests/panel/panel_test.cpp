// The control panel as a person uses it, in a real window on a private X
// display: start the server, read the address it shows, reach that address
// over HTTP and WebSocket, stop and start again with the rooms kept, import a
// media pack, and the quick setup on a first run. A screenshot of each tab
// goes to test-artifacts/.
#include "panel/control_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "content/contentdirs.h"
#include "content/packs.h"
#include "server/runtime/json.h"
#include "tests/content/zip_fixture.h"
#include "tests/panel/panel_env.h"
#include "tests/panel/screenshot.h"
#include "tests/panel/wire_client.h"

namespace ploverly::testkit {
namespace {

namespace w = panel::widgets;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using content::testkit::make_zip;
using content::testkit::WAV;

struct Dialog {
  std::string kind, title, text;
};

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_display();
    app = &the_app();
    tcl = std::make_unique<desktop::Tcl>();
    panel::PanelHooks hooks;
    auto record = [this](const char* kind) {
      return [this, kind](const std::string& t, const std::string& m) { dialogs.push_back({kind, t, m}); };
    };
    hooks.error = record("error");
    hooks.warning = record("warning");
    hooks.info = record("info");
    hooks.ask = [this](const std::string& t, const std::string& m) {
      dialogs.push_back({"ask", t, m});
      return answer;
    };
    hooks.pick_media_pack = [this](const std::string&) { return chosen_file; };
    hooks.open_url = [this](const std::string& url) {
      opened.push_back(url);
      return std::string();
    };
    hooks.open_folder = [this](const fs::path& f) {
      opened.push_back(f.string());
      return std::string();
    };
    this->hooks = hooks;
    // Only the first-run test wants the quick setup in front of the window.
    panel::mark_setup_done();
    window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
    (*tcl)({"set", "ploverly_port", free_port()});
    pump(0.1);
  }
  void TearDown() override {
    if (!window) return;  // SetUp failed and said why
    window->stop();
    EXPECT_TRUE(window->wait_stopped(10));
    window.reset();
    tcl.reset();
  }

  void pump(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    tcl->run_until([&] { return std::chrono::steady_clock::now() > until; });
  }
  bool pump_until(const std::function<bool()>& cond, double seconds = 15) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    tcl->run_until([&] { return cond() || std::chrono::steady_clock::now() > until; });
    return cond();
  }
  std::string text_of(const char* widget) { return (*tcl)({widget, "cget", "-text"}); }
  std::string state_of(const char* widget) { return (*tcl)({widget, "cget", "-state"}); }
  void press(const char* widget) { (*tcl)({widget, "invoke"}); }

  // The window as it looks now, as PNG in test-artifacts/.
  void screenshot(const std::string& name, const char* tab = nullptr) {
    if (tab) (*tcl)({w::TABS, "select", tab});
    pump(0.3);
    fs::path dir = fs::path(PLOVERLY_SOURCE_DIR) / "test-artifacts";
    fs::create_directories(dir);
    std::string error = save_screenshot(*tcl, ".", dir / ("panel-" + name + ".png"));
    EXPECT_EQ(error, "");
  }

  // The address shown in the window, split into (address, port).
  std::pair<std::string, unsigned short> shown_address() {
    std::string join = text_of(w::JOIN);
    auto scheme_end = join.find("://");
    auto colon = join.rfind(':');
    auto slash = join.find('/', colon);
    return {join.substr(scheme_end + 3, colon - scheme_end - 3),
            static_cast<unsigned short>(std::stoi(join.substr(colon + 1, slash - colon - 1)))};
  }

  const net::App* app = nullptr;
  std::unique_ptr<desktop::Tcl> tcl;
  std::unique_ptr<panel::ControlPanel> window;
  std::vector<Dialog> dialogs;
  std::vector<std::string> opened;
  std::string chosen_file;
  bool answer = true;
  panel::PanelHooks hooks;
};

Json parse(const std::optional<std::string>& s) { return s ? Json::parse(*s, nullptr, false) : Json(); }

TEST_F(PanelTest, StartsShowsTheAddressServesItAndRestartsWithTheRooms) {
  EXPECT_EQ(window->status(), "● Stopped");
  EXPECT_EQ(text_of(w::JOIN), "— start the server to see the address —");
  EXPECT_EQ(state_of(w::COPY_JOIN), "disabled");
  EXPECT_EQ(state_of(w::OPEN_HOST), "disabled");

  press(w::START);
  EXPECT_EQ(text_of(w::START), "Stop server");
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; })) << window->status();
  EXPECT_EQ(state_of(w::COPY_JOIN), "normal");
  auto [address, port] = shown_address();
  EXPECT_THAT(text_of(w::JOIN), StartsWith("http://"));
  const std::string host_url = "http://localhost:" + std::to_string(port) + "/host";
  EXPECT_THAT(opened, ::testing::ElementsAre(host_url));  // auto-open is on by default
  press(w::COPY_JOIN);
  EXPECT_EQ((*tcl)({"clipboard", "get"}), text_of(w::JOIN));
  pump_until([&] {
    return (*tcl)({w::LOG, "get", "1.0", "end"}).find("Server ready.  Host screen: " + host_url) != std::string::npos;
  });
  screenshot("server", w::SERVER_TAB);

  // A phone reaches the address shown: the page and the socket.
  {
    Wire page(address, port);
    auto [status, body] = page.get("/play");
    EXPECT_EQ(status, 200);
  }
  std::string code;
  {
    Wire host(address, port);
    ASSERT_TRUE(host.upgrade("/ws/host"));
    host.send_text(R"({"type":"hello"})");
    code = parse(host.read_type("welcome")).value("code", "");
    ASSERT_EQ(code.size(), 4u);

    press(w::START);  // now "Stop server"
    EXPECT_EQ(window->status(), "● Stopped");
    EXPECT_EQ(text_of(w::START), "Start server");
    EXPECT_EQ(state_of(w::COPY_JOIN), "disabled");
    ASSERT_TRUE(window->wait_stopped(10));
    EXPECT_FALSE(host.read_text().has_value());
  }

  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }));
  Wire phone(address, port);
  ASSERT_TRUE(phone.upgrade("/ws/play"));
  phone.send_text(Json{{"type", "join"}, {"code", code}, {"name", "Ada"}}.dump());
  EXPECT_TRUE(parse(phone.read_type("joined")).is_object()) << "the room did not survive the restart";
  EXPECT_THAT(dialogs, ::testing::IsEmpty());
}

TEST_F(PanelTest, TheMostPlayersInOneRoomIsTheFieldsNumberAndIsKept) {
  EXPECT_EQ((*tcl)({"set", "ploverly_max_players"}), "150");
  EXPECT_EQ((*tcl)({"winfo", "ismapped", w::MAX_PLAYERS}), "1");
  (*tcl)({"set", "ploverly_max_players", "lots"});
  press(w::START);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Most players in one room");
  EXPECT_EQ(dialogs[0].text, "Pick a number of players from 1 to 100000 (150 suits most parties).");
  EXPECT_FALSE(window->server_alive());

  // Typed into the field as a person would.
  (*tcl)({w::MAX_PLAYERS, "delete", 0, "end"});
  (*tcl)({w::MAX_PLAYERS, "insert", 0, "2"});
  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; })) << window->status();
  auto [address, port] = shown_address();
  Wire host(address, port);
  ASSERT_TRUE(host.upgrade("/ws/host"));
  host.send_text(R"({"type":"hello"})");
  const std::string code = parse(host.read_type("welcome")).value("code", "");
  ASSERT_EQ(code.size(), 4u);
  std::vector<std::unique_ptr<Wire>> phones;
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    phones.push_back(std::make_unique<Wire>(address, port));
    ASSERT_TRUE(phones.back()->upgrade("/ws/play"));
    phones.back()->send_text(Json{{"type", "join"}, {"code", code}, {"name", name}}.dump());
  }
  EXPECT_TRUE(parse(phones[0]->read_type("joined")).is_object());
  EXPECT_TRUE(parse(phones[1]->read_type("joined")).is_object());
  EXPECT_EQ(parse(phones[2]->read_type("join_error")).value("message", ""), "This game is full.");
  EXPECT_TRUE(pump_until(
      [&] { return (*tcl)({w::LOG, "get", "1.0", "end"}).find("Up to 2 players in one room.") != std::string::npos; }));
  screenshot("server-players", w::SERVER_TAB);

  // The next start of the program offers the same number.
  EXPECT_EQ(panel::Prefs().read().value("max_players", 0), 2);
  panel::Prefs().set("max_players", 150);
}

TEST_F(PanelTest, APortInUseIsReportedAndNothingStarts) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  const unsigned short port = free_port();
  addr.sin_port = htons(port);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  (*tcl)({"set", "ploverly_port", port});
  press(w::START);
  EXPECT_EQ(window->status(), "● Port in use");
  EXPECT_FALSE(window->server_alive());
  EXPECT_EQ(text_of(w::START), "Start server");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Port in use");
  EXPECT_THAT(dialogs[0].text, StartsWith("Port " + std::to_string(port) + " is already being used."));
  ::close(fd);

  // Another port is another try: the warning about this one goes.
  (*tcl)({w::PORT, "invoke", "buttonup"});
  EXPECT_EQ((*tcl)({"set", "ploverly_port"}), std::to_string(port + 1));
  EXPECT_EQ(window->status(), "● Stopped");

  (*tcl)({"set", "ploverly_port", "eighty"});
  press(w::START);
  EXPECT_EQ(dialogs.back().title, "Port");
  EXPECT_FALSE(window->server_alive());
}

TEST_F(PanelTest, HttpsServesTheShownAddressWithTheMachinesCertificate) {
  press(w::HTTPS);  // ticks it
  ASSERT_EQ((*tcl)({"set", "ploverly_https"}), "1");
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().title, "Phone mic recording is experimental");
  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }, 20)) << window->status();
  EXPECT_THAT(text_of(w::JOIN), StartsWith("https://"));
  auto [address, port] = shown_address();
  const fs::path cert = content::CONTENT_DIR() / "cert.pem";
  Wire page(address, port, cert.string());
  EXPECT_EQ(page.get("/play").first, 200);
  Wire ws(address, port, cert.string());
  ASSERT_TRUE(ws.upgrade("/ws/play"));
}

TEST_F(PanelTest, ImportsAMediaPackAndShowsWhatItDid) {
  chosen_file = (temp_root() / "party.plmedia").string();
  make_zip(chosen_file, {{"manifest.json", R"({"type":"ploverly-media","name":"Party","version":"1","count":1})"},
                         {"moments/game-over/tada.wav", WAV}});
  screenshot("content", w::CONTENT_TAB);
  press(w::IMPORT);
  ASSERT_TRUE(pump_until([&] { return dialogs.size() >= 2; }));
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, "ask");
  EXPECT_EQ(dialogs[0].text, "Party v1 · 1 file(s)\n\nAdd these to your Ploverly content?");
  EXPECT_EQ(dialogs[1].kind, "info");
  EXPECT_THAT(dialogs[1].text, StartsWith("Installed 1 file(s) from “Party”."));
  EXPECT_FALSE(window->importing());
  EXPECT_EQ((*tcl)({"winfo", "exists", w::IMPORT_PROGRESS}), "0");
  EXPECT_TRUE(fs::exists(content::CONTENT_MOMENTS() / "game-over" / "tada.wav"));

  // Not a media pack: a warning, nothing asked.
  chosen_file = (temp_root() / "not-a-pack.plmedia").string();
  std::ofstream(chosen_file) << "hello";
  press(w::IMPORT);
  EXPECT_EQ(dialogs.back().kind, "warning");
  EXPECT_EQ(dialogs.back().text, "That doesn't look like a Ploverly media pack.");

  pump_until([&] { return (*tcl)({w::LOG, "get", "1.0", "end"}).find("Installed 1 file(s)") != std::string::npos; });
  EXPECT_THAT((*tcl)({w::LOG, "get", "1.0", "end"}), HasSubstr("Installed 1 file(s) from “Party”."));
  screenshot("help-and-log", w::HELP_TAB);
}

// The import runs on its own thread: the window keeps drawing its progress,
// Cancel stops it after the file being copied, and what was copied stays.
class GatedImport {
 public:
  /// The real install, held at the second member until open() (or 10 s).
  panel::InstallMediaPack install() {
    return [this](const fs::path& file, const content::mediapack::Progress& progress, const std::atomic<bool>* cancel) {
      return content::mediapack::install(
          file,
          [&](std::size_t done, std::size_t total) {
            progress(done, total);
            if (done != 1) return;
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
          },
          cancel);
    };
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, open_ = false;
};

class ImportTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    window.reset();
    tcl = std::make_unique<desktop::Tcl>();
    hooks.install_media_pack = gate.install();
    window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
    chosen_file = (temp_root() / "three.plmedia").string();
    make_zip(chosen_file, {{"manifest.json", R"({"type":"ploverly-media","name":"Three","count":3})"},
                           {"music/gated-a.mp3", content::testkit::MP3},
                           {"music/gated-b.mp3", content::testkit::MP3},
                           {"music/gated-c.mp3", content::testkit::MP3}});
  }
  void TearDown() override {
    gate.open();
    PanelTest::TearDown();
    for (const char* f : {"gated-a.mp3", "gated-b.mp3", "gated-c.mp3"}) fs::remove(content::CONTENT_MUSIC() / f);
  }
  GatedImport gate;
};

TEST_F(ImportTest, ShowsProgressAndCancelKeepsWhatWasCopied) {
  (*tcl)({w::TABS, "select", w::CONTENT_TAB});
  pump(0.1);
  press(w::IMPORT);
  EXPECT_TRUE(window->importing()) << "the import ran on the window's thread";
  ASSERT_TRUE(pump_until([&] { return gate.held() && (*tcl)({w::IMPORT_BAR, "cget", "-value"}) == "1"; }))
      << "no progress was drawn while the import ran";
  EXPECT_EQ((*tcl)({w::IMPORT_BAR, "cget", "-maximum"}), "3");
  ASSERT_TRUE(pump_until([&] { return (*tcl)({"winfo", "ismapped", w::IMPORT_CANCEL}) == "1"; }));
  // Where the keyboard goes when the window has it (no window manager here to give it).
  EXPECT_EQ((*tcl)({"focus", "-lastfor", w::IMPORT_PROGRESS}), w::IMPORT_CANCEL);
  EXPECT_GE(std::stoi((*tcl)({"winfo", "height", w::IMPORT_CANCEL})), 44);
  pump(0.2);
  fs::path dir = fs::path(PLOVERLY_SOURCE_DIR) / "test-artifacts";
  EXPECT_EQ(save_screenshot(*tcl, w::IMPORT_PROGRESS, dir / "panel-import-progress.png"), "");

  press(w::IMPORT_CANCEL);
  gate.open();
  ASSERT_TRUE(pump_until([&] { return !window->importing(); }));
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].kind, "info");
  EXPECT_THAT(dialogs[1].text, StartsWith("You cancelled the import. 1 file(s) from “Three” had already been copied"));
  EXPECT_TRUE(fs::exists(content::CONTENT_MUSIC() / "gated-a.mp3"));
  EXPECT_FALSE(fs::exists(content::CONTENT_MUSIC() / "gated-b.mp3"));
  EXPECT_EQ((*tcl)({"winfo", "exists", w::IMPORT_PROGRESS}), "0");
  EXPECT_EQ((*tcl)({"focus", "-lastfor", "."}), w::IMPORT);
}

TEST_F(ImportTest, ClosingTheWindowDoesNotWaitForIt) {
  press(w::IMPORT);
  ASSERT_TRUE(pump_until([&] { return gate.held(); }));
  window->quit();  // returns while the import is still held
  EXPECT_TRUE(window->closed());
  pump(0.3);
  EXPECT_FALSE(tcl->has_main_window());
  EXPECT_FALSE(window->wait_stopped(0.05)) << "the import should still be running";
  gate.open();
  EXPECT_TRUE(window->wait_stopped(10));
  EXPECT_FALSE(fs::exists(content::CONTENT_MUSIC() / "gated-b.mp3"));  // it was cancelled by the close
}

// The system's opener is asked, and what it answers is read: a failing one is
// reported with the address or path to open by hand.
TEST_F(PanelTest, AFailingOpenerIsReportedWithTheAddressToOpen) {
  const fs::path bin = temp_root() / "fake-bin";
  fs::create_directories(bin);
  auto opener_exits = [&](int code) {
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << (bin / "asked").string() << "'\nexit " << code
                                    << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  };
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  window.reset();
  tcl = std::make_unique<desktop::Tcl>();
  panel::PanelHooks system = hooks;
  system.open_url = nullptr;
  system.open_folder = nullptr;
  window = std::make_unique<panel::ControlPanel>(*tcl, *app, system);
  (*tcl)({"set", "ploverly_port", free_port()});
  auto log_text = [&] { return (*tcl)({w::LOG, "get", "1.0", "end"}); };
  const std::string folder = content::CONTENT_DIR().string();

  opener_exits(3);
  press(w::OPEN_FOLDER);
  const std::string folder_line =
      "Couldn't open the content folder (no program to open it with was found). It's at: " + folder;
  EXPECT_TRUE(pump_until([&] { return log_text().find(folder_line) != std::string::npos; })) << log_text();
  EXPECT_THAT(log_text(), ::testing::Not(HasSubstr("Content folder: ")));
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().kind, "warning");
  EXPECT_EQ(dialogs.back().text, folder_line);

  press(w::START);  // opens the big screen by itself
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }));
  const std::string host = "http://localhost:" + (*tcl)({"set", "ploverly_port"}) + "/host";
  const std::string browser_line = "Couldn't open the browser (no program to open it with was found). Open " + host +
                                   " yourself.";
  EXPECT_TRUE(pump_until([&] { return log_text().find(browser_line) != std::string::npos; })) << log_text();
  EXPECT_EQ(dialogs.back().text, browser_line);

  opener_exits(0);
  const std::size_t before = dialogs.size();
  press(w::OPEN_FOLDER);
  EXPECT_TRUE(pump_until([&] { return log_text().find("Content folder: " + folder) != std::string::npos; }));
  EXPECT_EQ(dialogs.size(), before);
  std::ifstream asked(bin / "asked");
  std::string first;
  std::getline(asked, first);
  EXPECT_EQ(first, folder);
  ::setenv("PATH", old_path.c_str(), 1);
}

// The log shows what the server does: the notes written while the content
// loaded (before any window), the requests it answers and the phones joining.
TEST_F(PanelTest, TheLogShowsStartUpNotesRequestsAndJoins) {
  window.reset();
  tcl.reset();
  panel::start_log_capture();  // as the program does before it loads anything
  const fs::path broken = content::CONTENT_PACKS() / "broken.json";
  std::ofstream(broken) << "{ not json";
  content::load_packs();
  fs::remove(broken);
  tcl = std::make_unique<desktop::Tcl>();
  window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
  content::load_packs();  // the notes of later tests are their own
  (*tcl)({"set", "ploverly_port", free_port()});
  auto log_text = [&] { return (*tcl)({w::LOG, "get", "1.0", "end"}); };
  EXPECT_TRUE(pump_until([&] { return log_text().find("Pack load notes: broken.json") != std::string::npos; }))
      << log_text();

  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }));
  auto [address, port] = shown_address();
  EXPECT_EQ(Wire(address, port).get("/play").first, 200);
  Wire host(address, port);
  ASSERT_TRUE(host.upgrade("/ws/host"));
  host.send_text(R"({"type":"hello"})");
  const std::string code = parse(host.read_type("welcome")).value("code", "");
  Wire phone(address, port);
  ASSERT_TRUE(phone.upgrade("/ws/play"));
  phone.send_text(Json{{"type", "join"}, {"code", code}, {"name", "Ada"}}.dump());
  ASSERT_TRUE(parse(phone.read_type("joined")).is_object());
  EXPECT_TRUE(pump_until([&] {
    return log_text().find("GET /play -> 200") != std::string::npos &&
           log_text().find("player JOIN  Ada -> room " + code) != std::string::npos;
  })) << log_text();
}

// At a big window the tabs grow with it: the log is as tall as there is room.
TEST_F(PanelTest, TheTabsGrowWithTheWindow) {
  (*tcl)({w::TABS, "select", w::HELP_TAB});
  pump(0.5);
  const int small = std::stoi((*tcl)({"winfo", "height", w::LOG}));
  (*tcl)({"wm", "geometry", ".", "1200x980"});
  pump(0.8);
  const int tall = std::stoi((*tcl)({"winfo", "height", w::LOG}));
  EXPECT_GT(tall, small + 300) << small << " → " << tall;
  screenshot("help-and-log-tall", w::HELP_TAB);
}

TEST_F(PanelTest, TheQuickSetupShowsItsWholeText) {
  window->show_wizard();
  pump(0.6);
  const std::string steps = std::string(w::WIZARD) + ".steps";
  EXPECT_EQ((*tcl)({steps, "yview"}), "0.0 1.0") << "part of the text is out of sight";
  fs::path dir = fs::path(PLOVERLY_SOURCE_DIR) / "test-artifacts";
  EXPECT_EQ(save_screenshot(*tcl, w::WIZARD, dir / "panel-quick-setup.png"), "");
}

TEST_F(PanelTest, QuickSetupOnFirstRunAndClosingItRemembers) {
  std::error_code ec;
  fs::remove(panel::setup_marker(), ec);
  window.reset();
  tcl = std::make_unique<desktop::Tcl>();
  window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
  EXPECT_EQ((*tcl)({"winfo", "exists", w::WIZARD}), "0");
  ASSERT_TRUE(pump_until([&] { return (*tcl)({"winfo", "exists", w::WIZARD}) == "1"; }, 5));
  EXPECT_EQ((*tcl)({"wm", "title", w::WIZARD}), "Welcome to Ploverly — Quick Setup");
  // The window's close button, as a person would press it.
  (*tcl)({"eval", (*tcl)({"wm", "protocol", w::WIZARD, "WM_DELETE_WINDOW"})});
  EXPECT_EQ((*tcl)({"winfo", "exists", w::WIZARD}), "0");
  EXPECT_TRUE(panel::setup_done());

  // The next opening does not show it again.
  window.reset();
  tcl.reset();
  tcl = std::make_unique<desktop::Tcl>();
  window = std::make_unique<panel::ControlPanel>(*tcl, *app, hooks);
  pump(0.6);
  EXPECT_EQ((*tcl)({"winfo", "exists", w::WIZARD}), "0");
}

TEST_F(PanelTest, QuittingWhileServingAsksFirst) {
  press(w::START);
  ASSERT_TRUE(pump_until([&] { return window->status() == "● Running"; }));
  answer = false;
  window->quit();
  EXPECT_EQ(dialogs.back().title, "Quit Ploverly");
  EXPECT_TRUE(window->server_alive());
  EXPECT_FALSE(window->closed());
  answer = true;
  window->quit();
  EXPECT_TRUE(window->closed());
  EXPECT_FALSE(window->server_alive());
  pump(0.3);
  EXPECT_FALSE(tcl->has_main_window());
}

}  // namespace
}  // namespace ploverly::testkit
