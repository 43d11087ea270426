#pragma once
// The table of built rounds (round_table.cpp): a new round adds its entry
// there and lives in a file of its own (server/rounds/README.md).

namespace ploverly {

/// Put every built round into the kit's table (and its starter slot).
void install_rounds();

}  // namespace ploverly
