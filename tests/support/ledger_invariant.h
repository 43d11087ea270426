#pragma once
// The ledger's promise, checked after a scenario: every player's score is the
// sum of their ledger, no entry is 0, and no score is below 0.
#include <gtest/gtest.h>

#include <string>

#include "server/core/room.h"

namespace ploverly::testkit {

inline ::testing::AssertionResult ledger_balances(const Player& p) {
  long long sum = 0;
  for (const auto& [source, pts] : p.ledger) {
    if (pts == 0) return ::testing::AssertionFailure() << p.name << ": a 0 entry under " << source;
    sum += pts;
  }
  if (sum != p.score)
    return ::testing::AssertionFailure() << p.name << ": score " << p.score << " but the ledger sums to " << sum;
  if (p.score < 0) return ::testing::AssertionFailure() << p.name << ": score below zero (" << p.score << ")";
  return ::testing::AssertionSuccess();
}

/// Every player of the room (connected or not).
inline ::testing::AssertionResult ledger_balances(const Room& room) {
  for (const auto& p : room.players)
    if (auto r = ledger_balances(*p); !r) return r;
  return ::testing::AssertionSuccess();
}

}  // namespace ploverly::testkit
