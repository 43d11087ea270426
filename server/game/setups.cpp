// Saved setups and the tour marker: files in the content folder, plus the
// host's save / apply / delete actions. The setups file is shared by every
// room on the machine and read afresh for every operation.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "content/contentdirs.h"
#include "server/core/delivery.h"
#include "server/core/gamelog.h"
#include "server/core/lobby.h"
#include "server/core/msg_fields.h"
#include "server/core/settings_keys.h"
#include "server/game/settings.h"
#include "server/game/whole_file.h"

namespace fs = std::filesystem;

namespace ploverly {

namespace {

fs::path tour_path() { return content::CONTENT_DIR() / TOUR_MARKER; }

// Files are written with their keys sorted at every level; nlohmann's plain
// json keeps objects in a sorted map, so a round trip through it sorts them.
nlohmann::json sorted_copy(const Json& v) {
  return nlohmann::json::parse(v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

std::string setup_name(const Json& name) { return msg::cut(msg::trim(msg::as_text(name)), SETUP_NAME_MAX); }

}  // namespace

fs::path setups_path() { return content::CONTENT_DIR() / SETUPS_FILE; }

Json load_setups() {
  Json out = Json::object();
  try {
    std::ifstream in(setups_path(), std::ios::binary);
    if (!in) return out;
    std::ostringstream text;
    text << in.rdbuf();
    Json parsed = read_json(text.str(), CONTENT_FILE_LIMITS).value;
    if (!parsed.is_object()) return out;
    for (auto& [name, value] : parsed.items())
      if (value.is_object()) out[name] = std::move(value);
  } catch (const std::exception&) {
    // Unreadable or not JSON: as if nothing were saved.
    return Json::object();
  }
  return out;
}

bool save_setups(const Json& setups) {
  try {
    write_whole_file(setups_path(), sorted_copy(setups.is_object() ? setups : Json::object())
                                        .dump(2, ' ', false, nlohmann::detail::error_handler_t::replace));
    return true;
  } catch (const std::exception& e) {
    game_warn("could not save setups: {}", e.what());
    return false;
  }
}

std::vector<std::string> setup_names() {
  std::vector<std::string> names;
  const Json setups = load_setups();
  for (const auto& [name, _] : setups.items()) names.push_back(name);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return msg::lower(a) < msg::lower(b); });
  return names;
}

bool tour_done() {
  std::error_code ec;
  const bool there = fs::exists(tour_path(), ec);
  // A folder that cannot even be looked at must not show the tour every time.
  if (ec) return true;
  return there;
}

void mark_tour_done() {
  try {
    std::error_code ec;
    fs::create_directories(content::CONTENT_DIR(), ec);
    std::ofstream out(tour_path(), std::ios::binary | std::ios::trunc);
    out << "shown\n";
  } catch (...) {
  }
}

void save_setup(Room& room, const Json& name_value) {
  const std::string name = setup_name(name_value);
  // The reserved name stands for the defaults and is never stored: a setup
  // saved under it could never be applied again.
  if (!name.empty() && name != DEFAULT_SETUP) {
    Json setups = load_setups();
    if (setups.contains(name) || setups.size() < MAX_SETUPS) {
      setups[name] = room.settings;
      const bool saved = save_setups(setups);
      room.active_setup = name;
      // The failure is already logged; do not also claim it was saved.
      if (saved) qnlog::event("setup.saved", {{"room", room.code}, {"setup", name}});
    }
  }
  push_lobby(room);
}

void apply_setup(Room& room, const Json& name_value) {
  const std::string name = msg::as_text(name_value);
  if (name == DEFAULT_SETUP) {
    room.settings = default_settings();
    room.active_setup.reset();
    room.stream_music = false;
    room.stream_moments = false;
    room.stream_gifs = false;
    // Team mode is off in the defaults: nobody keeps a team.
    assign_teams(room);
    to_host(room, settings_set_message(room));
    push_lobby(room);
    return;
  }
  const Json setups = load_setups();
  if (setups.contains(name) && setups[name].is_object()) {
    try {
      apply_settings(room, setups[name]);
    } catch (...) {
      // Part of the setup went in: the screens must see what the room holds now.
      push_lobby(room);
      throw;
    }
    room.active_setup = name;
    qnlog::event("setup.applied", {{"room", room.code}, {"setup", name}});
    to_host(room, settings_set_message(room));
  }
  push_lobby(room);
}

void delete_setup(Room& room, const Json& name_value) {
  const std::string name = msg::as_text(name_value);
  Json setups = load_setups();
  if (setups.contains(name)) {
    setups.erase(name);
    save_setups(setups);
  }
  if (room.active_setup && *room.active_setup == name) room.active_setup.reset();
  push_lobby(room);
}

}  // namespace ploverly
