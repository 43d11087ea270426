/*
 * Turns the command line into a new player limit, a request for help or an error text.
 * apply_server_args walks the arguments and passes each value to read_max_players, which trims and
 * range-checks it. The settings are written only after the whole line has been read, so a bad
 * argument leaves them as they were.
 */
#include "server/net/server_args.h"

#include <charconv>

namespace ploverly::net {

std::string server_usage(std::string_view program) {
  return "usage: " + std::string(program) +
         " [--max-players N]\n"
         "  --max-players N  the most players in one room, 1 to " +
         std::to_string(HIGHEST_MAX_PLAYERS) + " (without it: " + std::to_string(DEFAULT_MAX_PLAYERS) + ")\n";
}

std::optional<std::size_t> read_max_players(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // front() needs a character, so the empty test comes first. A sign is refused here: "+5" gives
  // none.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // "12x" parses as 12 but stops at the x, so the end test refuses it; a number too big for size_t
  // sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (n < 1 || n > HIGHEST_MAX_PLAYERS) return std::nullopt;
  return n;
}

ServerArgs apply_server_args(int argc, const char* const* argv, NetSettings& settings) {
  ServerArgs out;
  std::optional<std::size_t> players;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      return out;
    }
    std::optional<std::string_view> value;
    constexpr std::string_view OPTION = "--max-players";
    if (arg == OPTION) {
      if (i + 1 >= argc) {
        out.error = "--max-players needs a number";
        return out;
      }
      value = argv[++i];
    } else if (arg.size() > OPTION.size() && arg.substr(0, OPTION.size() + 1) == "--max-players=") {
      value = arg.substr(OPTION.size() + 1);
    } else {
      out.error = "unknown option " + std::string(arg);
      return out;
    }
    players = read_max_players(*value);
    if (!players) {
      out.error = "--max-players takes a whole number from 1 to " + std::to_string(HIGHEST_MAX_PLAYERS) + ", not " +
                  std::string(*value);
      return out;
    }
  }
  // When the option is repeated, the last value wins.
  if (players) settings.limits.max_players = *players;
  return out;
}

}  // namespace ploverly::net
