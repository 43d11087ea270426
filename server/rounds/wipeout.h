#pragma once
// Wipeout: a ladder of four-option questions that get harder as they climb.
// Everyone climbs together; a right answer adds the rung's value to the
// player's pot (not yet their score), a wrong or missing one wipes the pot
// and ends their climb, and banking pays the pot in and takes them off the
// ladder. Whoever is still climbing at the top keeps their pot. A phone that
// is away when a rung closes is frozen, not wiped: it keeps its pot, may
// climb on when it comes back, and is paid at the end either way.
#include <array>
#include <string>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double WIPEOUT_TIME = 18.0;  ///< default of the wipeout_rung_secs setting
inline constexpr std::array<int, 10> WIPEOUT_RUNG_POINTS = {100, 150, 250, 400, 600, 900, 1300, 1800, 2400, 3000};
inline constexpr double WIPEOUT_GAP_SECS = 5.0;     ///< between rungs; the host's Next does not shorten it
inline constexpr double WIPEOUT_RESULT_SECS = 6.0;  ///< the final result, cut short by Next
inline constexpr int WIPEOUT_BIG_BANK = 1500;       ///< a bank this big gets the bigger line

/// The value of the rung at `index` (from 0); every rung past the tenth is worth the tenth's.
int _wipeout_value(int index);

/// Play the next queued ladder: its rules card, then the first rung. False
/// when nothing is queued (the step is skipped).
runtime::awaitable<bool> start_wipeout(RoomPtr room);

/// A phone's answer to the open rung: the first 0..3 from a climber counts.
runtime::awaitable<void> record_wipeout(const RoomPtr& room, const PlayerPtr& player, int choice);

/// A phone banks its pot, while a rung is open or between rungs.
runtime::awaitable<void> record_wipeout_bank(const RoomPtr& room, const PlayerPtr& player);

/// Close the open rung: rights grow their pots, wrongs and silences are
/// wiped, away phones are frozen; then the gap before the next rung.
runtime::awaitable<void> wipeout_rung_result(RoomPtr room);

/// Pay the climbers who reached the end and show the final result.
runtime::awaitable<void> wipeout_finish(RoomPtr room);

}  // namespace ploverly
