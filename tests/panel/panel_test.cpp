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

#include <chrono>

#include "content/contentdirs.h"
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
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, "ask");
  EXPECT_EQ(dialogs[0].text, "Party v1 · 1 file(s)\n\nAdd these to your Ploverly content?");
  EXPECT_EQ(dialogs[1].kind, "info");
  EXPECT_THAT(dialogs[1].text, StartsWith("Installed 1 file(s) from “Party”."));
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
