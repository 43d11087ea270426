/*
 * Turns an image data URI into a row of coarse PNG data URIs, and can also report a picture's
 * size. The base64 text is decoded to bytes, libvips reads them, flat brings the pixels to one
 * plain form, and every stage is then shrunk from that same picture and encoded again. vips_ready
 * has to succeed before any other libvips call. A picture that cannot be read comes back as an
 * empty list or a size of 0 by 0, not as a libvips exception.
 */
#include "server/rounds/reveal_picture.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ploverly {

namespace {

using vips::VImage;

// The static starts libvips on the first call and keeps the result, so a failed start is not tried
// again.
bool vips_ready() {
  static const bool ok = VIPS_INIT("ploverly") == 0;
  return ok;
}

// libvips keeps its last error in a buffer of its own: clear it after a
// failure, or the next message carries the old one too.
struct ClearVipsError {
  ~ClearVipsError() { vips_error_clear(); }
};

// Accepts both the standard alphabet and the URL one, where - and _ stand in for + and /.
int b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned int acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (c == '=') break;
    if (c == '\n' || c == '\r' || c == ' ') continue;
    const int v = b64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned int>(v);
    bits += 6;
    // A byte is written as soon as 8 bits are waiting. "TWE=" brings 18 bits: two bytes, "Ma", and
    // 2 spare bits that are dropped. Older bits shifted out of acc do no harm, as only the low
    // ones are read.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string encode_base64(const unsigned char* data, std::size_t n) {
  static const char* const ABC = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (std::size_t i = 0; i < n; i += 3) {
    const unsigned int a = data[i];
    // Missing bytes of the last group count as 0 and their places become "=": "Ma" gives "TWE=",
    // and a single byte gives two signs.
    const unsigned int b = i + 1 < n ? data[i + 1] : 0;
    const unsigned int c = i + 2 < n ? data[i + 2] : 0;
    const unsigned int w = (a << 16) | (b << 8) | c;
    out.push_back(ABC[(w >> 18) & 63]);
    out.push_back(ABC[(w >> 12) & 63]);
    out.push_back(i + 1 < n ? ABC[(w >> 6) & 63] : '=');
    out.push_back(i + 2 < n ? ABC[w & 63] : '=');
  }
  return out;
}

/// The bytes of a base64 image data URI.
std::optional<std::string> bytes_of(const std::string& data_uri) {
  if (!data_uri.starts_with("data:image/")) return std::nullopt;
  const auto comma = data_uri.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // The marker is looked for only before the comma, so the data itself cannot satisfy the test.
  if (data_uri.substr(0, comma).find(";base64") == std::string::npos) return std::nullopt;
  return decode_base64(std::string_view(data_uri).substr(comma + 1));
}

/// The picture as 8-bit sRGB without alpha, ready to shrink.
VImage flat(VImage img) {
  if (img.interpretation() != VIPS_INTERPRETATION_sRGB && img.interpretation() != VIPS_INTERPRETATION_B_W)
    img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  // Done after the colour conversion, so 255 in each band means white. Transparent parts would
  // otherwise have no defined look once alpha is gone. Greyscale pictures keep their own colour
  // space.
  if (img.has_alpha()) img = img.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  return img;
}

std::string png_uri(const VImage& img) {
  void* buf = nullptr;
  size_t len = 0;
  // libvips allocates the buffer and the caller owns it, so it is released with g_free once the
  // text has been built.
  img.write_to_buffer(".png", &buf, &len);
  std::string out = "data:image/png;base64," + encode_base64(static_cast<const unsigned char*>(buf), len);
  g_free(buf);
  return out;
}

}  // namespace

std::pair<int, int> _reveal_picture_size(const std::string& data_uri) {
  if (!vips_ready()) return {0, 0};
  const auto bytes = bytes_of(data_uri);
  if (!bytes) return {0, 0};
  try {
    VImage img = VImage::new_from_buffer(bytes->data(), bytes->size(), "");
    return {img.width(), img.height()};
  } catch (const vips::VError&) {
    ClearVipsError clear;
    return {0, 0};
  }
}

std::vector<std::string> _reveal_stages(const std::string& data_uri, int stages) {
  std::vector<std::string> out;
  if (stages <= 0 || !vips_ready()) return out;
  const auto bytes = bytes_of(data_uri);
  if (!bytes || bytes->empty()) return out;
  try {
    // Decoded into memory once: every stage is shrunk from the same pixels.
    VImage img = flat(VImage::new_from_buffer(bytes->data(), bytes->size(), "")).copy_memory();
    const int w = img.width();
    // A block covers about 4 source pixels or more, except in pictures under 4 pixels wide, where
    // the clamp keeps one block. A picture 200 pixels wide ends at 50 blocks instead of 120.
    const int last = std::clamp(w / 4, 1, REVEAL_LAST_BLOCKS);
    const int first = std::min(REVEAL_FIRST_BLOCKS, last);
    // Equal ratios make each step look about equally finer. At 1200 pixels and 8 stages the widths
    // are 6, 9, 14, 22, 33, 51, 78 and 120. A picture 16 pixels wide has first and last both at 4,
    // so its stages are all alike. A single stage skips the division by zero.
    const double ratio = stages > 1 ? std::pow(static_cast<double>(last) / first, 1.0 / (stages - 1)) : 1.0;
    for (int k = 0; k < stages; ++k) {
      const int blocks = std::max(1, static_cast<int>(std::lround(first * std::pow(ratio, k))));
      // A box average over each block: no detail finer than a block survives.
      VImage small = img.resize(static_cast<double>(blocks) / w,
                                VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
      out.push_back(png_uri(small));
    }
  } catch (const vips::VError&) {
    ClearVipsError clear;
    // All or nothing: stages made before the failure are dropped, so start_reveal sees an empty
    // list and skips the round.
    out.clear();
  }
  return out;
}

}  // namespace ploverly
