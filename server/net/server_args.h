#pragma once
// The standalone server's command line. With no arguments the server starts
// exactly as it always has; the one option raises (or lowers) the most
// players one room may hold, for a party bigger than a living room.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/net/net_settings.h"

namespace ploverly::net {

/// What the command line asked for. `error` is set (and nothing applied)
/// when it could not be read.
struct ServerArgs {
  bool help = false;
  std::string error;
};

/// The usage text, one option a line.
std::string server_usage(std::string_view program);

/// A number of players as a person types it: a whole number from 1 to
/// HIGHEST_MAX_PLAYERS, spaces around it allowed. Anything else: none.
std::optional<std::size_t> read_max_players(std::string_view text);

/// Reads `--max-players N` (or `--max-players=N`) and `--help` into
/// `settings`.
ServerArgs apply_server_args(int argc, const char* const* argv, NetSettings& settings);

}  // namespace ploverly::net
