#pragma once
// What every part of the question cycle reads off a question or item: its
// options and its right answer.
#include <optional>

#include "server/core/msg_fields.h"
#include "server/runtime/json.h"

namespace ploverly::trivia_items {

/// The options of a question or item as a list (empty when it has none).
inline const Json& options_of(const Json& item) {
  static const Json none = Json::array();
  const Json& o = msg::field(item, "options");
  return o.is_array() ? o : none;
}

/// The right option's index when it is a whole number inside the options.
inline std::optional<int> right_index(const Json& item) {
  const auto n = options_of(item).size();
  auto a = msg::as_int32(msg::field(item, "answer"));
  if (!a || *a < 0 || static_cast<std::size_t>(*a) >= n) return std::nullopt;
  // A fractional answer ("1.5") is not a position.
  const Json& raw = msg::field(item, "answer");
  if (raw.is_number_float() && raw.get<double>() != static_cast<double>(*a)) return std::nullopt;
  return a;
}

/// A choice that names one of the current options.
inline bool valid_choice(const Json& item, const Json& choice) {
  if (!choice.is_number_integer()) return false;
  const auto c = choice.get<long long>();
  return c >= 0 && static_cast<std::size_t>(c) < options_of(item).size();
}

inline bool is_true_false(const Json& options) {
  if (options.size() != 2) return false;
  auto norm = [](const Json& v) { return msg::lower(msg::trim(msg::as_text(v))); };
  const std::string a = norm(options[0]), b = norm(options[1]);
  return (a == "true" && b == "false") || (a == "false" && b == "true");
}

}  // namespace ploverly::trivia_items
