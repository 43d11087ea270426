#pragma once
// Horse Race: players bet on one of six runners (or sit it out), then watch
// a race the server has already run. Everything about the race (odds,
// winner, every horse's position at every step) is decided before betting
// opens; the screens only animate the positions they are sent.
#include <array>
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/json.h"
#include "server/runtime/loop.h"

namespace ploverly {

struct Horse {
  const char* name;
  const char* color;
};
/// The stable the runners are drawn from.
extern const std::array<Horse, 16> HORSES;

inline constexpr int RACE_TICKS = 16;           ///< steps of a race; 17 positions with the start
inline constexpr double RACE_BET_TIME = 25.0;   ///< default of the race_bet_secs setting
inline constexpr int RACE_RUNNERS = 6;
inline constexpr int RACE_ODDS_FALLBACK = 3;
inline constexpr double RACE_FINISH_EXTRA = 2.0;  ///< seconds the race screen stays after the last step
inline constexpr double RACE_RESULT_MIN_SECS = 6.0;
/// Share of stake × odds paid by finishing place (1st, 2nd, 3rd).
inline constexpr std::array<double, 3> PLACE_SHARE = {1.0, 0.45, 0.2};

struct Race {
  Json horses = Json::array();  ///< [{name, color}] in race order
  Json ticks = Json::array();   ///< per runner, RACE_TICKS + 1 positions in 0..1
  int winner = -1;
  int tick_ms = RACE_TICK_MS;
  std::vector<int> odds;
  std::vector<int> order;  ///< runner numbers, first past the post first
};

/// Run a whole race of min(runners, 16) runners from the runtime's generator.
Race generate_race(int runners = 5);

/// What a bet earns: stake × odds × the place's share (rounded half to
/// even) for the first three places, −stake for any other place.
long long race_payout(long long stake, int odds, int place);

/// Seconds the race is on screen: every position one tick, plus a moment at the finish.
double race_run_secs(const Room& room);

/// Opens betting after the rules card. Returns true once betting is open.
runtime::awaitable<bool> start_race(RoomPtr room);
/// A phone's bet; a negative horse plays safe. The first bet is final.
runtime::awaitable<void> record_race_bet(const RoomPtr& room, const PlayerPtr& player, long long horse, long long stake);
/// Closes betting and starts the race on every screen.
runtime::awaitable<void> run_race(RoomPtr room);
/// Pays the bets once the race has finished on screen.
runtime::awaitable<void> race_result(RoomPtr room);


}  // namespace ploverly
