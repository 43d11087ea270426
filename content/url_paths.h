#pragma once
// Paths taken from addresses: decoding their escapes and checking, before any
// file is touched, that they stay inside the folder they name a file of.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ploverly::content {

/// Decodes %XX escapes ("+" as a space too when `plus_is_space`, as in a
/// query). None when an escape is malformed (a "%" not followed by two
/// hexadecimal digits).
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = false);

/// True when `rel` (already decoded) is a plain relative path: not empty, not
/// absolute, no "." or ".." or empty step, no NUL or backslash.
bool is_safe_relative(std::string_view rel);

/// True when `inner` is `outer` or lies below it, comparing whole path steps
/// (so "/x/music2" is not inside "/x/music").
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace ploverly::content
