#include "server/net/qr.h"

#include <qrencode.h>

#include <memory>

#include <fmt/format.h>

namespace ploverly::net {

std::string qr_svg(std::string_view data) {
  if (data.empty()) return {};
  // The encoder wants a NUL-terminated string; data holding a NUL cannot be
  // encoded in 8-bit mode this way, so it gets no code rather than a wrong one.
  std::string text(data);
  if (text.find('\0') != std::string::npos) return {};
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code || code->width <= 0) return {};

  const int w = code->width;
  const int n = w + 2 * QR_BORDER;
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\" "
      "preserveAspectRatio=\"xMidYMid meet\"><rect width=\"{0}\" height=\"{0}\" fill=\"#ffffff\"/>"
      "<g fill=\"#000000\">",
      n);
  // Rows and columns are counted on the bordered matrix; the border is light.
  for (int y = 0; y < w; ++y) {
    const unsigned char* row = code->data + static_cast<std::size_t>(y) * w;
    int x = 0;
    while (x < w) {
      if (!(row[x] & 1)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < w && (row[x + run] & 1)) ++run;
      fmt::format_to(std::back_inserter(out), "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"1\"/>", x + QR_BORDER,
                     y + QR_BORDER, run);
      x += run;
    }
  }
  out += "</g></svg>";
  return out;
}

bool qr_available() { return !qr_svg("http://127.0.0.1:8000/play").empty(); }

}  // namespace ploverly::net
