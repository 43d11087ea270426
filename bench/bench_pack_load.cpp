// How fast quiz packs load: one generated pack of about 30 MB whose pictures
// are data URIs (parsed from memory, and through the whole reload from disk),
// and the start-up load of the shipped packs folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/packs.h"
#include "server/runtime/log.h"

namespace fs = std::filesystem;
using ploverly::Json;
namespace content = ploverly::content;

namespace {

// The length is a multiple of 4 (102,400 = 4 * 25,600), so the picture text needs no "=" padding
// to be whole base64.
constexpr std::size_t PICTURE_BYTES = 100 * 1024;  // base64 characters per picture
// One picture per question, one logo and ten reveals make 301 pictures of 102,400 characters,
// about 30.8 million. The disk benchmark also compares the loaded question count with this number.
constexpr int QUESTIONS = 290;                     // with the logo and reveals: about 30 MB

// Gives the same text for the same salt, so runs can be compared. Salt 0 starts x at 1; the first
// step makes it 1103527590, which shifted right by 16 is 16838, and 16838 & 63 = 6 picks "G".
std::string fake_picture(int salt) {
  static const char* B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s = "data:image/png;base64,";
  s.reserve(s.size() + PICTURE_BYTES);
  unsigned x = static_cast<unsigned>(salt) * 2654435761u + 1;
  for (std::size_t i = 0; i < PICTURE_BYTES; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so the index comes from higher
    // up; the mask keeps it within the 64 characters.
    s += B64[(x >> 16) & 63];
  }
  return s;
}

// Built on the first call and then shared, so the benchmarks work on the same bytes. Callers fetch
// it before their timed loop, which keeps the building out of the measurement.
const std::string& big_pack_text() {
  static const std::string text = [] {
    Json pack{{"id", "big"}, {"name", "Big pictures"}, {"logo", fake_picture(0)}};
    pack["categories"] = Json::array({{{"id", "pics"}, {"name", "Pictures"}}});
    Json qs = Json::array();
    for (int i = 0; i < QUESTIONS; ++i)
      qs.push_back({{"category", "pics"},
                    {"text", "Which picture is this? #" + std::to_string(i)},
                    {"image", fake_picture(i + 1)},
                    {"options", {"One", "Two", "Three", "Four"}},
                    {"answer", i % 4}});
    pack["questions"] = std::move(qs);
    Json reveals = Json::array();
    // Salts 1000 to 1009 stay clear of the logo's 0 and the questions' 1 to 290, so no two
    // pictures start from the same seed.
    for (int i = 0; i < 10; ++i)
      reveals.push_back({{"image", fake_picture(1000 + i)}, {"options", {"A", "B", "C"}}, {"answer", 1}});
    pack["reveals"] = std::move(reveals);
    return pack.dump();
  }();
  return text;
}

// A throw-away HOME whose content folder holds `files`, and no shipped packs.
struct TempContent {
  fs::path root;
  explicit TempContent(const fs::path& bundle = {}) {
    char tmpl[] = "/tmp/ploverly-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    ::setenv("HOME", root.c_str(), 1);
    // CONTENT_DIR() keeps its first answer, so it has to forget it after HOME changes and before
    // CONTENT_PACKS() is asked below. Otherwise the pack would go into the folder of the earlier
    // HOME.
    content::reset_content_dir_for_tests();
    fs::create_directories(root / "bundle" / "web" / "static");
    // Without a given bundle, PACKS() becomes root/bundle/packs, which is not created here, so
    // there are no shipped packs to find.
    content::set_bundle_for_tests(bundle.empty() ? root / "bundle" : bundle);
    fs::create_directories(content::CONTENT_PACKS());
  }
  ~TempContent() {
    // The override goes first because it may point into the folder deleted next. Only root is
    // deleted, never a bundle that was passed in.
    content::set_bundle_for_tests({});
    fs::remove_all(root);
  }
};

void BM_ParseBigPack(benchmark::State& state) {
  const std::string& text = big_pack_text();
  for (auto _ : state) {
    auto r = content::load_pack_text("big.json", text);
    benchmark::DoNotOptimize(r.pack);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseBigPack)->Unit(benchmark::kMillisecond);

// The JSON parser alone on the same text: what the loader's own checks add is
// the difference to BM_ParseBigPack.
void BM_JsonParserOnly(benchmark::State& state) {
  const std::string& text = big_pack_text();
  for (auto _ : state) {
    Json doc = Json::parse(text.begin(), text.end());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParserOnly)->Unit(benchmark::kMillisecond);

void BM_ReloadBigPackFromDisk(benchmark::State& state) {
  TempContent home;
  const std::string& text = big_pack_text();
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before the first reload reads it.
  std::ofstream(content::CONTENT_PACKS() / "big.json", std::ios::binary) << text;
  for (auto _ : state) benchmark::DoNotOptimize(&content::reload_packs());
  // A pack that was refused or cut short would otherwise show up as a very fast load.
  if (content::QUESTIONS().size() != QUESTIONS) state.SkipWithError("the big pack did not load whole");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  content::install_pack_db(Json::object());
}
BENCHMARK(BM_ReloadBigPackFromDisk)->Unit(benchmark::kMillisecond);

void BM_StartupShippedPacks(benchmark::State& state) {
  // The shipped packs come from the source folder while HOME is new and empty, so packs in the
  // user's own content folder do not count.
  TempContent home(fs::path(PLOVERLY_SOURCE_DIR));
  std::uintmax_t bytes = 0;
  std::error_code ec;
  // With the error code, a missing folder gives an empty range and bytes stays 0. The sizes are
  // added up before the timed loop.
  for (const auto& e : fs::directory_iterator(content::PACKS(), ec))
    if (e.path().extension() == ".json") bytes += e.file_size();
  for (auto _ : state) benchmark::DoNotOptimize(&content::reload_packs());
  state.counters["packs"] = static_cast<double>(content::PACK_DB().size());
  state.counters["questions"] = static_cast<double>(content::QUESTIONS().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  content::install_pack_db(Json::object());
}
BENCHMARK(BM_StartupShippedPacks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set here, before any benchmark runs, so log output does not become part of the times.
  ploverly::server_log()->set_level(spdlog::level::off);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
