// Resolving URL paths inside a folder, and content types.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/url_paths.h"
#include "server/net/http_types.h"
#include "server/net/static_files.h"
#include "tests/net/server_fixture.h"

namespace ploverly::net {
namespace {
namespace fs = std::filesystem;

// Dots are refused as whole segments, not as substrings: "a/./b" fails while "..hidden" and "x.."
// pass. Empty segments fail too, which covers "a//b" and the trailing slash of "a/".
TEST(StaticFiles, SafeRelativePaths) {
  struct {
    const char* rel;
    bool safe;
  } cases[] = {
      {"socket.js", true}, {"img/logo.png", true}, {"a b.mp3", true},   {"..", false},
      {"../x", false},     {"a/../../x", false},   {"a/./b", false},    {"/etc/passwd", false},
      {"a//b", false},     {"a/", false},          {"", false},         {"a\\..\\b", false},
      {"..hidden", true},  {"x..", true},
  };
  for (auto& c : cases) EXPECT_EQ(content::is_safe_relative(c.rel), c.safe) << c.rel;
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
  // end after "a" and test nothing.
  EXPECT_FALSE(content::is_safe_relative(std::string("a\0b", 3)));
}

TEST(StaticFiles, FilesResolveInsideTheirFolderOnly) {
  fs::path base = testkit::test_home() / "static-check";
  fs::create_directories(base / "root" / "sub");
  // Shares the prefix "root" with the real folder, so comparing paths as plain text would wrongly
  // count it as inside.
  fs::create_directories(base / "rootless");
  std::ofstream(base / "root" / "sub" / "ok.css") << "x";
  std::ofstream(base / "secret.txt") << "s";
  std::ofstream(base / "rootless" / "x.js") << "x";
  std::error_code ec;
  // With ec a failed link does not throw; the path is then simply missing, and the expectations
  // below still hold.
  fs::create_symlink(base / "secret.txt", base / "root" / "link.txt", ec);
  fs::create_directory_symlink(base, base / "root" / "up", ec);

  // The expected path is canonical because the temporary folder may itself be reached through a
  // link.
  EXPECT_EQ(file_inside(base / "root", "sub/ok.css"), fs::canonical(base / "root" / "sub" / "ok.css"));
  EXPECT_FALSE(file_inside(base / "root", "sub"));  // a folder is not a file
  EXPECT_FALSE(file_inside(base / "root", "missing.css"));
  EXPECT_FALSE(file_inside(base / "root", "link.txt"));        // link leaving the folder
  EXPECT_FALSE(file_inside(base / "root", "up/secret.txt"));   // folder link leaving it
  EXPECT_FALSE(file_inside(base / "root", "../rootless/x.js"));
  // Gluing folder and path together without a separator would give "root/sub/ok.css", a file that
  // exists.
  EXPECT_FALSE(file_inside(base / "roo", "t/sub/ok.css"));
}

TEST(StaticFiles, ContentTypes) {
  struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.html", "text/html; charset=utf-8"}, {"a.JS", "text/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},   {"a.svg", "image/svg+xml"},
      {"a.mp3", "audio/mpeg"},                {"a.webp", "image/webp"},
      {"a.avif", "image/avif"},               {"a.json", "application/json"},
      {"noext", "application/octet-stream"},  {"a.exe", "application/octet-stream"},
  };
  // "a.JS" shows that case is ignored; an unknown or absent extension falls back to
  // application/octet-stream.
  for (auto& c : cases) EXPECT_EQ(content_type_for(c.name), c.type) << c.name;
}

TEST(HttpRequest, QueryIsSplitAndDecoded) {
  // In data, %20 and + both become spaces while %2B becomes a literal plus. Turning + into a space
  // after decoding the escapes would lose that plus and give "a b c d".
  auto req = HttpRequest::from_target("GET", "/qr?data=a%20b+c%2Bd&fresh=1&bad=%zz&data=second&flag");
  EXPECT_EQ(req.path, "/qr");
  EXPECT_EQ(req.param("data"), "a b c+d");  // the first of repeated names
  EXPECT_EQ(req.param("fresh"), "1");
  // A malformed escape makes the value read as absent, whereas a bare name such as flag is present
  // with an empty value.
  EXPECT_EQ(req.param("bad"), std::nullopt);
  EXPECT_EQ(req.param("flag"), "");
  EXPECT_EQ(HttpRequest::from_target("GET", "/host").param("x"), std::nullopt);
  // An escape cut short is refused as a whole, not passed through as text.
  EXPECT_EQ(decode_query_component("%4"), std::nullopt);
  EXPECT_EQ(decode_query_component("%41%62"), "Ab");
}

}  // namespace
}  // namespace ploverly::net
