#pragma once
// Tcl/Tk from C++: one interpreter per program, used only on its own thread.
// Every call is an argument vector of Tcl_Obj values, never script text made
// from data, so a pack called "[exec rm -rf ~]" is only ever a name.
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Obj;
struct Tcl_Interp;

namespace ploverly::desktop {

/// A failed Tcl call; what() holds the interpreter's message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One counted reference to a Tcl value.
class Obj {
 public:
  Obj(std::string_view text);  // NOLINT: words are written as plain strings
  Obj(const char* text) : Obj(std::string_view(text)) {}
  Obj(const std::string& text) : Obj(std::string_view(text)) {}
  Obj(int value);
  Obj(double value);
  /// A Tcl list of the given values.
  static Obj list(const std::vector<Obj>& items);
  /// A byte array (a picture's file bytes for "image create photo -data").
  static Obj bytes(std::string_view data);
  /// Takes a reference to an existing value.
  static Obj from(Tcl_Obj* obj);
  Obj(const Obj& other);
  Obj& operator=(const Obj& other);
  ~Obj();
  Tcl_Obj* get() const { return obj_; }
  std::string str() const;

 private:
  explicit Obj(Tcl_Obj* obj, bool);
  Tcl_Obj* obj_;
};

/// What a registered command receives: its arguments after the name.
using Args = std::vector<std::string>;

class Tcl {
 public:
  /// Creates the interpreter and loads Tk; throws TclError when there is no
  /// display (Tk_Init fails cleanly then).
  Tcl();
  ~Tcl();
  Tcl(const Tcl&) = delete;
  Tcl& operator=(const Tcl&) = delete;

  Tcl_Interp* interp() const { return interp_; }

  /// Runs one command given word by word; its result as text. Throws TclError.
  std::string call(const std::vector<Obj>& words);
  std::string operator()(std::initializer_list<Obj> words) { return call(std::vector<Obj>(words)); }
  /// The same, but a failure is only returned as false (cleanup paths).
  bool try_call(const std::vector<Obj>& words);

  /// Registers `fn` as a new command and returns its name. The callback never
  /// lets an exception into Tcl: it goes to the error handler instead.
  std::string command(std::function<void(const Args&)> fn);
  /// Runs `fn` once after `ms` milliseconds on this interpreter's event loop.
  void after(int ms, std::function<void()> fn);
  /// What a failing callback reports to (default: standard error).
  void set_error_handler(std::function<void(const std::string&)> handler);
  /// Processes pending events without waiting (tests, progress windows).
  void update();
  /// Runs the event loop until `done()` is true (a test's deadline inside).
  void run_until(const std::function<bool()>& done);
  /// Whether the main window still exists (false once "." is destroyed).
  bool has_main_window() const;
  /// Runs the event loop until no top-level window is left.
  void main_loop();

  /// Reports an error the way a failing callback does.
  void report(const std::string& what);

 private:
  Tcl_Interp* interp_ = nullptr;
  int next_command_ = 0;
  std::string after_command_;
  long long next_after_ = 0;
  std::map<long long, std::function<void()>> pending_;
  std::function<void(const std::string&)> on_error_;
};

}  // namespace ploverly::desktop
