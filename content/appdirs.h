#pragma once
// The program's own folders: where its read-only resources (pages, default
// content) live and where the shipped quiz packs are. In a development run,
// where nothing is installed, both are the source folder.
#include <filesystem>

namespace ploverly::content {

/// Folder of the program's read-only resources. The first of: the folder that
/// holds the executable, if it has "web/static"; the folder named by the
/// environment variable PLOVERLY_SOURCE_DIR, if set and it has "web/static";
/// the source folder the program was built from. Resolved once.
std::filesystem::path BUNDLE();
/// Folder of the program itself (same rule as BUNDLE).
std::filesystem::path APPDIR();
/// BUNDLE()/"web": the browser pages.
std::filesystem::path WEB();
/// APPDIR()/"packs": the shipped quiz packs.
std::filesystem::path PACKS();
/// BUNDLE()/"content_defaults": default content laid out like the content folder.
std::filesystem::path DEFAULTS_DIR();

/// Creates PACKS() if it is missing (the folder alone, not its parents).
/// Never fails towards its caller: a read-only install simply has no shipped packs.
bool ensure_packs_folder();

/// Points BUNDLE() and APPDIR() at `folder` (tests); an empty path undoes it.
void set_bundle_for_tests(const std::filesystem::path& folder);

}  // namespace ploverly::content
