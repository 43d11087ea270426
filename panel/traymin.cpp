#include "panel/traymin.h"

#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ploverly::panel {

using desktop::Args;
using desktop::Obj;

namespace {

constexpr const char* DEFAULT_IMAGE = "ploverly_tray_image";

// Inside the rounded rectangle [lo, hi]² with corner radius r (pixel centres).
bool inside_rounded(double x, double y, double lo, double hi, double r) {
  if (x < lo || x > hi || y < lo || y > hi) return false;
  double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

std::string default_tray_png(int size) {
  if (size <= 0 || VIPS_INIT("ploverly")) return {};
  const unsigned char bg[] = {27, 16, 53}, amber[] = {255, 201, 77};
  const int inset = size / 6, radius = size / 8, width = std::max(2, size / 16);
  std::vector<unsigned char> px(static_cast<std::size_t>(size) * size * 4);
  auto paint = [&](int x, int y, const unsigned char* c, double alpha) {
    unsigned char* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
    for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>(std::lround(p[i] * (1 - alpha) + c[i] * alpha));
    p[3] = 255;
  };
  const double lo = inset, hi = size - 1 - inset;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      paint(x, y, bg, 1.0);
      if (inside_rounded(x, y, lo, hi, radius) &&
          !inside_rounded(x, y, lo + width, hi - width, std::max(0, radius - width)))
        paint(x, y, amber, 1.0);
    }
  try {
    // The letter, as a coverage mask, with its top left at the given origin.
    auto mask = vips::VImage::text("Q", vips::VImage::option()
                                            ->set("font", "DejaVu Sans Bold")
                                            ->set("height", size / 3)
                                            ->set("dpi", 72));
    const int ox = size / 2 - size / 8, oy = size / 2 - size / 4;
    std::size_t len = 0;
    void* data = mask.write_to_memory(&len);
    const auto* m = static_cast<const unsigned char*>(data);
    for (int y = 0; y < mask.height() && oy + y < size; ++y)
      for (int x = 0; x < mask.width() && ox + x < size; ++x)
        if (unsigned char a = m[static_cast<std::size_t>(y) * mask.width() + x]) paint(ox + x, oy + y, amber, a / 255.0);
    g_free(data);
  } catch (const vips::VError&) {
    vips_error_clear();  // the frame alone still makes an icon
  }
  try {
    auto image = vips::VImage::new_from_memory(px.data(), px.size(), size, size, 4, VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    std::size_t len = 0;
    image.write_to_buffer(".png", &buf, &len);
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    return out;
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

Tray::Tray(desktop::Tcl& tcl, std::string root, std::string title, std::string image, std::function<bool()> on_quit,
           std::function<void()> on_show)
    : tcl_(tcl),
      root_(std::move(root)),
      title_(std::move(title)),
      image_(std::move(image)),
      on_quit_(std::move(on_quit)),
      on_show_(std::move(on_show)) {
  auto guard = [alive = std::weak_ptr<bool>(alive_)](std::function<void()> fn) {
    return [alive, fn = std::move(fn)](const Args&) {
      if (alive.lock()) fn();
    };
  };
  hide_command_ = tcl_.command(guard([this] { hide(); }));
  quit_command_ = tcl_.command(guard([this] {
    if (on_quit_)
      on_quit_();
    else
      tcl_.try_call({"destroy", root_});
  }));
  open_command_ = tcl_.command(guard([this] { show(); }));
  resize_command_ = tcl_.command(guard([this] { fit_default_image(); }));
  exit_command_ = tcl_.command(guard([this] { exit(); }));
  unmap_command_ = tcl_.command([this, alive = std::weak_ptr<bool>(alive_)](const Args& args) {
    if (alive.lock() && !args.empty()) on_unmap(args[0]);
  });
}

Tray::~Tray() {
  alive_.reset();
  stop();
  if (enabled_ && tcl_.has_main_window()) {
    tcl_.try_call({"bind", root_, "<Unmap>", ""});
    tcl_.try_call({"wm", "protocol", root_, "WM_DELETE_WINDOW", ""});
  }
}

namespace {

int ignore_x_error(ClientData, XErrorEvent*) { return 0; }

// The docked icon's window belongs to the tray manager as much as to us: when
// the tray goes away (a panel restarted, a crash) it can vanish under an
// unmap or a draw. By default such an X error ends the whole program, so
// errors about windows that are already gone are let pass for this display.
void survive_a_vanishing_tray(Tcl_Interp* interp, Display* display) {
  static const char* MARK = "ploverly-tray-x-errors";
  if (Tcl_GetAssocData(interp, MARK, nullptr)) return;  // once for each window's interpreter
  Tk_CreateErrorHandler(display, BadWindow, -1, -1, ignore_x_error, nullptr);
  Tk_CreateErrorHandler(display, BadDrawable, -1, -1, ignore_x_error, nullptr);
  Tcl_SetAssocData(interp, MARK, nullptr, reinterpret_cast<ClientData>(1));
}

}  // namespace

bool Tray::available(desktop::Tcl& tcl) {
  try {
    if (!tcl.has_main_window() || tcl({"tk", "windowingsystem"}) != "x11") return false;
    if (!tcl.try_call({"package", "require", "tktray"})) return false;
    // A tray manager owns the selection "_NET_SYSTEM_TRAY_S<screen>" while it runs.
    Tk_Window main = Tk_MainWindow(tcl.interp());
    if (!main) return false;
    Display* display = Tk_Display(main);
    survive_a_vanishing_tray(tcl.interp(), display);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(Tk_ScreenNumber(main));
    Atom selection = XInternAtom(display, name.c_str(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
  } catch (...) {
    return false;
  }
}

bool Tray::enable(bool on) {
  enabled_ = on && available(tcl_);
  if (enabled_) {
    tcl_({"wm", "protocol", root_, "WM_DELETE_WINDOW", hide_command_});
    tcl_({"bind", root_, "<Unmap>", Obj::list({unmap_command_, "%W"})});
  } else {
    tcl_.try_call({"wm", "protocol", root_, "WM_DELETE_WINDOW", quit_command_});
    tcl_.try_call({"bind", root_, "<Unmap>", ""});
    stop();
  }
  return enabled_;
}

bool Tray::running() const {
  try {
    return tcl_.has_main_window() && tcl_({"winfo", "exists", ICON}) == "1";
  } catch (...) {
    return false;
  }
}

void Tray::on_unmap(const std::string& widget) {
  // Every child's unmapping reaches the top level's binding too; only the
  // window itself becoming an icon is a minimise.
  if (widget != root_ || !enabled_) return;
  tcl_.after(0, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock() || !tcl_.has_main_window()) return;
    if (tcl_.try_call({"wm", "state", root_}) && tcl_({"wm", "state", root_}) == "iconic") hide();
  });
}

void Tray::hide() {
  if (!enabled_ || !available(tcl_)) {
    tcl_.try_call({"wm", "iconify", root_});
    return;
  }
  hidden_ = true;
  tcl_({"wm", "withdraw", root_});
  start();
}

void Tray::restore() {
  hidden_ = false;
  tcl_.try_call({"wm", "deiconify", root_});
  tcl_.try_call({"raise", root_});
  tcl_.try_call({"focus", "-force", root_});
}

void Tray::show() {
  tcl_.after(0, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock() || !tcl_.has_main_window()) return;
    restore();
    if (on_show_) {
      try {
        on_show_();
      } catch (...) {
      }
    }
  });
}

void Tray::start() {
  if (running()) return;
  if (!available(tcl_)) {
    restore();  // a tray that went away must not leave the window unreachable
    return;
  }
  try {
    std::string image = image_;
    if (image.empty()) {
      static const std::string png = default_tray_png();
      if (tcl_({"info", "commands", DEFAULT_IMAGE}).empty() && !png.empty())
        tcl_({"image", "create", "photo", DEFAULT_IMAGE, "-format", "png", "-data", Obj::bytes(png)});
      if (!tcl_({"info", "commands", DEFAULT_IMAGE}).empty()) image = DEFAULT_IMAGE;
      drawn_side_ = 64;
    }
    // The icon's pointer events arrive on the icon widget: a click is the
    // default action ("Open"), the right button opens the menu.
    std::vector<Obj> words{"tktray::icon", ICON, "-class", "ploverly"};
    if (!image.empty()) {
      words.push_back("-image");
      words.push_back(image);
    }
    tcl_.call(words);
    const std::string& open = open_command_;
    const std::string& quit = exit_command_;
    tcl_.try_call({"destroy", MENU});
    tcl_({"menu", MENU, "-tearoff", 0});
    tcl_({MENU, "add", "command", "-label", "Open", "-command", open});
    tcl_({MENU, "add", "separator"});
    tcl_({MENU, "add", "command", "-label", "Exit", "-command", quit});
    tcl_({MENU, "entryconfigure", 0, "-font", Obj::list({"DejaVu Sans", 10, "bold"})});
    tcl_({"bind", ICON, "<ButtonRelease-1>", open});
    tcl_({"bind", ICON, "<ButtonRelease-3>", Obj::list({"tk_popup", MENU, "%X", "%Y"})});
    // Trays give their icons a size of their own (often 22 or 24 pixels): the
    // default picture is drawn again to fit.
    // Not every tray reports the size it gave (as an <<IconConfigure>>), so
    // the size is also looked at once the icon has had time to dock.
    if (image == DEFAULT_IMAGE) {
      tcl_({"bind", ICON, "<<IconConfigure>>", resize_command_});
      for (int ms : {250, 1000, 3000}) tcl_({"after", ms, resize_command_});
    }
    // The title as a tooltip, on trays that show balloon messages.
    tcl_({"bind", ICON, "<Enter>", Obj::list({ICON, "balloon", title_, 2000})});
  } catch (const std::exception&) {
    stop();
    restore();
  }
}

void Tray::fit_default_image() {
  int side = 0;
  try {
    // "left top right bottom" of the icon on the screen.
    std::vector<int> box;
    for (const auto& v : {0, 1, 2, 3}) box.push_back(std::stoi(tcl_({"lindex", tcl_({ICON, "bbox"}), v})));
    side = std::min(box[2] - box[0], box[3] - box[1]) + 1;
  } catch (...) {
    return;
  }
  if (side < 8 || side == drawn_side_) return;
  const std::string png = default_tray_png(side);
  if (png.empty()) return;
  drawn_side_ = side;
  const std::string name = std::string(DEFAULT_IMAGE) + "_" + std::to_string(side);
  if (tcl_.try_call({"image", "create", "photo", name, "-format", "png", "-data", Obj::bytes(png)}))
    tcl_.try_call({ICON, "configure", "-image", name});
}

void Tray::stop() {
  if (!tcl_.has_main_window()) return;
  tcl_.try_call({"destroy", ICON});
  tcl_.try_call({"destroy", MENU});
}

void Tray::exit() {
  tcl_.after(0, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock() || !tcl_.has_main_window()) return;
    bool quitting = true;
    if (on_quit_) {
      try {
        quitting = on_quit_();
      } catch (...) {
        tcl_.try_call({"destroy", root_});
      }
    } else {
      tcl_.try_call({"destroy", root_});
    }
    if (quitting) stop();
  });
}

}  // namespace ploverly::panel
