#pragma once
// Two-option rounds: "Hi or Lo", "Before or After" and "Real or Fake". Each
// item is a prompt with two options, one tap per player, 300 points for the
// right one. The first binary step of a plan plays the whole queue back to
// back, each item with its own rules card and result screen.
#include <string>
#include <vector>

#include "server/core/room.h"
#include "server/runtime/loop.h"

namespace ploverly {

inline constexpr double BINARY_TIME = 12.0;   ///< default of the binary_secs setting
inline constexpr int BINARY_POINTS = 300;     ///< a right tap; no speed bonus, no penalty
inline constexpr double BINARY_RESULT_SECS = 6.0;

/// One flavour's rules card.
struct BinaryKind {
  std::string title;
  std::string tagline;
  std::vector<std::string> rules;
};

/// The flavour table entry for an item's kind; "realfake" for any other value.
const BinaryKind& _binary_meta(const std::string& kind);

/// Play the next queued item (rules card, then the prompt and its timer); an
/// empty queue hands back to the step walker. Returns whether an item started.
runtime::awaitable<bool> start_binary(RoomPtr room);

/// A phone's tap: the first 0 or 1 while an item is open counts, anything
/// else is dropped without a reply.
runtime::awaitable<void> record_binary(const RoomPtr& room, const PlayerPtr& player, int choice);

/// Close and score the item on screen; nothing unless the room is in "binary".
runtime::awaitable<void> binary_result(RoomPtr room);


}  // namespace ploverly
