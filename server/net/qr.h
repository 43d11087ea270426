#pragma once
// The QR code picture of the join address, as SVG.
#include <string>
#include <string_view>

namespace ploverly::net {

/// Quiet border around the code, in modules: the standard four, so cheap
/// phone cameras find the code against a busy TV frame.
inline constexpr int QR_BORDER = 4;

/// The SVG of a QR code for `data` (error correction M, smallest version, a
/// QR_BORDER-module border): a white square n×n, then one black rectangle
/// per horizontal run of dark modules. Empty text when no code can be made
/// (empty data, too long for a code, encoder failure).
std::string qr_svg(std::string_view data);

/// Whether the encoder works at all (checked once at start-up).
bool qr_available();

}  // namespace ploverly::net
