/*
 * Finds a picture for the program icon and hands it to Tk as PNG bytes. set_app_icon() gets them
 * from icon_png(), which takes the first icon.png found or has libvips draw the SVG, and puts them
 * in one named Tk photo. Empty bytes or an exception leave the window without a new icon.
 */
#include "desktop/appicon.h"

#include <filesystem>
#include <fstream>
#include <vips/vips8>

#include "content/appdirs.h"

namespace ploverly::desktop {
namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The icon as PNG bytes: a shipped icon.png, or the pages' SVG icon drawn at 64 px.
std::string icon_png() {
  for (const auto& dir : {content::APPDIR(), content::BUNDLE()}) {
    std::error_code ec;
    if (fs::is_regular_file(dir / "icon.png", ec)) return read_bytes(dir / "icon.png");
  }
  fs::path svg = content::WEB() / "static" / "icon.svg";
  if (!fs::is_regular_file(svg)) return {};
  if (VIPS_INIT("ploverly")) return {};
  try {
    auto image = vips::VImage::thumbnail(svg.c_str(), 64);
    void* buf = nullptr;
    size_t len = 0;
    image.write_to_buffer(".png", &buf, &len);
    std::string out(static_cast<const char*>(buf), len);
    // libvips allocated the buffer with GLib, so it is copied out first and then released with
    // g_free().
    g_free(buf);
    return out;
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

}  // namespace

void set_app_icon(Tcl& tcl, const std::string& window) {
  try {
    // An empty result is kept too, so a missing icon is not looked for again; an exception leaves
    // this unset and the next call retries.
    static const std::string png = icon_png();
    if (png.empty()) return;
    // One photo per interpreter, reused by every window.
    if (tcl({"image", "names"}).find("ploverly_icon") == std::string::npos)
      tcl({"image", "create", "photo", "ploverly_icon", "-format", "png", "-data", Obj::bytes(png)});
    tcl({"wm", "iconphoto", tcl({"winfo", "toplevel", window}), "-default", "ploverly_icon"});
  } catch (...) {
  }
}

}  // namespace ploverly::desktop
