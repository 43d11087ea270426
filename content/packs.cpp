// The pack table: reading the pack folders and holding the derived tables.
#include "content/packs.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/text_util.h"
#include "server/runtime/log.h"

namespace ploverly::content {

namespace fs = std::filesystem;

namespace {

// One question reduced to its age gate, so that the lobby's offer and the age floor can be worked
// out without going back to the question's JSON.
struct Playable {
  bool adult;
  long long min_age;
};

// Everything derived from one pack table, held together so that a reload can build a complete
// replacement aside and put it in place at once. The other members are computed from pack_db, so
// changing pack_db in place would leave them out of step.
struct Tables {
  Json pack_db = Json::object();
  Json categories, questions, prompts, numbers, lies, draw_prompts, reveals, binary, oddone, wipeout, guesswho;
  // "pack\ncategory" → the questions' (adult, min_age): what the lobby's offer needs.
  std::unordered_map<std::string, std::vector<Playable>> by_category;
};

// The newline keeps the two ids apart: pack "a" with category "bc" and pack "ab" with category "c"
// would otherwise share the key "abc". Filling and searching by_category must both go through this
// function.
std::string category_key(const std::string& pack, const std::string& category) { return pack + '\n' + category; }

// The pack table is moved into place first, because each list below is computed from t.pack_db and
// the argument is no longer usable after the move.
Tables build_tables(Json pack_db) {
  Tables t;
  t.pack_db = std::move(pack_db);
  t.categories = all_categories(t.pack_db);
  t.questions = all_questions(t.pack_db);
  t.prompts = all_prompts(t.pack_db);
  t.numbers = all_numbers(t.pack_db);
  t.reveals = all_reveals(t.pack_db);
  t.binary = all_binary(t.pack_db);
  t.oddone = all_oddone(t.pack_db);
  t.wipeout = all_wipeout(t.pack_db);
  t.guesswho = all_guesswho(t.pack_db);
  t.lies = all_lies(t.pack_db);
  t.draw_prompts = all_draw_prompts(t.pack_db);
  // Runs last because it indexes t.questions. A question without "adult" counts as not adult, and
  // one without "min_age" as open to age 0.
  for (const auto& q : t.questions)
    t.by_category[category_key(as_text(q.value("pack", Json())), as_text(q.value("category", Json())))]
        .push_back({is_truthy(q.value("adult", Json())), q.value("min_age", 0LL)});
  return t;
}

// Built on the first call, so an accessor used before any load still finds a complete set of
// tables.
Tables& tables() {
  static Tables t = build_tables(Json::object());
  return t;
}

// Kept outside Tables because install_pack_db replaces the tables and must leave the load notes
// alone.
std::vector<std::string>& errors() {
  static std::vector<std::string> e;
  return e;
}

struct PackFile {
  std::string name;
  fs::path path;
};

// The ".json" files directly inside `dir`; a missing or unreadable folder has none.
void collect(const fs::path& dir, std::vector<PackFile>& out) {
  // With an error code the iterator reports trouble through ec instead of throwing. A listing that
  // fails midway keeps the entries already found.
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code ec2;
    // The size test leaves out a file called just ".json". The ending is matched by case, so
    // "quiz.JSON" is not picked up. The separate ec2 lets one unreadable entry be skipped without
    // ending the loop.
    if (name.size() > 5 && name.ends_with(".json") && it->is_regular_file(ec2)) out.push_back({name, it->path()});
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

Json load_packs() {
  std::vector<PackFile> files;
  // The collecting order decides ties: of two files with the same name and the same pack id, the
  // one from CONTENT_PACKS() is loaded second and so replaces the other.
  collect(PACKS(), files);
  collect(CONTENT_PACKS(), files);
  // By file name alone, in code-point order; stable, so a shipped file goes first.
  std::stable_sort(files.begin(), files.end(), [](const PackFile& a, const PackFile& b) { return a.name < b.name; });

  Json db = Json::object();
  std::vector<std::string> notes;
  for (const auto& f : files) {
    // A file name may hold bytes that are not UTF-8, so the notes use a repaired copy while the
    // loader gets the name as it is on disk.
    const std::string file = valid_utf8(f.name);
    std::string text, error;
    if (!read_whole_file(f.path, text, error)) {
      notes.push_back(file + ": couldn't read file (" + valid_utf8(error) + ")");
      continue;
    }
    PackFileResult r = load_pack_text(f.name, text);
    std::string().swap(text);  // the parsed pack holds its own copy; free the file's bytes now
    // Taken over before the test for a pack, so that a file yielding none still gets its reasons
    // into the notes.
    for (auto& n : r.notes) notes.push_back(std::move(n));
    if (!r.pack) continue;
    // Relies on the loader returning packs whose "id" is a string, as get throws for another type.
    // The id is copied out before the pack is moved away.
    const std::string id = (*r.pack)["id"].get<std::string>();
    if (db.contains(id)) notes.push_back(file + ": another pack already uses id '" + id + "', this one replaced it");
    db[id] = std::move(*r.pack);  // an existing id keeps its place in the order
  }
  if (!notes.empty()) server_log()->warn("Pack load notes: {}", join(notes, " | "));
  // Comes after the warning because the move empties notes. It also runs when there are none,
  // which clears the notes of the previous load.
  errors() = std::move(notes);
  return db;
}

void install_pack_db(Json pack_db) {
  // Built completely before the assignment, so if building throws, the old tables stay in use.
  Tables fresh = build_tables(std::move(pack_db));
  tables() = std::move(fresh);
}

const Json& reload_packs() {
  install_pack_db(load_packs());
  return PACK_DB();
}

const Json& PACK_DB() { return tables().pack_db; }
const std::vector<std::string>& PACK_ERRORS() { return errors(); }
const Json& CATEGORIES() { return tables().categories; }
const Json& QUESTIONS() { return tables().questions; }
const Json& PROMPTS() { return tables().prompts; }
const Json& NUMBERS() { return tables().numbers; }
const Json& LIES() { return tables().lies; }
const Json& DRAW_PROMPTS() { return tables().draw_prompts; }
const Json& REVEALS() { return tables().reveals; }
const Json& BINARY() { return tables().binary; }
const Json& ODDONE() { return tables().oddone; }
const Json& WIPEOUT() { return tables().wipeout; }
const Json& GUESSWHO() { return tables().guesswho; }

const Json* find_pack(const std::string& id) {
  const Json& db = PACK_DB();
  auto it = db.find(id);
  return it == db.end() ? nullptr : &*it;
}

Json all_categories() { return all_categories(PACK_DB()); }
Json all_questions() { return all_questions(PACK_DB()); }
Json all_prompts() { return all_prompts(PACK_DB()); }
Json all_numbers() { return all_numbers(PACK_DB()); }
Json all_lies() { return all_lies(PACK_DB()); }
Json all_draw_prompts() { return all_draw_prompts(PACK_DB()); }
Json all_reveals() { return all_reveals(PACK_DB()); }
Json all_binary() { return all_binary(PACK_DB()); }
Json all_oddone() { return all_oddone(PACK_DB()); }
Json all_wipeout() { return all_wipeout(PACK_DB()); }
Json all_guesswho() { return all_guesswho(PACK_DB()); }

long long _category_floor(const std::string& pack_id, const std::string& category_id) {
  const auto& index = tables().by_category;
  auto it = index.find(category_key(pack_id, category_id));
  if (it == index.end() || it->second.empty()) return 18;
  // Starts at the largest value so that the first question sets the floor; ratings 18, 16 and 21
  // give 16. The empty case has already returned, so this start value is not handed out for lack
  // of questions.
  long long floor = std::numeric_limits<long long>::max();
  for (const auto& p : it->second) floor = std::min(floor, p.min_age);
  return floor;
}

Json enabled_categories_for(int youngest, bool allow_adult,
                            const std::optional<std::vector<std::string>>& pack_ids) {
  std::unordered_set<std::string> wanted;
  if (pack_ids) wanted.insert(pack_ids->begin(), pack_ids->end());
  const auto& index = tables().by_category;

  Json out = Json::array();
  std::unordered_set<std::string> offered;
  for (const auto& [key, pack] : PACK_DB().items()) {
    const std::string& pid = key;
    if (pack_ids && !wanted.contains(pid)) continue;
    const auto cats = pack.find("categories");
    if (cats == pack.end() || !cats->is_array()) continue;
    for (const auto& cat : *cats) {
      if (!cat.is_object() || !cat.contains("id")) continue;
      const std::string cid = as_text(cat["id"]);
      if (offered.contains(cid)) continue;
      const bool adult = cat.contains("adult") && is_truthy(cat["adult"]);
      // For an adult category with questions rated 16 and 18, the floor is 16: a youngest player
      // of 17 passes when allow_adult is set, one of 15 does not.
      if (adult && !(allow_adult && youngest >= _category_floor(pid, cid))) continue;
      auto it = index.find(category_key(pid, cid));
      if (it == index.end()) continue;
      // One question must meet both conditions. Without allow_adult and with a youngest player of
      // 14, an adult question rated 12 and an ordinary one rated 16 do not make a category
      // playable.
      const bool playable = std::any_of(it->second.begin(), it->second.end(), [&](const Playable& p) {
        return (!p.adult || allow_adult) && p.min_age <= youngest;
      });
      if (!playable) continue;
      // Recorded only after all the tests, so a category refused in this pack can still be offered
      // from a later pack that uses the same id.
      offered.insert(cid);
      // A missing name falls back to the id, but a name that is present and null comes out empty,
      // since as_text turns null into "".
      out.push_back(Json{{"id", cid},
                         {"name", as_text(cat.value("name", Json(cid)))},
                         {"emoji", as_text(cat.value("emoji", Json("")))},
                         {"pack", pid}});
    }
  }
  return out;
}

}  // namespace ploverly::content
