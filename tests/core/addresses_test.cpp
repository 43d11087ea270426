/*
 * Checks how all_ipv4 merges a primary address with a list of others into one ordered list, and
 * how ipv4_rank scores addresses for that order. Both inputs come from callables, so each test
 * decides what they return or throw. Loopback makes up the result when nothing else is left.
 */
#include <gtest/gtest.h>

#include "server/core/addresses.h"

namespace ploverly {
namespace {

// The lambdas capture by value, so the source stays usable after the arguments are gone.
AddressSource fixed(std::optional<std::string> primary, std::vector<std::string> others) {
  return AddressSource{[primary] { return primary; }, [others] { return others; }};
}

TEST(AllIpv4, DefaultRouteFirstThenRankedOthers) {
  auto got = all_ipv4(fixed("10.0.0.5", {"172.20.0.2", "10.0.0.5", "192.168.1.20"}));
  EXPECT_EQ(got, (std::vector<std::string>{"10.0.0.5", "192.168.1.20", "172.20.0.2"}));
}

TEST(AllIpv4, NothingGivesLoopbackAlone) {
  EXPECT_EQ(all_ipv4(fixed(std::nullopt, {})), std::vector<std::string>{"127.0.0.1"});
  // Loopback answers count as nothing, from either source.
  EXPECT_EQ(all_ipv4(fixed("127.0.1.1", {"127.0.0.1", "127.0.1.1"})), std::vector<std::string>{"127.0.0.1"});
}

TEST(AllIpv4, FailingSourcesAreNoAddresses) {
  AddressSource broken{[]() -> std::optional<std::string> { throw std::runtime_error("no route"); },
                       []() -> std::vector<std::string> { throw std::runtime_error("no resolver"); }};
  EXPECT_EQ(all_ipv4(broken), std::vector<std::string>{"127.0.0.1"});
  AddressSource empty{};
  EXPECT_EQ(all_ipv4(empty), std::vector<std::string>{"127.0.0.1"});
}

TEST(AllIpv4, OthersOrderedByRankThenTextWithoutDuplicates) {
  auto got = all_ipv4(fixed(std::nullopt, {"100.64.0.1", "172.x.0.1", "8.8.4.4", "172.31.9.9", "10.1.1.1",
                                           "169.254.3.3", "192.168.0.9", "172.15.0.1", "192.168.0.10",
                                           "10.1.1.1"}));
  EXPECT_EQ(got, (std::vector<std::string>{"192.168.0.10", "192.168.0.9", "10.1.1.1", "172.31.9.9", "8.8.4.4",
                                           "172.15.0.1", "172.x.0.1", "100.64.0.1", "169.254.3.3"}));
}

TEST(AllIpv4, RankTable) {
  // A lower rank sorts earlier. In these rows a 172 address gets rank 2 when its second part is a
  // number from 16 to 31, and 6 otherwise, also when that part is a word or missing.
  struct {
    const char* addr;
    int rank;
  } cases[] = {
      {"192.168.1.20", 0}, {"10.0.0.5", 1},  {"172.16.0.1", 2},   {"172.31.255.1", 2}, {"172.20.0.2", 2},
      {"172.15.0.1", 6},   {"172.32.0.1", 6}, {"172.abc.0.1", 6},  {"172.", 6},         {"169.254.1.1", 8},
      {"100.100.1.1", 8},  {"8.8.8.8", 5},   {"192.169.0.1", 5}, {"1.10.0.0", 5},
  };
  for (auto& c : cases) EXPECT_EQ(ipv4_rank(c.addr), c.rank) << c.addr;
}

}  // namespace
}  // namespace ploverly
