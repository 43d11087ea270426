#pragma once
// The stacked modal dialog every editor is built from: fields under their
// labels in a scrolling body, the buttons in a fixed footer. Values go to Tk
// as values and come back as text; nothing typed is ever run as script.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/tcl.h"

namespace ploverly::designer {

class PackwrightWindow;

class Dialog {
 public:
  /// Turns a chosen picture file into the value stored (throws on failure).
  using Encode = std::function<std::string(const std::filesystem::path&)>;

  Dialog(PackwrightWindow& host, const std::string& title);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const std::string& path() const { return top_; }
  const std::string& title() const { return title_; }
  /// The frame fields go into (for a caller's own widgets).
  const std::string& body() const { return body_; }

  void entry(const std::string& label, const std::string& value, int width = 24);
  void text(const std::string& label, const std::string& value, int height = 6, int width = 52);
  void spin(const std::string& label, long long value);
  void combo(const std::string& label, const std::vector<std::string>& choices, const std::string& value);
  void check(const std::string& label, bool value);
  void radio(const std::string& label, const std::vector<std::string>& options, int value);
  void image(const std::string& label, const std::optional<std::string>& value, Encode encode);
  /// A line of explanation (or a heading) between the fields.
  void note(const std::string& text, bool heading = false);
  /// The footer's buttons, then the window's size. `on_ok` returns true to
  /// close the dialog. Every dialog calls it last.
  void buttons(std::function<bool()> on_ok, const std::string& ok_text = "OK", bool accent = false,
               bool with_cancel = true);

  /// A field's value as text: an entry's, a text box's (without the final
  /// line break), a spin box's, a choice's; "1"/"0" for a tick box; the
  /// chosen index for a row of buttons.
  std::string get(const std::string& label) const;
  int get_int(const std::string& label) const;
  bool get_bool(const std::string& label) const { return get_int(label) != 0; }
  std::optional<std::string> image_value(const std::string& label) const;

  /// Sets a field as a person would (tests drive dialogs with these).
  void set(const std::string& label, const std::string& value);
  void set_image(const std::string& label, const std::optional<std::string>& value);
  void disable(const std::string& label);
  /// The widget of a field (its entry, box, tick box or button row).
  std::string widget(const std::string& label) const;
  /// The image field's "Set image…" button.
  std::string image_button(const std::string& label) const;
  /// Presses OK (or the named accent button) and Cancel.
  void ok();
  void cancel();
  bool open() const { return open_; }

 private:
  struct Field {
    std::string kind, frame, widget, var;
    std::optional<std::string> image;
    Encode encode;
    int box_w = 132, box_h = 88;
  };
  Field& add(const std::string& label, const std::string& kind);
  const Field& field(const std::string& label) const;
  void draw_image(const std::string& label);
  static std::string photo_name(const Field& f);
  void close();

  PackwrightWindow& host_;
  desktop::Tcl& tcl_;
  std::string top_, body_, title_, ok_button_;
  std::map<std::string, Field> fields_;
  int next_ = 0;
  bool open_ = true;
  std::function<bool()> on_ok_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ploverly::designer
