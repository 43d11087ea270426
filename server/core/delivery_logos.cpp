/*
 * Collects the logo of each content pack as an id and value pair, skipping packs whose logo is
 * absent, null or an empty string, and yields an empty list when the pack table is no object.
 */
#include "content/packs.h"
#include "server/core/delivery.h"

namespace ploverly {

std::vector<std::pair<std::string, Json>> _pack_logos() {
  std::vector<std::pair<std::string, Json>> out;
  const Json& db = content::PACK_DB();
  if (!db.is_object()) return out;
  for (const auto& [id, pack] : db.items()) {
    if (!pack.is_object()) continue;
    auto it = pack.find("logo");
    if (it == pack.end() || it->is_null()) continue;
    if (it->is_string() && it->get_ref<const std::string&>().empty()) continue;
    out.emplace_back(id, *it);
  }
  return out;
}

}  // namespace ploverly
