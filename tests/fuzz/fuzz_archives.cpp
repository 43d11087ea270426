// Feeds arbitrary bytes, as a file, to the share-file and media-pack readers:
// inspection, both install modes and the media pack install, into a
// throw-away content folder. Every refusal must be a BadBundle or a message,
// never a crash, a write outside the folder or an unbounded read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/contentdirs.h"
#include "content/mediapack.h"
#include "content/packfile.h"
#include "server/runtime/log.h"

namespace fs = std::filesystem;
namespace content = ploverly::content;

namespace {
fs::path g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ploverly::server_log()->set_level(spdlog::level::off);
  std::string pattern = (fs::temp_directory_path() / "ploverly-fuzz-archives-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_root = pattern;
  ::setenv("HOME", (g_root / "home").c_str(), 1);
  content::reset_content_dir_for_tests();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = g_root / "input.zip";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  namespace pf = content::packfile;
  const fs::path base = g_root / "c";
  try {
    auto seen = pf::inspect_bundle(file);
    (void)seen.manifest.dump();
    (void)pf::what_replace_removes(seen.media, base / "moments", std::nullopt, std::nullopt);
    (void)pf::install_bundle(file, base / "packs", base / "moments", "add", "add");
    (void)pf::install_bundle(file, base / "packs", base / "moments", "replace", "replace");
  } catch (const pf::BadBundle&) {
  } catch (const std::exception&) {
    // Ordinary errors (a format that is not a number) are the caller's to show.
  }
  (void)content::mediapack::describe(file);
  (void)content::mediapack::install(file);

  // Nothing may land beside the folders the readers were given.
  for (const auto& e : fs::directory_iterator(g_root)) {
    const auto name = e.path().filename();
    if (name != "input.zip" && name != "c" && name != "home") std::abort();
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::remove_all(g_root / "home", ec);
  return 0;
}
