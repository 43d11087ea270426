/*
 * Carries calls and callbacks between C++ and a Tcl interpreter. Outward, call() hands the words
 * to Tcl as separate values and turns a failure into TclError. Inward, command() ties a C++
 * function to a Tcl command; when Tcl invokes it, run_callback() converts the arguments to text,
 * runs the function and sends exceptions to report(). Timers set with after() take the same inward
 * path, so they fire only while events are being processed.
 */
#include "desktop/tcl.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <memory>

namespace ploverly::desktop {

// New Tcl values start with a count of zero, so this increment makes the object an owner, matched
// by the decrement in the destructor. The bool is unused and only sets this overload apart.
Obj::Obj(Tcl_Obj* obj, bool) : obj_(obj) { Tcl_IncrRefCount(obj_); }
Obj::Obj(std::string_view text) : Obj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())), true) {}
Obj::Obj(int value) : Obj(Tcl_NewIntObj(value), true) {}
Obj::Obj(double value) : Obj(Tcl_NewDoubleObj(value), true) {}
Obj::Obj(const Obj& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }
Obj& Obj::operator=(const Obj& other) {
  if (this != &other) {
    Tcl_IncrRefCount(other.obj_);
    Tcl_DecrRefCount(obj_);
    obj_ = other.obj_;
  }
  return *this;
}
Obj::~Obj() { Tcl_DecrRefCount(obj_); }

Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(items.size());
  for (const auto& i : items) raw.push_back(i.get());
  return Obj(Tcl_NewListObj(static_cast<int>(raw.size()), raw.data()), true);
}

Obj Obj::bytes(std::string_view data) {
  return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
             true);
}

Obj Obj::from(Tcl_Obj* obj) { return Obj(obj, true); }

std::string Obj::str() const {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(obj_, &len);
  return std::string(s, static_cast<std::size_t>(len));
}

namespace {

using Callback = std::function<void(const Args&)>;

struct CommandData {
  Tcl* tcl;
  Callback fn;
};

int run_callback(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  auto* d = static_cast<CommandData*>(data);
  try {
    Args args;
    for (int i = 1; i < objc; ++i) args.push_back(Obj::from(objv[i]).str());
    d->fn(args);
  } catch (const std::exception& e) {
    d->tcl->report(e.what());
  } catch (...) {
    d->tcl->report("unknown error");
  }
  // Tcl sees success even after an exception, as report() has already dealt with it.
  return TCL_OK;
}

void delete_callback(ClientData data) { delete static_cast<CommandData*>(data); }

}  // namespace

Tcl::Tcl() {
  interp_ = Tcl_CreateInterp();
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    // Copied now because the text belongs to the interpreter, which is deleted next. That deletion
    // is needed here since the destructor does not run when the constructor throws.
    std::string why = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TclError("the window system is not available (" + why + ")");
  }
}

Tcl::~Tcl() {
  if (!interp_) return;
  if (has_main_window()) try_call({"destroy", "."});
  // Deleting the interpreter deletes its commands, and delete_callback() then frees each stored
  // function.
  Tcl_DeleteInterp(interp_);
}

std::string Tcl::call(const std::vector<Obj>& words) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(words.size());
  for (const auto& w : words) raw.push_back(w.get());
  int rc = Tcl_EvalObjv(interp_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
  std::string result = Tcl_GetStringResult(interp_);
  if (rc != TCL_OK) throw TclError(result);
  return result;
}

bool Tcl::try_call(const std::vector<Obj>& words) {
  try {
    call(words);
    return true;
  } catch (const TclError&) {
    return false;
  }
}

std::string Tcl::command(Callback fn) {
  std::string name = "::ploverly::cb" + std::to_string(++next_command_);
  if (next_command_ == 1) call({"namespace", "eval", "::ploverly", ""});
  Tcl_CreateObjCommand(interp_, name.c_str(), run_callback, new CommandData{this, std::move(fn)}, delete_callback);
  return name;
}

void Tcl::after(int ms, std::function<void()> fn) {
  // One dispatcher command for every timer; each pending call waits in a
  // table under its own number until it fires.
  if (after_command_.empty())
    after_command_ = command([this](const Args& args) {
      if (args.empty()) return;
      auto it = pending_.find(std::stoll(args[0]));
      if (it == pending_.end()) return;
      // Moved out and erased before it runs, so the function may call after() itself and an
      // exception leaves no entry behind.
      auto run = std::move(it->second);
      pending_.erase(it);
      run();
    });
  long long id = ++next_after_;
  pending_.emplace(id, std::move(fn));
  // With id 7 the script is the dispatcher's name followed by 7, built as a list so that Tcl takes
  // it as one command.
  call({"after", ms, Obj::list({after_command_, std::to_string(id)})});
}

void Tcl::set_error_handler(std::function<void(const std::string&)> handler) { on_error_ = std::move(handler); }

void Tcl::report(const std::string& what) {
  if (on_error_) {
    try {
      on_error_(what);
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "ERROR: %s\n", what.c_str());
}

void Tcl::update() {
  while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) {
  }
}

void Tcl::run_until(const std::function<bool()>& done) {
  while (!done()) {
    // Sleeps only when no event was ready, so done() is asked again about every 5 ms while idle.
    if (!Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) Tcl_Sleep(5);
  }
}

bool Tcl::has_main_window() const { return Tk_MainWindow(interp_) != nullptr; }

void Tcl::main_loop() { Tk_MainLoop(); }

}  // namespace ploverly::desktop
