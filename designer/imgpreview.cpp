/*
 * Turns picture files into "data:image" text for storage, and turns such text back into thumbnails
 * and short descriptions. Files pass through read_picture_file(), which checks size and header
 * before any pixels are decoded; shrunk() then decodes and fits them, and the result is written as
 * PNG or JPEG and base64-encoded. In the other direction _split() separates header from bytes for
 * the functions that show a value. Unusable files throw ImageError, whereas unusable stored values
 * give an empty result or plain words.
 */
#include "designer/imgpreview.h"

#include <vips/vips8>

#include <fstream>

namespace ploverly::designer::imgpreview {
namespace fs = std::filesystem;
using vips::VImage;

namespace {

// A character's position is its six-bit value: 'A' is 0, 'a' is 26, '/' is 63. Encoding indexes it
// and decoding searches it.
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// libvips is started once, on first use, and a failure is remembered. Only header_size() calls
// this, so it must run before any decoding, as the paths below do.
bool vips_ready() {
  static const bool ok = VIPS_INIT("packwright") == 0;
  return ok;
}

// libvips keeps its last error in a buffer of its own: clear it after every
// failure, or the next message carries the old one too.
struct ClearVipsError {
  ~ClearVipsError() { vips_error_clear(); }
};

std::string to_buffer(VImage img, const char* suffix, vips::VOption* options) {
  void* buf = nullptr;
  size_t len = 0;
  img.write_to_buffer(suffix, &buf, &len, options);
  std::string out(static_cast<const char*>(buf), len);
  // libvips allocates the buffer with GLib, so g_free must release it once the bytes are copied
  // out.
  g_free(buf);
  return out;
}

// The picture decoded and shrunk to fit the box, as 8-bit sRGB (with its
// alpha band when it has one).
VImage shrunk(const std::string& bytes, int width, int height) {
  VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
  // Gives up this function's reference to the blob on every way out, including when decoding
  // throws.
  struct Unref {
    VipsBlob* b;
    ~Unref() { vips_area_unref(VIPS_AREA(b)); }
  } unref{blob};
  // The picture is fitted inside the box with its proportions kept, and never enlarged: 4000×2000
  // in a 132×88 box becomes 132×66, while 100×50 stays as it is.
  VImage img = VImage::thumbnail_buffer(blob, width,
                                        VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN));
  // 16-bit and CMYK pictures become 8-bit sRGB before anything is laid over them.
  img = img.colourspace(VIPS_INTERPRETATION_sRGB);
  if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
  // libvips works lazily. Rendering into memory here makes decoding errors appear now, inside the
  // caller's try block.
  return img.copy_memory();
}

// Width and height from the picture's header alone; none when it cannot be read.
std::optional<std::pair<int, int>> header_size(const std::string& bytes) {
  if (!vips_ready()) return std::nullopt;
  try {
    // The image refers to `bytes` without copying them, so only the two numbers leave this
    // function.
    VImage img = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    return std::pair{img.width(), img.height()};
  } catch (const vips::VError&) {
    ClearVipsError clear;
    return std::nullopt;
  }
}

std::string read_picture_file(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  std::string name = file.filename().string();
  // ec is tested first because is_regular_file() overwrites it with its own result.
  if (ec || !fs::is_regular_file(file, ec)) throw ImageError("Couldn't read " + name + ".");
  // Checked before reading, so an oversized file is never loaded. The shift by 20 turns bytes into
  // megabytes for the message.
  if (size > MAX_PICTURE_FILE)
    throw ImageError(name + " is too big: a picture file may be at most " + std::to_string(MAX_PICTURE_FILE >> 20) +
                     " MB.");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Catches a file that could not be opened, which sets the fail state without reaching the end.
  if (!in && !in.eof()) throw ImageError("Couldn't read " + name + ".");
  auto dims = header_size(bytes);
  if (!dims) throw ImageError(name + " isn't a picture that can be used (PNG, JPEG, GIF or WebP).");
  // A small compressed file can unpack to a huge picture, so the pixels are counted too. The
  // product needs 64 bits: 60000×60000 is 3.6 billion, beyond a 32-bit int.
  if (static_cast<std::uint64_t>(dims->first) * static_cast<std::uint64_t>(dims->second) > MAX_PIXELS)
    throw ImageError(name + " is too big a picture (" + std::to_string(dims->first) + "×" +
                     std::to_string(dims->second) + " pixels).");
  return bytes;
}

}  // namespace

// Three bytes make 24 bits, written as four digits of six bits: "Man" becomes "TWFu". The reserved
// length rounds up to whole groups, so 4 bytes reserve 8 characters.
std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes of 128 and above from becoming negative and spoiling the neighbouring
    // bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += ALPHABET[(v >> s) & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects six bits per digit and emits a byte whenever eight are ready. For "TQ==", 19 and 16
// make 1232 in 12 bits; shifting right by 4 gives 77, "M", and the last 4 bits are dropped.
// Whitespace is skipped, and empty text decodes to an empty string.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0, pad = 0, digits = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      ++digits;
      continue;
    }
    if (pad) return std::nullopt;  // data after padding
    auto at = ALPHABET.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(at);
    bits += 6;
    ++digits;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Padding counts as digits, so "TQ" is refused and "TQ==" accepted.
  if (digits % 4 != 0 || pad > 2) return std::nullopt;
  return out;
}

std::optional<Split> _split(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  if (s.rfind("data:image", 0) != 0) return std::nullopt;
  auto comma = s.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto bytes = base64_decode(std::string_view(s).substr(comma + 1));
  if (!bytes) return std::nullopt;
  // The header keeps all before the comma, such as "data:image/png;base64"; callers search it for
  // the format.
  return Split{s.substr(0, comma), std::move(*bytes)};
}

bool is_placeholder(const Json& value) {
  auto split = _split(value);
  return split && split->header.find("svg") != std::string::npos &&
         split->bytes.find(PLACEHOLDER_MARK) != std::string::npos;
}

// The format is taken from the header's words, the dimensions from the bytes. If the bytes cannot
// be read as a picture, the dimensions are left out.
std::string describe(const Json& value) {
  auto split = _split(value);
  if (!split) return "no picture";
  const std::string& h = split->header;
  if (h.find("svg") != std::string::npos && split->bytes.find(PLACEHOLDER_MARK) != std::string::npos)
    return "PLACEHOLDER — still needs a real picture";
  bool svg = h.find("svg") != std::string::npos;
  std::string kind = svg                                                                           ? "SVG"
                     : h.find("png") != std::string::npos                                          ? "PNG"
                     : h.find("jpeg") != std::string::npos || h.find("jpg") != std::string::npos ? "JPEG"
                                                                                                   : "image";
  std::string size;
  if (!svg)
    if (auto dims = header_size(split->bytes))
      size = ", " + std::to_string(dims->first) + "×" + std::to_string(dims->second);
  // Whole kilobytes, rounded down but at least 1: 2560 bytes show as 2 KB and 300 as 1 KB.
  std::size_t kb = std::max<std::size_t>(1, split->bytes.size() / 1024);
  return kind + size + ", " + std::to_string(kb) + " KB";
}

std::optional<std::string> thumbnail_png(const Json& value, int box_width, int box_height) {
  auto split = _split(value);
  if (!split || split->header.find("svg") != std::string::npos) return std::nullopt;
  auto dims = header_size(split->bytes);
  // The pixel limit is applied again because a stored value need not have come through
  // read_picture_file().
  if (!dims || static_cast<std::uint64_t>(dims->first) * static_cast<std::uint64_t>(dims->second) > MAX_PIXELS)
    return std::nullopt;
  try {
    VImage img = shrunk(split->bytes, box_width, box_height);
    // An opaque alpha band is added where there is none, so flatten() treats every picture alike:
    // it blends transparent parts onto BACKDROP and drops the band.
    if (!img.has_alpha()) img = img.bandjoin_const({255});
    img = img.flatten(VImage::option()->set("background", std::vector<double>{BACKDROP[0], BACKDROP[1], BACKDROP[2]}));
    return to_buffer(img, ".png", VImage::option()->set("compression", 1));
  } catch (const vips::VError&) {
    ClearVipsError clear;
    return std::nullopt;
  }
}

// `largest` bounds both sides. The result is PNG with an alpha band, so transparency survives, at
// the strongest compression because it is stored, unlike the quick setting for thumbnails.
std::string encode_logo(const fs::path& file, int largest) {
  std::string bytes = read_picture_file(file);
  try {
    VImage img = shrunk(bytes, largest, largest);
    if (!img.has_alpha()) img = img.bandjoin_const({255});
    return "data:image/png;base64," + base64_encode(to_buffer(img, ".png", VImage::option()->set("compression", 9)));
  } catch (const vips::VError& e) {
    ClearVipsError clear;
    throw ImageError(file.filename().string() + " couldn't be read as a picture.");
  }
}

std::string encode_reveal(const fs::path& file) {
  std::string bytes = read_picture_file(file);
  try {
    VImage img = shrunk(bytes, 1200, 1200);
    // JPEG cannot hold transparency, so a picture with an alpha band stays PNG, even if it is
    // fully opaque; others become the smaller, lossy JPEG.
    if (img.has_alpha())
      return "data:image/png;base64," +
             base64_encode(to_buffer(img, ".png", VImage::option()->set("compression", 9)));
    return "data:image/jpeg;base64," +
           base64_encode(to_buffer(img, ".jpg", VImage::option()->set("Q", 82)->set("optimize_coding", true)));
  } catch (const vips::VError& e) {
    ClearVipsError clear;
    throw ImageError(file.filename().string() + " couldn't be read as a picture.");
  }
}

}  // namespace ploverly::designer::imgpreview
