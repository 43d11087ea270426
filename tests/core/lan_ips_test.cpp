// The join addresses the big screen shows: looked up off the loop, kept,
// looked up again when old or on "rescan", and sent to lobby hosts when they
// change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/core/conn_fixture.h"

namespace ploverly::testkit {
namespace {

class LanIps : public ConnTest {
 protected:
  // A source whose name lookup answers `names` (and, while `gate` is set,
  // first waits for it), counting the lookups.
  void use_source(std::vector<std::string> names) {
    *names_ = std::move(names);
    auto names_box = names_;
    auto calls = calls_;
    auto gate = gate_;
    set_lan_ip_source(AddressSource{[] { return std::optional<std::string>("192.168.1.20"); },
                                    [names_box, calls, gate] {
                                      ++*calls;
                                      if (gate->valid()) gate->wait_for(std::chrono::seconds(10));
                                      return *names_box;
                                    }});
  }
  // Turns the loop until `done` holds: the lookup runs on a thread of its own.
  template <class F>
  bool turn_until(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      sim.settle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::shared_ptr<std::vector<std::string>> names_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::shared_future<void>> gate_ = std::make_shared<std::shared_future<void>>();
};

const std::vector<std::string> PRIMARY_ONLY{"192.168.1.20"};
const std::vector<std::string> BOTH{"192.168.1.20", "10.0.0.7"};

TEST_F(LanIps, AStalledNameLookupNeverHoldsUpTheLoop) {
  std::promise<void> open_gate;
  *gate_ = open_gate.get_future().share();
  use_source({"10.0.0.7"});
  // The name server does not answer: welcome and lobby go out at once, with
  // the default route's address.
  auto [host, room] = new_room();
  EXPECT_EQ(host->last("welcome")["lan_ips"], Json(PRIMARY_ONLY));
  ASSERT_TRUE(turn_until([&] { return *calls_ == 1; }));
  auto phone = join(room, "Ann");
  EXPECT_EQ(*calls_, 1) << "one lookup at a time";
  host->forget();
  // It answers: the host in the lobby is shown the fuller list.
  open_gate.set_value();
  ASSERT_TRUE(turn_until([&] { return lan_ips() == BOTH; }));
  sim.advance(1);
  EXPECT_EQ(host->last("lobby")["lan_ips"], Json(BOTH));
}

TEST_F(LanIps, KeptUntilOldOrARescanAsksAgain) {
  use_source({"10.0.0.7"});
  lan_ips();
  ASSERT_TRUE(turn_until([&] { return lan_ips() == BOTH; }));
  EXPECT_EQ(*calls_, 1);
  sim.advance(LAN_IPS_REFRESH_SECS / 2);
  lan_ips();
  sim.settle();
  EXPECT_EQ(*calls_, 1) << "a young list is not looked up again";

  // The laptop moved to another network; a rescan in the lobby looks again.
  *names_ = {"10.9.9.9"};
  auto [host, room] = new_room();
  say(host, Json{{"type", "rescan"}});
  ASSERT_TRUE(turn_until([&] { return lan_ips() == std::vector<std::string>{"192.168.1.20", "10.9.9.9"}; }));
  EXPECT_EQ(*calls_, 2);

  // And so does age.
  *names_ = {};
  sim.advance(LAN_IPS_REFRESH_SECS + 1);
  lan_ips();
  ASSERT_TRUE(turn_until([&] { return lan_ips() == PRIMARY_ONLY; }));
  EXPECT_EQ(*calls_, 3);
}

}  // namespace
}  // namespace ploverly::testkit
