#pragma once
// Cleaning the avatar a phone sends when it joins.
#include <cstddef>

#include "server/runtime/json.h"

namespace ploverly {

/// Longest photo avatar accepted, in characters of its data URL.
inline constexpr std::size_t MAX_PHOTO_CHARS = 24000;

/// Whatever the phone sent, reduced to what an avatar may hold: a map that is
/// either {photo} (an image data URL of at most MAX_PHOTO_CHARS characters)
/// or the drawn parts bg, body, face and hat as integers; anything else gives
/// an empty map.
Json _sanitize_avatar(const Json& raw);

}  // namespace ploverly
