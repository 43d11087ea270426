#pragma once
// Shared set-up of the host and phone connection tests: simulated time, an
// empty registry, a captured game log, and helpers that open sockets the way
// the pages do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "content/contentdirs.h"
#include "server/core/game_hooks.h"
#include "server/core/host_conn.h"
#include "server/core/lan_ips.h"
#include "server/core/msg_fields.h"
#include "server/core/play_conn.h"
#include "server/core/rooms.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"
#include "server/runtime/sim.h"
#include "server/runtime/task.h"
#include "tests/support/fake_connection.h"

namespace ploverly::testkit {

using FakePtr = std::shared_ptr<FakeConnection>;

/// Where a host page is: another device unless told otherwise.
struct PageAt {
  bool this_machine = false;
  std::string peer = "fake";
};

class ConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("conn-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home_.c_str(), 1);
    content::reset_content_dir_for_tests();
    ROOMS().clear();
    runtime::seed_rng(7);
    game_hooks() = GameHooks{};
    // Fixed addresses: no test asks the machine's name server.
    fix_lan_ips({"192.168.1.20"});
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    game_log()->sinks().push_back(sink_);
  }
  void TearDown() override {
    for (auto& t : tasks_) t.cancel();
    sim.settle();
    auto& sinks = game_log()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    game_hooks() = GameHooks{};
    set_lan_ip_source(std::nullopt);
    ROOMS().clear();
    ::setenv("HOME", old_home_.c_str(), 1);
    content::reset_content_dir_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  /// Everything written to the game log so far.
  std::string log() {
    game_log()->flush();
    return log_.str();
  }

  /// The first event line of `kind` in the game log written after `from`
  /// characters (empty when there is none).
  std::string event_line(const std::string& kind, std::size_t from = 0) {
    const std::string text = log();
    for (std::size_t at = text.find(kind + " ", from); at != std::string::npos; at = text.find(kind + " ", at + 1)) {
      // The kind starts the event part of its line.
      if (at > 0 && text[at - 1] != ' ') continue;
      const auto end = text.find('\n', at);
      return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return {};
  }

  /// A host page that opens "/ws/host" and sends `first` (none: says nothing).
  FakePtr open_host(const std::optional<Json>& first = std::nullopt, const PageAt& at = PageAt()) {
    auto ws = std::make_shared<FakeConnection>();
    ws->on_this_machine = at.this_machine;
    ws->peer_name = at.peer;
    tasks_.push_back(runtime::spawn(host_endpoint(ws), "host"));
    if (first) ws->push(*first);
    sim.settle();
    if (!first) sim.advance(HOST_FIRST_MESSAGE_SECS + 0.1);
    return ws;
  }
  /// A fresh host page with a new room; returns the socket and the room.
  std::pair<FakePtr, RoomPtr> new_room() {
    auto ws = open_host(Json{{"type", "hello"}});
    return {ws, ROOMS().find(ws->last("welcome").value("code", ""))};
  }
  /// A phone that opens "/ws/play" (unbound).
  FakePtr open_phone() {
    auto ws = std::make_shared<FakeConnection>();
    tasks_.push_back(runtime::spawn(play_endpoint(ws), "phone"));
    sim.settle();
    return ws;
  }
  /// A phone that joins `room` as `name`.
  FakePtr join(const RoomPtr& room, const std::string& name, Json extra = Json::object()) {
    auto ws = open_phone();
    Json m = {{"type", "join"}, {"code", room->code}, {"name", name}, {"age", 30}};
    for (auto& [k, v] : extra.items()) m[k] = v;
    ws->push(m);
    sim.settle();
    return ws;
  }
  void say(const FakePtr& ws, const Json& m) {
    ws->push(m);
    sim.settle();
  }

  runtime::SimLoop sim;

 private:
  std::filesystem::path home_;
  std::string old_home_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::vector<runtime::Task> tasks_;
};

}  // namespace ploverly::testkit
