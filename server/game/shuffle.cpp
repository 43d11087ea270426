// Shuffling the options of a question or a bonus item.
#include "server/game/trivia.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/msg_fields.h"
#include "server/game/trivia_items.h"
#include <numeric>
#include "server/runtime/random.h"

namespace ploverly {

using runtime::awaitable;
using namespace trivia_items;

namespace {

/// A random permutation of n positions from the game's generator.
std::vector<std::size_t> permutation(std::size_t n) {
  std::vector<std::size_t> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::shuffle(p.begin(), p.end(), runtime::rng());
  return p;
}

/// Shuffle `item`'s options (and, when `images`, its option pictures) in
/// place under the shuffle conditions; returns whether anything moved.
bool shuffle_options(const Room& room, Json& item, bool images) {
  if (!setting_on(room, "shuffle_answers", true)) return false;
  if (!item.is_object()) return false;
  const Json& opts = options_of(item);
  const auto n = opts.size();
  auto right = right_index(item);
  if (n < 2 || !right || is_true_false(opts)) return false;
  const auto p = permutation(n);
  Json shuffled = Json::array();
  int new_right = 0;
  for (std::size_t d = 0; d < n; ++d) {
    shuffled.push_back(opts[p[d]]);
    if (p[d] == static_cast<std::size_t>(*right)) new_right = static_cast<int>(d);
  }
  if (images) {
    const Json& pics = msg::field(item, "option_images");
    const bool any = pics.is_array() && std::any_of(pics.begin(), pics.end(), [](const Json& v) {
                       return !v.is_null() && !(v.is_string() && v.get<std::string>().empty());
                     });
    if (any) {
      Json padded = pics;
      while (padded.size() < n) padded.push_back(nullptr);
      Json reordered = Json::array();
      for (std::size_t d = 0; d < n; ++d) reordered.push_back(padded[p[d]]);
      item["option_images"] = std::move(reordered);
    }
  }
  item["options"] = std::move(shuffled);
  item["answer"] = new_right;
  return true;
}

}  // namespace

// ---- shuffling ----

void _shuffle_current(Room& room) { shuffle_options(room, room.game->current, /*images=*/true); }

Json& shuffle_item_options(Room& room, Json& item) {
  shuffle_options(room, item, /*images=*/false);
  return item;
}

}  // namespace ploverly
