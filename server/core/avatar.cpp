/*
 * Copies only the known avatar fields into a new map, so unknown keys are dropped. A usable photo
 * is returned alone; otherwise the drawn parts are taken one by one.
 */
#include "server/core/avatar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "server/core/msg_fields.h"

namespace ploverly {

Json _sanitize_avatar(const Json& raw) {
  Json out = Json::object();
  if (!raw.is_object()) return out;
  const Json& photo = msg::field(raw, "photo");
  if (photo.is_string()) {
    const auto& p = photo.get_ref<const std::string&>();
    // A photo that fails either test is no error: the drawn parts below are used instead.
    if (p.rfind("data:image", 0) == 0 && msg::char_len(p) <= MAX_PHOTO_CHARS) {
      out["photo"] = p;
      return out;
    }
  }
  for (const char* key : {"bg", "body", "face", "hat"}) {
    const Json& v = msg::field(raw, key);
    // Only numbers count (not numeric text, not booleans); a fraction is dropped.
    if (!v.is_number()) continue;
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // NaN would pass through the clamp, and converting it to an integer is undefined.
      if (!std::isfinite(d)) continue;
      // Out-of-range parts would not draw anyway; keep them representable.
      out[key] = static_cast<long long>(std::clamp(d, -9.0e15, 9.0e15));
    } else if (v.is_number_unsigned()) {
      // Capped so that the stored number also fits a signed long long.
      out[key] = std::min<unsigned long long>(v.get<unsigned long long>(),
                                              static_cast<unsigned long long>(std::numeric_limits<long long>::max()));
    } else {
      out[key] = v.get<long long>();
    }
  }
  return out;
}

}  // namespace ploverly
