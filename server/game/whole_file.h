#pragma once
// Writing a file of the content folder in one piece.
#include <filesystem>
#include <string>

namespace ploverly {

/// Writes `text` to "<file>.tmp", then renames it over `file` in one step, so a
/// reader sees the old file or the new one, never half of one. Creates the
/// folder if needed. On failure the temporary file is removed (never anything
/// else at that name) and the error is thrown on.
void write_whole_file(const std::filesystem::path& file, const std::string& text);

}  // namespace ploverly
