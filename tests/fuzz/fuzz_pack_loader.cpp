// Feeds arbitrary bytes to the pack loader as the text of one pack file, then
// builds every derived table and the lobby's category offer from the result
// and writes them out as the screens would receive them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "content/pack_loader.h"
#include "content/packs.h"
#include "server/runtime/log.h"

using ploverly::Json;
namespace content = ploverly::content;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Load notes would otherwise flood the output.
  ploverly::server_log()->set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = content::load_pack_text("fuzz.json", text);
  for (const auto& note : result.notes) (void)Json(note).dump();
  if (!result.pack) return 0;

  Json db = Json::object();
  const std::string id = (*result.pack)["id"].get<std::string>();
  db[id] = std::move(*result.pack);
  (void)db.dump();
  content::install_pack_db(std::move(db));

  for (const Json* table : {&content::CATEGORIES(), &content::QUESTIONS(), &content::PROMPTS(), &content::NUMBERS(),
                            &content::LIES(), &content::DRAW_PROMPTS(), &content::REVEALS(), &content::BINARY(),
                            &content::ODDONE(), &content::WIPEOUT(), &content::GUESSWHO()})
    (void)table->dump();
  for (int youngest : {0, 12, 99})
    for (bool adult : {false, true}) {
      (void)content::enabled_categories_for(youngest, adult, std::nullopt).dump();
      (void)content::enabled_categories_for(youngest, adult, std::vector<std::string>{id}).dump();
    }
  for (const auto& cat : content::CATEGORIES().items()) (void)content::_category_floor(id, cat.key());
  return 0;
}
