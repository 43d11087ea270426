#include "server/rounds/round_starters.h"

#include <map>

namespace ploverly {

namespace {

// One slot per round kind. Each round, once built, puts its start function
// here; until then the slot is empty and its steps are skipped.
std::map<std::string, RoundStarter>& starters() {
  static std::map<std::string, RoundStarter> TABLE = {
      {"wager", {}},   {"number", {}},  {"reveal", {}}, {"binary", {}}, {"oddone", {}},
      {"wipeout", {}}, {"guesswho", {}}, {"lie", {}},   {"draw", {}},   {"race", {}},
      {"potato", {}},  {"music", {}},   {"fillin", {}},
  };
  return TABLE;
}

}  // namespace

const RoundStarter* round_starter(const std::string& name) {
  const auto& t = starters();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

RoundStarter replace_round_starter(const std::string& name, RoundStarter starter) {
  auto& t = starters();
  auto it = t.find(name);
  if (it == t.end()) return {};
  std::swap(it->second, starter);
  return starter;
}

}  // namespace ploverly
