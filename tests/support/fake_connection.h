#pragma once
// A recording stand-in for a screen's socket: everything sent is kept (as
// parsed JSON), the test pushes what the "page" says, and can make sends fail.
#include <string>
#include <vector>

#include "server/core/connection.h"

namespace ploverly::testkit {

class FakeConnection : public Connection {
 public:
  bool send(std::shared_ptr<const std::string> text) override {
    if (!open_ || fail_sends) return false;
    sent_text.push_back(*text);
    sent.push_back(Json::parse(*text));
    return true;
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    ++close_calls;
    mark_closed();
  }
  bool is_open() const override { return open_; }
  std::string peer() const override { return peer_name; }
  bool from_this_machine() const override { return on_this_machine; }
  std::size_t backlog() const override { return fake_backlog; }

  /// The page sends a message.
  void push(const Json& msg) { deliver(msg.dump()); }
  void push_text(std::string text) { deliver(std::move(text)); }
  /// The page goes away (its socket closes from the far side).
  void drop() {
    open_ = false;
    mark_closed();
  }

  /// Messages of one type, in order.
  std::vector<Json> of_type(const std::string& type) const {
    std::vector<Json> out;
    for (auto& m : sent)
      if (m.is_object() && m.value("type", "") == type) out.push_back(m);
    return out;
  }
  std::size_t count(const std::string& type) const { return of_type(type).size(); }
  /// The last message of a type (null when none).
  Json last(const std::string& type) const {
    auto v = of_type(type);
    return v.empty() ? Json() : v.back();
  }
  void forget() {
    sent.clear();
    sent_text.clear();
  }

  std::vector<Json> sent;
  std::vector<std::string> sent_text;
  bool fail_sends = false;
  /// A page on the server's own machine (the big screen usually is).
  bool on_this_machine = false;
  /// "address:port" as the server sees it; "fake" has no address at all.
  std::string peer_name = "fake";
  int close_calls = 0;
  /// Bytes the "page" has not read yet, as the server would see them.
  std::size_t fake_backlog = 0;

 private:
  bool open_ = true;
};

}  // namespace ploverly::testkit
