#pragma once
// The process-wide registry of open rooms, keyed by code, in registration order.
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/room.h"

namespace ploverly {

class RoomRegistry {
 public:
  RoomPtr find(const std::string& code) const;
  /// Registers a room (its code must be free).
  void add(RoomPtr room);
  /// Removes the room registered under that code; returns it or none.
  RoomPtr remove(const std::string& code);
  bool contains(const std::string& code) const { return static_cast<bool>(find(code)); }
  /// True when `room` is the very room registered under its code.
  bool is_registered(const Room& room) const;
  /// Every room, in the order registered (a copy: safe to walk while rooms change).
  std::vector<RoomPtr> snapshot() const { return rooms_; }
  std::size_t size() const { return rooms_.size(); }
  void clear() {
    rooms_.clear();
    by_code_.clear();
  }

 private:
  std::vector<RoomPtr> rooms_;
  std::unordered_map<std::string, RoomPtr> by_code_;  ///< every phone message finds its room here
};

/// The registry.
RoomRegistry& ROOMS();

/// A room code not in ROOMS (four characters from CODE_ALPHABET).
std::string new_code();

/// Makes a room with fresh tokens, PIN and default settings (not registered).
RoomPtr make_room(const std::string& code);

}  // namespace ploverly
