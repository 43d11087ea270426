/*
 * Builds a modal Tk dialog from labelled fields and carries their values between Tk and the
 * caller. The constructor makes the window and its scrolling body, the field methods add rows, and
 * buttons() comes last because it measures those rows, sizes the window, takes the grab and sets
 * the focus. Text boxes keep their value in the widget and pictures in the field record, while the
 * other kinds use a Tcl variable, so get() and set() branch on the kind. Callbacks given to Tcl
 * watch alive_ and do nothing once the dialog is destroyed.
 */
#include "designer/dialog.h"

#include <algorithm>

#include "designer/imgpreview.h"
#include "designer/packwright.h"
#include "designer/style.h"
#include "desktop/uikit.h"

namespace ploverly::designer {
using desktop::Args;
using desktop::Obj;
using namespace style;

namespace {
// Reads the number at the start of Tk's answer and ignores what follows it, so "12px" gives 12.
// Empty text, text with no leading number and a number too large for int all give 0.
int to_int(const std::string& s) {
  try {
    return std::stoi(s);
  } catch (...) {
    return 0;
  }
}
}  // namespace

// The parent is the last dialog the host lists as open, or the main window "." when there is none,
// which is what stacks one dialog over another.
Dialog::Dialog(PackwrightWindow& host, const std::string& title) : host_(host), tcl_(host.tcl()), title_(title) {
  auto& t = tcl_;
  std::string parent = ".";
  auto open = host_.dialogs();
  if (!open.empty()) parent = open.back()->path();
  top_ = host_.next_name(".dialog");
  t({"toplevel", top_, "-background", INK});
  t({"wm", "title", top_, title});
  t({"wm", "transient", top_, parent});
  // Before it is sized: 60 px right of the parent's left edge, 40 px from the top.
  int px = to_int(t({"winfo", "rootx", parent}));
  t({"wm", "geometry", top_, "+" + std::to_string(px + 60) + "+40"});
  // The command stays registered with Tcl and could run after this object is gone, so it tests
  // alive_ before touching `this`. The window's close box then acts as Cancel.
  t({"wm", "protocol", top_, "WM_DELETE_WINDOW", t.command([this, alive = std::weak_ptr<bool>(alive_)](const Args&) {
       if (alive.lock()) cancel();
     })});
  body_ = desktop::scrollable(t, top_, INK);
  t({body_, "configure", "-padx", 14, "-pady", 10});
}

// alive_ goes first so that any callback set off by the teardown finds the dialog gone. Without a
// main window there is no Tk left to clean up, and the rest is skipped.
Dialog::~Dialog() {
  alive_.reset();
  if (!tcl_.has_main_window()) return;
  // After close() the window is already gone, which Tk's destroy accepts quietly. The widgets must
  // go before their variables, because an entry still tied to a variable creates it again when it
  // is unset.
  tcl_.try_call({"destroy", top_});
  // Its values and thumbnails go with it.
  for (const auto& [label, f] : fields_) {
    tcl_.try_call({"unset", "-nocomplain", f.var});
    if (f.kind == "image") tcl_.try_call({"image", "delete", photo_name(f)});
  }
}

// Tk makes a command of each image's name, as it does of each widget's path, so the name gets its
// own prefix and no dots: a frame ".a.b.f3" gives "pw_a_b_f3". It depends on the frame alone, so
// redrawing reuses the same image.
std::string Dialog::photo_name(const Field& f) {
  std::string name = "pw" + f.frame;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// Creates the frame and record shared by every kind of field; the caller then makes the widget at
// f.widget. Labels are the keys, so they must be unique within a dialog: a repeated one replaces
// the earlier record.
Dialog::Field& Dialog::add(const std::string& label, const std::string& kind) {
  auto& t = tcl_;
  Field f;
  f.kind = kind;
  f.frame = body_ + ".f" + std::to_string(++next_);
  f.widget = f.frame + ".w";
  // Tcl globals are shared by all dialogs, so the object's address and the field number together
  // keep two living dialogs from using the same variable.
  f.var = "::pw_dialog_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" + std::to_string(next_);
  t({"frame", f.frame, "-background", INK});
  // A tick box carries its label in its own widget, so it gets no separate line above.
  if (kind != "check") {
    t({"label", f.frame + ".l", "-text", label, "-background", INK, "-foreground", TEXT, "-font", fonts(t).text,
       "-anchor", "w", "-justify", "left"});
    t({"pack", f.frame + ".l", "-anchor", "w"});
  }
  t({"pack", f.frame, "-anchor", "w", "-fill", "x", "-pady", Obj::list({0, 6})});
  // The reference stays good while later fields are added, since a std::map does not move its
  // elements.
  return fields_[label] = f;
}

const Dialog::Field& Dialog::field(const std::string& label) const {
  auto it = fields_.find(label);
  if (it == fields_.end()) throw std::runtime_error("the dialog has no field " + label);
  return it->second;
}

void Dialog::entry(const std::string& label, const std::string& value, int width) {
  auto& f = add(label, "entry");
  // The variable is filled before the widget is tied to it, so the entry opens showing the value.
  tcl_({"set", f.var, value});
  tcl_({"entry", f.widget, "-textvariable", f.var, "-width", width, "-background", INK2, "-foreground", TEXT,
        "-insertbackground", TEXT, "-relief", "flat", "-font", fonts(tcl_).text, "-highlightthickness", 1,
        "-highlightbackground", CARD, "-highlightcolor", PINK});
  tcl_({"pack", f.widget, "-anchor", "w", "-ipady", 4});
}

// Tk's text widget has no -textvariable option, so f.var goes unused here and the content is read
// and written through the widget itself.
void Dialog::text(const std::string& label, const std::string& value, int height, int width) {
  auto& f = add(label, "text");
  tcl_({"text", f.widget, "-height", height, "-width", width, "-wrap", "word", "-background", INK2, "-foreground",
        TEXT, "-insertbackground", TEXT, "-relief", "flat", "-font", fonts(tcl_).text, "-highlightthickness", 1,
        "-highlightbackground", CARD, "-highlightcolor", PINK});
  tcl_({f.widget, "insert", "1.0", value});
  tcl_({"pack", f.widget, "-anchor", "w", "-fill", "x"});
}

void Dialog::spin(const std::string& label, long long value) {
  auto& f = add(label, "spin");
  tcl_({"set", f.var, std::to_string(value)});
  // The range binds the arrows only. Typed text is not checked against it, so a caller that needs
  // 0 to 120 must test what get_int() returns.
  tcl_({"spinbox", f.widget, "-from", 0, "-to", 120, "-width", 6, "-textvariable", f.var, "-background", INK2,
        "-foreground", TEXT, "-buttonbackground", CARD, "-insertbackground", TEXT, "-font", fonts(tcl_).text});
  tcl_({"pack", f.widget, "-anchor", "w"});
}

void Dialog::combo(const std::string& label, const std::vector<std::string>& choices, const std::string& value) {
  auto& f = add(label, "combo");
  std::vector<Obj> values(choices.begin(), choices.end());
  tcl_({"set", f.var, value});
  // "readonly" stops typing but not set(), which writes the variable without checking that the
  // text is among the choices.
  tcl_({"ttk::combobox", f.widget, "-textvariable", f.var, "-values", Obj::list(values), "-state", "readonly",
        "-width", 30, "-font", fonts(tcl_).text});
  tcl_({"pack", f.widget, "-anchor", "w"});
}

void Dialog::check(const std::string& label, bool value) {
  auto& f = add(label, "check");
  // 1 and 0 are Tk's default on and off values for a checkbutton, and get_bool() relies on them.
  tcl_({"set", f.var, value ? 1 : 0});
  tcl_({"checkbutton", f.widget, "-text", label, "-variable", f.var, "-background", INK, "-foreground", TEXT,
        "-selectcolor", INK2, "-activebackground", INK, "-activeforeground", TEXT, "-highlightthickness", 0,
        "-font", fonts(tcl_).text, "-anchor", "w", "-justify", "left", "-wraplength", 520});
  tcl_({"pack", f.widget, "-anchor", "w"});
}

// The buttons share one variable and each stores its own index, so the order of `options` is the
// meaning of the value. A `value` outside the list leaves no button selected.
void Dialog::radio(const std::string& label, const std::vector<std::string>& options, int value) {
  auto& f = add(label, "radio");
  tcl_({"set", f.var, value});
  tcl_({"frame", f.widget, "-background", INK});
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string b = f.widget + ".b" + std::to_string(i);
    tcl_({"radiobutton", b, "-text", options[i], "-variable", f.var, "-value", static_cast<int>(i), "-background",
          INK, "-foreground", TEXT, "-selectcolor", INK2, "-activebackground", INK, "-activeforeground", TEXT,
          "-highlightthickness", 0, "-font", fonts(tcl_).text});
    // Up to four options sit side by side; five or more are stacked.
    tcl_({"pack", b, "-side", options.size() > 4 ? "top" : "left", "-anchor", "w", "-padx", Obj::list({0, 10})});
  }
  tcl_({"pack", f.widget, "-anchor", "w"});
}

void Dialog::image(const std::string& label, const std::optional<std::string>& value, Encode encode) {
  auto& f = add(label, "image");
  // The picture is held in the record, not in a Tcl variable, so no value is there means "no
  // picture" and can be told apart from text.
  f.image = value;
  f.encode = std::move(encode);
  auto& t = tcl_;
  t({"frame", f.widget, "-background", INK});
  t({"label", f.widget + ".pic", "-background", INK2, "-foreground", MUTED, "-font", fonts(t).note, "-width", 18,
     "-height", 5});
  t({"label", f.widget + ".note", "-background", INK, "-foreground", MUTED, "-font", fonts(t).note, "-anchor", "w",
     "-justify", "left", "-wraplength", 260});
  auto button = [&](const std::string& path, const std::string& text, std::function<void()> fn) {
    t({"button", path, "-text", text, "-background", CARD, "-foreground", TEXT, "-activebackground", PINK,
       "-activeforeground", TEXT, "-highlightthickness", 0, "-relief", "flat", "-font", fonts(t).button, "-padx", 7,
       "-pady", TARGET_PADY, "-command", t.command([fn, alive = std::weak_ptr<bool>(alive_)](const Args&) {
         if (alive.lock()) fn();
       })});
  };
  button(f.widget + ".set", "Set image…", [this, label] {
    // The field is looked up by label at each press, so the command holds no reference into the
    // map.
    const Field& fld = field(label);
    FileQuestion q{label, {{"Images", {"*.png", "*.gif", "*.jpg", "*.jpeg", "*.webp"}}, {"All", {"*.*"}}}, "", ""};
    auto chosen = host_.hooks().pick_open(q);
    // An empty answer means nothing was chosen, and the present picture stays.
    if (chosen.empty() || chosen[0].empty()) return;
    try {
      // Encoding finishes before anything is stored, so a file that fails leaves the old picture
      // in place and only shows the error.
      std::string value = fld.encode(chosen[0]);
      set_image(label, value);
    } catch (const std::exception& e) {
      host_.hooks().error("Couldn't load image", e.what());
    }
  });
  button(f.widget + ".clear", "Clear", [this, label] { set_image(label, std::nullopt); });
  t({"pack", f.widget + ".pic", "-side", "left"});
  t({"pack", f.widget + ".note", "-side", "top", "-anchor", "w", "-padx", 8});
  t({"pack", f.widget + ".set", "-side", "left", "-padx", Obj::list({8, 4}), "-pady", 4});
  t({"pack", f.widget + ".clear", "-side", "left", "-pady", 4});
  t({"pack", f.widget, "-anchor", "w"});
  // Drawing configures the .pic and .note labels, so both must exist by now.
  draw_image(label);
}

void Dialog::draw_image(const std::string& label) {
  const Field& f = field(label);
  auto& t = tcl_;
  std::string img;
  std::string pic = f.widget + ".pic";
  img = host_.photo(photo_name(f), f.image ? imgpreview::thumbnail_png(Json(*f.image), f.box_w, f.box_h)
                                            : std::nullopt);
  if (!img.empty()) {
    // Tk counts a label's width and height in pixels when it shows an image, and in characters and
    // lines when it shows text. Zero lets the label fit the thumbnail; the 18 by 5 below is the
    // text size.
    t({pic, "configure", "-image", img, "-text", "", "-width", 0, "-height", 0});
  } else {
    // "?" stands for a stored value that gives no thumbnail, such as an SVG; "none" for an empty
    // field.
    t({pic, "configure", "-image", "", "-text", f.image ? "?" : "none", "-width", 18, "-height", 5});
  }
  const Json v = f.image ? Json(*f.image) : Json();
  t({f.widget + ".note", "configure", "-text", imgpreview::describe(v), "-foreground",
     imgpreview::is_placeholder(v) ? CORAL : (f.image ? MINT : MUTED)});
}

void Dialog::note(const std::string& text, bool heading) {
  // Notes draw from the same counter as fields but have no record, so get() and set() cannot reach
  // them.
  std::string w = body_ + ".n" + std::to_string(++next_);
  tcl_({"label", w, "-text", text, "-background", INK, "-foreground", heading ? GOLD : MUTED, "-font",
        heading ? fonts(tcl_).section : fonts(tcl_).note, "-anchor", "w", "-justify", "left", "-wraplength", 520});
  tcl_({"pack", w, "-anchor", "w", "-fill", "x", "-pady", Obj::list({0, 6})});
}

void Dialog::buttons(std::function<bool()> on_ok, const std::string& ok_text, bool accent, bool with_cancel) {
  auto& t = tcl_;
  on_ok_ = std::move(on_ok);
  const std::string footer = top_ + ".footer";
  t({"frame", footer, "-background", INK, "-padx", 14, "-pady", 10});
  // Wraps an action so that it runs only while the dialog exists.
  auto guard = [alive = std::weak_ptr<bool>(alive_)](std::function<void()> fn) {
    return [alive, fn](const Args&) {
      if (alive.lock()) fn();
    };
  };
  ok_button_ = footer + ".ok";
  t({"button", ok_button_, "-text", ok_text, "-background", accent ? PINK : CARD, "-foreground", accent ? INK : TEXT,
     "-activebackground", accent ? PINK_ACTIVE : "#3a2570", "-activeforeground", accent ? INK : TEXT,
     "-highlightthickness", 0, "-relief", "flat", "-font", fonts(t).button, "-padx", 7, "-pady", TARGET_PADY, "-command",
     t.command(guard([this] { ok(); }))});
  if (with_cancel) {
    t({"button", footer + ".cancel", "-text", "Cancel", "-background", CARD, "-foreground", TEXT,
       "-activebackground", "#3a2570", "-activeforeground", TEXT, "-highlightthickness", 0, "-relief", "flat",
       "-font", fonts(t).button, "-padx", 7, "-pady", TARGET_PADY, "-command", t.command(guard([this] { cancel(); }))});
    t({"pack", footer + ".cancel", "-side", "right", "-padx", Obj::list({8, 0})});
  }
  t({"pack", ok_button_, "-side", "right"});
  // Tk's packer hands out space in packing order. Placing the footer before the canvas keeps the
  // buttons visible when the window is too short for the body.
  t({"pack", footer, "-side", "bottom", "-fill", "x", "-before", top_ + ".scroll_canvas"});
  t({"bind", top_, "<Escape>", t.command(guard([this] { cancel(); }))});

  // Requested sizes are worked out when Tk is idle; without this the measurements below would miss
  // the new rows.
  t({"update", "idletasks"});
  int sw = to_int(t({"winfo", "screenwidth", top_})), sh = to_int(t({"winfo", "screenheight", top_}));
  int bw = to_int(t({"winfo", "reqwidth", body_})), bh = to_int(t({"winfo", "reqheight", body_}));
  int fh = to_int(t({"winfo", "reqheight", footer}));
  // On a 1920×1080 screen, a body 300 wide gives 344, raised to 460, and a very wide one stops at
  // 1766. A body 400 high with a footer of 50 gives 484, against a ceiling of 918.
  int w = std::min(std::max(bw + 44, 460), sw * 92 / 100);
  int h = std::min(bh + fh + 34, sh * 85 / 100);
  // Centres the window across the screen, replacing the left edge the constructor chose.
  t({"wm", "geometry", top_,
     std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(std::max(0, (sw - w) / 2)) + "+40"});
  // The minimum never exceeds the opening size, which may be below 460 by 320 on a small screen.
  t({"wm", "minsize", top_, std::min(460, w), std::min(320, h)});
  // Modal: it takes all input until it closes. A window not yet on the screen
  // cannot take the grab, so it is tried again once it is.
  auto grab = std::make_shared<std::function<void(int)>>();
  *grab = [this, alive = std::weak_ptr<bool>(alive_), weak = std::weak_ptr<std::function<void(int)>>(grab)](int n) {
    if (!alive.lock()) return;
    // The grab is tried before the count is tested, so there are 21 retries 50 ms apart, about a
    // second, before it gives up.
    if (tcl_.try_call({"grab", "set", top_}) || n > 20) return;
    if (auto g = weak.lock()) tcl_.after(50, [g, n] { (*g)(n + 1); });
  };
  if (!tcl_.try_call({"grab", "set", top_})) tcl_.after(50, [grab] { (*grab)(1); });
  // The focus moves in: to the first field that takes typing, else to OK.
  std::string first = ok_button_;
  int order = 1 << 30;
  for (const auto& [label, f] : fields_) {
    if (f.kind != "entry" && f.kind != "text") continue;
    // The map is sorted by label, not by position, so the number after the last ".f" gives the
    // order of adding: a frame ending in ".f12" gives 12, and the lowest wins.
    int n = to_int(f.frame.substr(f.frame.rfind(".f") + 2));
    if (n < order) {
      order = n;
      first = f.widget;
    }
  }
  tcl_.try_call({"focus", first});
}

// An image field without a picture gives "" here; image_value() keeps that case apart. An unknown
// label throws.
std::string Dialog::get(const std::string& label) const {
  const Field& f = field(label);
  if (f.kind == "text") return tcl_({f.widget, "get", "1.0", "end-1c"});
  if (f.kind == "image") return f.image.value_or("");
  return tcl_({"set", f.var});
}

int Dialog::get_int(const std::string& label) const { return to_int(get(label)); }

std::optional<std::string> Dialog::image_value(const std::string& label) const { return field(label).image; }

// Writing the variable is enough for the kinds tied to one, as Tk updates the widget from it. For
// an image, empty text clears the picture.
void Dialog::set(const std::string& label, const std::string& value) {
  const Field& f = field(label);
  if (f.kind == "text") {
    tcl_({f.widget, "delete", "1.0", "end"});
    tcl_({f.widget, "insert", "1.0", value});
  } else if (f.kind == "image") {
    set_image(label, value.empty() ? std::nullopt : std::optional<std::string>(value));
  } else {
    tcl_({"set", f.var, value});
  }
}

// Store first, then redraw, because draw_image() reads the picture from the record.
void Dialog::set_image(const std::string& label, const std::optional<std::string>& value) {
  auto it = fields_.find(label);
  if (it == fields_.end()) throw std::runtime_error("the dialog has no field " + label);
  it->second.image = value;
  draw_image(label);
}

void Dialog::disable(const std::string& label) { tcl_({field(label).widget, "configure", "-state", "disabled"}); }

std::string Dialog::widget(const std::string& label) const { return field(label).widget; }
std::string Dialog::image_button(const std::string& label) const { return field(label).widget + ".set"; }

// A callback that returns false keeps the dialog open, for instance after refusing a value; with
// no callback OK simply closes. Once closed, further presses do nothing.
void Dialog::ok() {
  if (!open_) return;
  if (on_ok_ && !on_ok_()) return;
  close();
}

void Dialog::cancel() {
  if (open_) close();
}

// open_ turns false first so that a repeated OK or Cancel does nothing. The host is told before it
// is asked for the window underneath. This object must outlive dialog_closed(), since host_ and
// tcl_ are used after it.
void Dialog::close() {
  open_ = false;
  tcl_.try_call({"grab", "release", top_});
  tcl_.try_call({"destroy", top_});
  host_.dialog_closed(this);
  // The focus goes back to the window underneath.
  auto open = host_.dialogs();
  tcl_.try_call({"focus", open.empty() ? std::string(".") : open.back()->path()});
}

}  // namespace ploverly::designer
