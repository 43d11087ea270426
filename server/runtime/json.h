#pragma once
// One JSON type for the whole server: key order is kept, because settings,
// setups and messages are shown and written in the order they were built.
#include <nlohmann/json.hpp>

namespace ploverly {
using Json = nlohmann::ordered_json;
}  // namespace ploverly
