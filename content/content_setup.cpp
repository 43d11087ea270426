// The server's set-up of the content folder: folders, READ ME files and the
// first-run copy of the shipped default content.
#include <fstream>
#include <system_error>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "server/runtime/log.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The files are written in binary mode, which translates nothing, so the platform's line ending
// has to be in the text itself.
constexpr const char* EOL = "\r\n";
#else
constexpr const char* EOL = "\n";
#endif

// Every line gets an ending, the last one too, and an empty entry becomes a blank line. The result
// owns its characters, so the views passed in need to live only for the call.
std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (auto l : ls) {
    out += l;
    out += EOL;
  }
  return out;
}

// Replaces the file's whole content. The folder must exist already; a failure is thrown, which
// ends the set-up in ensure_content_dir().
void write_whole(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checked after close(), because buffered text may reach the disk only then: a full disk can
  // show up here although write() seemed to work.
  if (!out) throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
}

// Copies every file of `from` that is missing under `to`, keeping its
// modification time; a file already there is never replaced.
void copy_defaults(const fs::path& from, const fs::path& to) {
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    // The path below `from` is kept: from/music/a.mp3 becomes to/music/a.mp3.
    const fs::path rel = fs::relative(it->path(), from);
    const fs::path dst = to / rel;
    if (it->is_directory()) {
      // Folders are made for their own sake, so an empty default folder is carried over as well.
      fs::create_directories(dst);
    } else if (it->is_regular_file()) {
      fs::create_directories(dst.parent_path());
      // copy_file() returns false when it skips a file that is already there, so the time is set
      // only on files copied just now and a user's file keeps its own.
      if (fs::copy_file(it->path(), dst, fs::copy_options::skip_existing))
        fs::last_write_time(dst, fs::last_write_time(it->path()));
    }
  }
}

}  // namespace

// Only builds the texts and touches no disk, so they can be compared without a content folder.
std::vector<std::pair<std::string, std::string>> readme_files() {
  const std::string_view title = "Ploverly content folder";
  // As long as the title, so the line of "=" underlines it exactly: 23 characters for the present
  // title.
  const std::string rule(title.size(), '=');
  const std::string top = lines({
      title,
      rule,
      "",
      "Everything you add here is picked up automatically the next time you start the",
      "server (and refresh the big screen).",
      "",
      "  packs\\    - drop new question packs (.json files) here",
      "  music\\    - background party music (any subfolders are fine)",
      "  moments\\  - sound effects, one folder per game moment (see moments\\READ ME.txt)",
      "  animations\\ - GIFs/images, one folder per game moment",
  });
  const std::string anim = lines({
      "GIFs / images, one folder per moment. Drop a GIF or image into a folder and it",
      "flashes up full-screen at that moment (at random, often but not every time):",
      "",
      "  question-reveal\\     - when a question's answer is revealed",
      "  round-result\\        - end of a mini-game round",
      "  race-start\\          - the horse race begins",
      "  hot-potato-start\\    - the Hot Potato round begins",
      "  hot-potato-explodes\\ - the bomb goes off",
      "  game-over\\           - the winners screen",
      "  player-joins\\        - a player joins the lobby",
  });
  const std::string music = lines({
      "Drop your background music here (mp3, m4a, wav, ogg, flac...).",
      "Subfolders are fine - everything is loaded into the playlist automatically.",
  });
  const std::string packs = lines({
      "Drop question packs (.json files) here. They load automatically the next time",
      "you start the server. Add-on packs you obtain go in this folder.",
  });
  const std::string moments = lines({
      "Sound effects, one folder per moment. Drop audio into a folder and it plays",
      "automatically at that moment (picked at random, often but not every time):",
      "",
      "  question-reveal\\     - when a question's answer is revealed",
      "  round-result\\        - end of a mini-game round",
      "  race-start\\          - the horse race begins",
      "  race-commentary\\     - plays through the whole horse race",
      "  hot-potato-start\\    - the Hot Potato round begins",
      "  hot-potato-explodes\\ - the bomb goes off",
      "  game-over\\           - the winners screen",
      "  player-joins\\        - a player joins the lobby",
  });
  // The paths use "/" on every platform, which the path class accepts. The sub-folders named here
  // must come from ensure_folders(), as the writing step creates none.
  return {
      {"READ ME.txt", top},
      {"animations/READ ME.txt", anim},
      {"music/READ ME.txt", music},
      {"packs/READ ME.txt", packs},
      {"moments/READ ME.txt", moments},
  };
}

// The order matters: test for a first run, create the folders, write the READ ME files, then copy
// the defaults. Anything thrown on the way skips the remaining steps, and the caller carries on.
void ensure_content_dir() {
  try {
    const fs::path& root = CONTENT_DIR();
    std::error_code ec;
    // Tested before anything is created: only the run that makes the folder copies the defaults.
    const bool first_run = !fs::exists(root, ec);
    ensure_folders();
    for (const auto& [rel, text] : readme_files()) {
      // For the top READ ME the parent is root itself, which the test below leaves out. A content
      // folder that is itself a link therefore still gets its files.
      const fs::path file = root / rel;
      // A link planted in the folder (the file, or the sub-folder it sits
      // in) would have the write land wherever the link points.
      if (fs::is_symlink(fs::symlink_status(file, ec)) ||
          (file.parent_path() != root && fs::is_symlink(fs::symlink_status(file.parent_path(), ec)))) {
        server_log()->warn("Not writing {}: it is a link, and the file it leads to is left alone", file.string());
        // Only this file is passed over; the other READ ME files and the defaults still get their
        // turn.
        continue;
      }
      write_whole(file, text);
    }
    const fs::path defaults = DEFAULTS_DIR();
    // Coming after the READ ME files, the copy finds them in place and skips any default of the
    // same name.
    if (first_run && fs::is_directory(defaults, ec)) copy_defaults(defaults, root);
  } catch (const std::exception& e) {
    server_log()->warn("Content folder setup skipped: {}", e.what());
  } catch (...) {
    // Catches what is not a std::exception, so that nothing at all leaves this function.
    server_log()->warn("Content folder setup skipped: {}", "unknown error");
  }
}

}  // namespace ploverly::content
