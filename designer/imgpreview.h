#pragma once
// Pictures in a pack are data URIs inside the pack file. This shows them as
// small thumbnails and one-line descriptions, recognises the placeholder cards
// that stand in for pictures still to be chosen, and turns a chosen picture
// file into the data URI a pack stores. Nothing here raises while showing: a
// picture that cannot be drawn simply has no thumbnail.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/runtime/json.h"

namespace ploverly::designer::imgpreview {

/// Placeholder cards are SVG pictures carrying these words.
inline constexpr std::string_view PLACEHOLDER_MARK = "PICTURE NEEDED";
/// The dark background thumbnails are laid over (red 18, green 10, blue 38).
inline constexpr int BACKDROP[3] = {18, 10, 38};
/// Larger picture files are refused before they are read.
inline constexpr std::uintmax_t MAX_PICTURE_FILE = 40ull << 20;
/// Pictures with more pixels than this are refused (or not drawn).
inline constexpr std::uint64_t MAX_PIXELS = 100'000'000;

struct Split {
  std::string header;  ///< everything before the first ","
  std::string bytes;   ///< the decoded picture
};

/// (header, bytes) of a data URI, or none when it is not text beginning
/// "data:image" or its base64 does not decode.
std::optional<Split> _split(const Json& value);
/// True only for a placeholder card.
bool is_placeholder(const Json& value);
/// "no picture", "PLACEHOLDER — still needs a real picture" or
/// "{kind}{, W×H}, {kb} KB".
std::string describe(const Json& value);
/// The picture shrunk to fit the box (never enlarged) over the dark
/// background, as PNG bytes; none for SVG or anything that cannot be drawn.
std::optional<std::string> thumbnail_png(const Json& value, int box_width = 320, int box_height = 214);

/// A chosen file that cannot become a pack picture; what() is for a person.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The file shrunk to fit a square of `largest` pixels (never enlarged), as a
/// PNG data URI. Throws ImageError.
std::string encode_logo(const std::filesystem::path& file, int largest = 160);
/// A slow-reveal picture: shrunk to fit 1200 × 1200; PNG when it has
/// transparency, otherwise JPEG at quality 82. Throws ImageError.
std::string encode_reveal(const std::filesystem::path& file);

std::string base64_encode(std::string_view bytes);
/// None when `text` is not valid base64 (white space is allowed).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace ploverly::designer::imgpreview
