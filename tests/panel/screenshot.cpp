/*
 * Asks Tk where the window sits on the root window and how big it is, grabs that rectangle from
 * the X server, repacks it as tight RGB bytes and has libvips write them out as a PNG.
 */
#include "tests/panel/screenshot.h"

#include <tk.h>
#include <vips/vips8>

#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ploverly::testkit {

std::string save_screenshot(desktop::Tcl& tcl, const std::string& window, const std::filesystem::path& png) {
  Display* d = Tk_Display(Tk_MainWindow(tcl.interp()));
  int x = std::stoi(tcl({"winfo", "rootx", window})), y = std::stoi(tcl({"winfo", "rooty", window}));
  int width = std::stoi(tcl({"winfo", "width", window})), height = std::stoi(tcl({"winfo", "height", window}));
  // Straight from the screen (there is no compositor under Xvfb), so pop-ups
  // over the window are in the picture as a person would see them.
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
  if (!img) return "could not read the screen";
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // XGetPixel hides the image's byte order and row padding. The shifts count on red in the top
      // byte of a 24-bit value: 0x336699 gives 0x33, 0x66, 0x99.
      unsigned long p = XGetPixel(img, i, j);
      unsigned char* out = &rgb[(static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + i) * 3];
      out[0] = (p >> 16) & 0xff;
      out[1] = (p >> 8) & 0xff;
      out[2] = p & 0xff;
    }
  XDestroyImage(img);
  if (VIPS_INIT("panel-test")) return "libvips did not start";
  try {
    // libvips reads these pixels in place without copying them, so rgb must outlive the pngsave
    // call.
    vips::VImage::new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR).pngsave(png.c_str());
  } catch (const vips::VError& e) {
    vips_error_clear();
    return e.what();
  }
  return {};
}

}  // namespace ploverly::testkit
