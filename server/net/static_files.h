#pragma once
// Serving files from a folder by a path taken from a URL, without ever
// looking outside that folder, and the content type a file name implies.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ploverly::net {

/// The content type for a file name's extension (any case); unknown ones are
/// "application/octet-stream". Text types carry "; charset=utf-8".
std::string content_type_for(const std::filesystem::path& file);

/// The regular file at `rel` inside `root`, or none. `rel` must pass
/// content::is_safe_relative, and the resolved file (links followed) must still lie
/// inside `root`.
std::optional<std::filesystem::path> file_inside(const std::filesystem::path& root, std::string_view rel);

}  // namespace ploverly::net
