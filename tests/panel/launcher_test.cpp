// The launcher: the HTTPS certificate, the server thread (start, stop and a
// restart that keeps its rooms, over HTTP and HTTPS), the log queue and the
// firewall request's arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "panel/cert.h"
#include "panel/firewall.h"
#include "panel/launcher.h"
#include "server/net/server_thread.h"
#include "server/runtime/json.h"
#include "server/runtime/log.h"
#include "tests/panel/panel_env.h"
#include "tests/panel/wire_client.h"

namespace ploverly::testkit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string slurp(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The DNS names and IP addresses the certificate's alternative names hold.
std::vector<std::string> alt_names(const fs::path& cert_file) {
  FILE* f = std::fopen(cert_file.c_str(), "r");
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  std::vector<std::string> out;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    if (gn->type == GEN_DNS) out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.dNSName)));
    if (gn->type == GEN_IPADD) {
      const unsigned char* ip = ASN1_STRING_get0_data(gn->d.iPAddress);
      out.push_back(std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                    std::to_string(ip[3]));
    }
  }
  GENERAL_NAMES_free(names);
  X509_free(cert);
  return out;
}

class CertTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = temp_root() / ("cert" + std::to_string(++made)); }
  fs::path dir;
  static inline int made = 0;
};

TEST_F(CertTest, CoversTheLanAddressesAndKeepsTheKeyPrivate) {
  auto [cert, key] = panel::ensure_cert(dir, {"192.168.1.20", "10.0.0.5", "not-an-ip"});
  EXPECT_EQ(slurp(dir / "cert.ips"), "10.0.0.5,127.0.0.1,192.168.1.20,not-an-ip");
  EXPECT_THAT(alt_names(cert), ElementsAre("localhost", "10.0.0.5", "127.0.0.1", "192.168.1.20"));
  struct stat st{};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_THAT(slurp(key), HasSubstr("-----BEGIN RSA PRIVATE KEY-----"));  // PKCS#1
}

TEST_F(CertTest, IsReusedOnTheSameNetworkAndRemadeWhenAddressesChange) {
  auto [cert, key] = panel::ensure_cert(dir, {"192.168.1.20"});
  const std::string first = slurp(cert);
  panel::ensure_cert(dir, {"192.168.1.20"});
  EXPECT_EQ(slurp(cert), first);
  panel::ensure_cert(dir, {"192.168.7.3"});
  EXPECT_NE(slurp(cert), first);
  EXPECT_THAT(alt_names(cert), ElementsAre("localhost", "127.0.0.1", "192.168.7.3"));

  // A key left readable by others (copied in by hand) is narrowed when remade.
  ::chmod(key.c_str(), 0644);
  panel::ensure_cert(dir, {"192.168.9.9"});
  struct stat st{};
  ::stat(key.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(CertTest, AnUnwritableFolderIsAnError) {
  fs::create_directories(dir);
  std::ofstream(dir / "blocker") << "x";
  EXPECT_THROW(panel::ensure_cert(dir / "blocker", {"10.0.0.1"}), std::exception);
}

bool wait_for(const std::function<bool()>& cond, double seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Json parse(const std::optional<std::string>& s) { return s ? Json::parse(*s, nullptr, false) : Json(); }

net::NetSettings settings_on(unsigned short port) {
  net::NetSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  s.wan_services = {};
  return s;
}

// Whether the pair on disk loads and belongs together, as the TLS server needs.
bool pair_matches(const fs::path& cert_file, const fs::path& key_file) {
  FILE* c = std::fopen(cert_file.c_str(), "r");
  FILE* k = std::fopen(key_file.c_str(), "r");
  X509* cert = c ? PEM_read_X509(c, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = k ? PEM_read_PrivateKey(k, nullptr, nullptr, nullptr) : nullptr;
  bool ok = cert && key && X509_check_private_key(cert, key) == 1;
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// The files are there and cert.ips matches, but the pair is no use: it is
// made again rather than reused, and the server then starts on HTTPS.
TEST_F(CertTest, ADamagedPairIsRemade) {
  const fs::path other = dir.string() + "-other";
  panel::ensure_cert(other, {"192.168.1.20"});
  struct {
    const char* what;
    std::function<void(const fs::path& cert, const fs::path& key)> damage;
  } cases[] = {
      {"key cut short", [](auto&, auto& key) { fs::resize_file(key, fs::file_size(key) / 2); }},
      {"key emptied", [](auto&, auto& key) { fs::resize_file(key, 0); }},
      {"certificate garbled", [](auto& cert, auto&) { std::ofstream(cert) << "-----BEGIN CERTIFICATE-----\nxx\n"; }},
      {"key of another pair", [&](auto&, auto& key) { fs::copy_file(other / "key.pem", key, fs::copy_options::overwrite_existing); }},
  };
  for (const auto& c : cases) {
    auto [cert, key] = panel::ensure_cert(dir, {"192.168.1.20"});
    ASSERT_TRUE(pair_matches(cert, key));
    c.damage(cert, key);
    ASSERT_FALSE(pair_matches(cert, key)) << c.what;
    panel::ensure_cert(dir, {"192.168.1.20"});
    EXPECT_TRUE(pair_matches(cert, key)) << c.what;
    EXPECT_EQ(slurp(dir / "cert.ips"), "127.0.0.1,192.168.1.20") << c.what;
  }

  fs::resize_file(dir / "key.pem", 10);
  auto [cert, key] = panel::ensure_cert(dir, {"192.168.1.20"});
  auto s = settings_on(free_port());
  s.cert_file = cert.string();
  s.key_file = key.string();
  net::ServerThread thread(the_app(), s);
  thread.start();
  ASSERT_TRUE(wait_for([&] { return thread.started() || !thread.error().empty(); }));
  EXPECT_TRUE(thread.started()) << thread.error();
  thread.stop();
  EXPECT_TRUE(thread.wait_finished(10));
}

TEST(ServerThread, StopsAndStartsAgainWithItsRooms) {
  const net::App& app = the_app();
  const unsigned short port = free_port();
  auto first = std::make_unique<net::ServerThread>(app, settings_on(port));
  first->start();
  ASSERT_TRUE(wait_for([&] { return first->started() || !first->error().empty(); }));
  ASSERT_EQ(first->error(), "");
  EXPECT_EQ(first->port(), port);
  EXPECT_FALSE(net::port_is_free(port));

  std::string code, token;
  {
    Wire host("127.0.0.1", port);
    ASSERT_TRUE(host.upgrade("/ws/host"));
    host.send_text(R"({"type":"hello"})");
    Json welcome = parse(host.read_type("welcome"));
    code = welcome.value("code", "");
    token = welcome.value("host_token", "");
    ASSERT_EQ(code.size(), 4u);
    first->stop();
    ASSERT_TRUE(first->wait_finished(10));
    EXPECT_FALSE(first->started());
    EXPECT_FALSE(host.read_text().has_value());  // the socket was closed
  }
  EXPECT_TRUE(net::port_is_free(port));

  net::ServerThread second(app, settings_on(port));
  second.start();
  ASSERT_TRUE(wait_for([&] { return second.started(); }));
  // The room made before the stop is still there to join.
  Wire phone("127.0.0.1", port);
  ASSERT_TRUE(phone.upgrade("/ws/play"));
  phone.send_text(Json{{"type", "join"}, {"code", code}, {"name", "Ada"}}.dump());
  EXPECT_TRUE(parse(phone.read_type("joined")).is_object());
  // The big screen comes back to its room on the new server: its grace timer
  // was armed on the first loop, and calling it off must not touch that loop.
  {
    Wire host("127.0.0.1", port);
    ASSERT_TRUE(host.upgrade("/ws/host"));
    host.send_text(Json{{"type", "host_resume"}, {"code", code}, {"token", token}}.dump());
    Json back = parse(host.read_type("welcome"));
    EXPECT_EQ(back.value("code", ""), code);
    EXPECT_EQ(back.value("resumed", false), true);
  }
  second.stop();
  EXPECT_TRUE(second.wait_finished(10));
}

TEST(ServerThread, ABusyPortIsAnErrorNotAHang) {
  const unsigned short port = free_port();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  EXPECT_FALSE(net::port_is_free(port));

  auto s = settings_on(port);
  s.host = "0.0.0.0";
  net::ServerThread thread(the_app(), s);
  thread.start();
  ASSERT_TRUE(thread.wait_finished(10));
  EXPECT_FALSE(thread.started());
  EXPECT_THAT(thread.error(), HasSubstr("in use"));
  ::close(fd);
}

TEST(ServerThread, ServesHttpsAndWssWithTheCertificate) {
  auto [cert, key] = panel::ensure_cert(temp_root() / "tls", {});
  const unsigned short port = free_port();
  auto s = settings_on(port);
  s.cert_file = cert.string();
  s.key_file = key.string();
  net::ServerThread thread(the_app(), s);
  thread.start();
  ASSERT_TRUE(wait_for([&] { return thread.started() || !thread.error().empty(); }));
  ASSERT_EQ(thread.error(), "");

  for (const char* name : {"127.0.0.1", "localhost"}) {
    Wire page("127.0.0.1", port, cert.string(), name);
    auto [status, body] = page.get("/play");
    EXPECT_EQ(status, 200) << name;
    EXPECT_THAT(body, HasSubstr("<html")) << name;
  }
  Wire ws("127.0.0.1", port, cert.string());
  ASSERT_TRUE(ws.upgrade("/ws/host"));
  ws.send_text(R"({"type":"hello"})");
  EXPECT_EQ(parse(ws.read_type("welcome")).value("code", "").size(), 4u);

  // Plain HTTP to the HTTPS port gets no page.
  Wire plain("127.0.0.1", port);
  EXPECT_NE(plain.get("/play").first, 200);
  thread.stop();
  EXPECT_TRUE(thread.wait_finished(10));
}

TEST(Launcher, AddressesAndTheLogQueue) {
  EXPECT_EQ(panel::local_ip({}), "127.0.0.1");
  EXPECT_EQ(panel::local_ip({"192.168.1.4", "10.0.0.2"}), "192.168.1.4");
  EXPECT_EQ(panel::join_address(true, "192.168.1.4", 8000), "https://192.168.1.4:8000/play");
  EXPECT_EQ(panel::host_address(false, 8123), "http://localhost:8123/host");
  EXPECT_THAT(panel::alternative_addresses(false, {"a", "b", "c", "d", "e", "f"}, 1),
              ElementsAre("http://b:1/play", "http://c:1/play", "http://d:1/play", "http://e:1/play"));

  auto queue = std::make_shared<panel::LogQueue>(2);
  auto sink = std::make_shared<panel::QueueLogHandler>(queue);
  spdlog::logger logger("panel-test", sink);
  logger.info("one");
  logger.info("two");
  logger.info("three: dropped, the queue is full");
  auto lines = queue->drain();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]  one"));
  EXPECT_TRUE(queue->drain().empty());
}

TEST(Launcher, FirewallRequestKeepsTheProgramPathOneQuotedValue) {
  auto argv = panel::firewall_rule_command(R"(C:\Program Files\It's\Ploverly.exe)");
  ASSERT_EQ(argv.front(), "powershell");
  const std::string& script = argv.back();
  EXPECT_THAT(script, HasSubstr(R"('program="C:\Program Files\It''s\Ploverly.exe"')"));
  EXPECT_THAT(script, HasSubstr("-Verb runAs -WindowStyle Hidden"));
  EXPECT_THAT(script, HasSubstr("'name=Ploverly','dir=in','action=allow'"));
}

}  // namespace
}  // namespace ploverly::testkit
