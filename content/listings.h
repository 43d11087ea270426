#pragma once
// What the content folder holds for the pages: the sound, animation and music
// listings, the file behind a "/media/..." address, and opening the folder in
// the file browser of the machine that runs the server. Every call reads the
// folders afresh.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "content/url_paths.h"
#include "server/runtime/json.h"

namespace ploverly::content {

/// Sounds of every moment folder under CONTENT_MOMENTS(), moment order, then by
/// name without regard to case: [{"moment","folder","name","id","url"}].
Json soundboard_listing();
/// The same over the animation folders under CONTENT_ANIM() (GIF and still pictures).
Json animations_listing();
/// Every audio file anywhere under CONTENT_MUSIC(), by path without regard to
/// case: [{"name","url"}], the url being "/media/" + its path in the content folder.
Json music_listing();

/// The file to answer for "/media/<rel>", `rel` being the part after "/media/"
/// with its percent escapes already decoded. Only a regular file inside the
/// content folder's "moments", "animations" or "music" sub-folder (after
/// following every link) is served; an absolute path, a "." or ".." step, an
/// empty step, a NUL or a backslash gives none.
std::optional<std::filesystem::path> media_file(std::string_view decoded_rel_path);


/// The answer to an open-content request.
struct OpenResult {
  int status;
  Json body;
};

/// Refused with 403 while any room is open to players outside the local
/// network. Otherwise prepares the content folder and starts the file browser
/// on it without waiting: {"ok": true, "path"}, or {"ok": false, "error", "path"}
/// (status 200) when the browser could not be started. Never throws.
OpenResult open_content_folder(bool any_room_online);

/// Starts the program that opens a folder: argv = {program, folder}. Returns
/// an empty text on success, else a description of the failure.
using FolderOpener = std::function<std::string(const std::filesystem::path& folder)>;
/// The default opener: "xdg-open <folder>" through posix_spawnp (no shell).
std::string spawn_folder_opener(const std::filesystem::path& folder);
/// Starts `program` (looked up on PATH) with the single argument `arg`, with
/// no shell, no inherited descriptors beyond stdin/stdout/stderr, and without
/// waiting; the child is reaped in the background. Empty text on success.
std::string spawn_detached(const std::string& program, const std::string& arg);
/// Replaces the opener (tests); an empty function restores the default.
void set_folder_opener_for_tests(FolderOpener opener);

}  // namespace ploverly::content
