// The pools as the server uses them: built in, then replaced pool by pool
// from an optional "quips.json" read once at start-up.
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/text_util.h"
#include "server/game/banter_pools.h"
#include "server/game/commentary.h"
#include "server/runtime/json_reader.h"
#include "server/runtime/log.h"
#include "server/runtime/random.h"

namespace ploverly {

namespace fs = std::filesystem;

namespace {

// The member initialisers supply the defaults, so a freshly made store already holds the built-in
// banter and captions before a file is looked at. Both load_quips_from and reset_quips_for_tests
// rely on that.
struct QuipStore {
  QuipPools banter = builtin_banter_pools();
  QuipPools captions = builtin_caption_pools();
  QuipPools client;  ///< host and player pools, empty unless the file gives lines
  std::vector<std::string> notes;

  QuipStore() {
    // Indexing creates an empty pool under each name, so the host and player keys exist even when
    // no file gives them lines.
    for (const auto& name : HOST_QUIP_POOLS()) client[name];
    for (const auto& name : PLAYER_QUIP_POOLS()) client[name];
  }
};

// Built on first use, so callers don't depend on the order of static initialisation. The accessors
// below hand out references into this store, and loading or resetting assigns over it, so a
// reference to a pool's lines must not be kept across either.
QuipStore& store() {
  static QuipStore s;
  return s;
}

// The set is sorted, so n and c come out as "{c}, {n}".
std::string joined(const std::set<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "{" + n + "}";
  }
  return out;
}

/// 1-based line and column of a byte offset, for a note a person can act on.
std::pair<std::size_t, std::size_t> line_and_column(const std::string& text, std::size_t byte) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (top bits 10) are passed over, so a two-byte letter moves the
      // column by one.
      ++col;
    }
  }
  return {line, col};
}

/// The file as JSON, or the reason it cannot be used.
std::optional<Json> read_quip_file(const fs::path& file, std::string& reason) {
  std::error_code ec;
  // With an error code this returns false instead of throwing, so a path that cannot be examined
  // goes on to the open below and gets its reason there.
  if (fs::is_directory(file, ec)) {
    reason = "it is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = "it could not be opened";
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    reason = "it could not be read";
    return std::nullopt;
  }
  std::string text = buf.str();
  // A UTF-8 byte order mark is cut off before both the parse and the position count, so a file
  // saved with one still loads and the reported column matches the parsed text.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!content::is_utf8(text)) {
    reason = "it is not UTF-8 text";
    return std::nullopt;
  }
  JsonRead read = read_json(text, CONTENT_FILE_LIMITS);
  if (read.ok()) {
    if (!read.value.is_object()) {
      reason = "top level should be an object";
      return std::nullopt;
    }
    return std::move(read.value);
  }
  if (read.problem == JsonProblem::not_json) {
    // The parser's position is taken as 1-based and lowered to a count of the bytes before it. The
    // guard keeps an unsigned 0 from wrapping round to a huge offset.
    auto [line, col] = line_and_column(text, read.parser_at > 0 ? read.parser_at - 1 : 0);
    reason = fmt::format("not valid JSON near line {}, column {}", line, col);
  } else {
    reason = "it holds " + describe(read.problem, CONTENT_FILE_LIMITS);
  }
  return std::nullopt;
}

/// The section under `key` when it is an object, else none.
const Json* section(const Json& doc, const char* key) {
  // A missing section and one of the wrong type look alike to the caller: no note, and its pools
  // stay as they were. The pointer leads into the document, which must outlive it.
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return nullptr;
  return &*it;
}

}  // namespace

const QuipPools& banter_pools() { return store().banter; }
const QuipPools& caption_pools() { return store().captions; }

const std::vector<std::string>& caption_pool(const std::string& name) {
  // Static, so the reference returned for an unknown name stays valid after the call.
  static const std::vector<std::string> none;
  auto it = store().captions.find(name);
  return it == store().captions.end() ? none : it->second;
}

const std::vector<std::string>& tiebreak_lines() { return caption_pool("TIEBREAK_LINES"); }

std::string pick_tiebreak_line() {
  const auto& lines = tiebreak_lines();
  // The upper bound below is the last index, size - 1, which would be -1 for an empty pool; that
  // case is answered first.
  if (lines.empty()) return "";
  return lines[static_cast<std::size_t>(runtime::rand_int(0, static_cast<long long>(lines.size()) - 1))];
}

// Besides the placeholders allowed per event, this is the list of banter pools a file can replace:
// load_quips_from walks this table and not the file, so an event without a row here is ignored. An
// empty set means a line may use no placeholder.
const std::map<std::string, std::set<std::string>>& BANTER_PLACEHOLDERS() {
  static const std::map<std::string, std::set<std::string>> table{
      {"everyone_right", {}},
      {"everyone_wrong", {}},
      {"solo_correct", {"n"}},
      {"fast_answer", {"n", "secs"}},
      {"streak", {"n", "c"}},
      {"lead_change", {"n", "old"}},
      {"photo_finish", {"a", "b", "m"}},
      {"extending_lead", {"n", "gap"}},
      {"halfway", {"n"}},
      {"final_question", {"a", "b"}},
      {"wipeout_banked", {"n", "pot"}},
      {"wipeout_banked_big", {"n", "pot"}},
      {"wipeout_survived", {"n"}},
      {"guesswho_first_clue", {"n"}},
      {"guesswho_got_it", {"n", "c"}},
      {"guesswho_nobody", {}},
      {"potato_loser", {"n"}},
      {"race_win", {"n", "gain", "horse"}},
      {"race_loss", {"n", "stake"}},
  };
  return table;
}

// The same kind of table for the captions, which the file keeps under "server".
const std::map<std::string, std::set<std::string>>& QUIP_PLACEHOLDERS() {
  static const std::map<std::string, std::set<std::string>> table{
      {"CAP_CHAMPION", {"n"}},
      {"CAP_RUNNERUP", {"n", "w"}},
      {"CAP_CLOSE", {"a", "b", "m"}},
      {"CAP_MARGIN", {"a", "b", "m"}},
      {"CAP_UPSET", {"a", "b", "n"}},
      {"CAP_LIE", {"c", "n", "t"}},
      {"CAP_DRAW", {"p", "n"}},
      {"CAP_NUMBER", {"g", "n", "ans", "off"}},
      {"CAP_CONFIDENT", {"c", "r", "w"}},
      {"CAP_STREAK", {"c", "n"}},
      {"CAP_SPOON", {"n"}},
      {"CAP_TOTAL", {"t", "p"}},
      {"TIEBREAK_LINES", {}},
  };
  return table;
}

const std::vector<std::string>& HOST_QUIP_POOLS() {
  static const std::vector<std::string> names{"QUIPS_NAILED", "QUIPS_MIXED", "QUIPS_NONE"};
  return names;
}

const std::vector<std::string>& PLAYER_QUIP_POOLS() {
  static const std::vector<std::string> names{"PQ_RIGHT", "PQ_WRONG", "PQ_SLOW", "PQ_WIN", "PQ_LOSE"};
  return names;
}

Json quips_json() {
  auto group = [](const std::vector<std::string>& names) {
    Json g = Json::object();
    for (const auto& name : names) {
      auto it = store().client.find(name);
      // A name the store lacks still gets an empty list, so both groups carry all their keys.
      g[name] = it == store().client.end() ? Json::array() : Json(it->second);
    }
    return g;
  };
  return Json{{"host", group(HOST_QUIP_POOLS())}, {"player", group(PLAYER_QUIP_POOLS())}};
}

const std::vector<std::string>& QUIP_ERRORS() { return store().notes; }

// An empty result tells the caller to keep the lines it has. A null `allowed` turns the
// placeholder check off, as for the host and player pools.
std::vector<std::string> _clean_quip_pool(const std::string& name, const Json& value,
                                          const std::set<std::string>* allowed,
                                          std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  if (!value.is_array()) {
    notes.push_back(fmt::format("{}: expected a list, got {}", name, content::type_name(value)));
    return kept;
  }
  for (const auto& entry : value) {
    // Entries that are not text, and blank ones, are dropped without a note.
    if (!entry.is_string()) continue;
    std::string line = content::trim(entry.get<std::string>());
    if (line.empty()) continue;
    if (allowed) {
      auto names = template_names(line);
      std::set<std::string> unknown;
      if (!names) {
        unknown.insert("?");  // an unmatched brace: nothing we could fill safely
      } else {
        for (const auto& n : *names)
          if (!allowed->count(n)) unknown.insert(n);
      }
      // One bad placeholder costs only its own line. In "banter.streak", which allows n and c, a
      // line using {old} is left out and noted while its neighbours stay.
      if (!unknown.empty()) {
        notes.push_back(fmt::format("{}: skipped a line using unknown placeholder(s) {} — allowed here: {}", name,
                                    joined(unknown), joined(*allowed)));
        continue;
      }
    }
    kept.push_back(std::move(line));
  }
  return kept;
}

void reset_quips_for_tests() { store() = QuipStore{}; }

void load_quips_from(const std::vector<fs::path>& candidates) {
  // Lines are gathered in a separate store, so a reload starts from the built-in pools rather than
  // the last file's, and an exception on the way leaves the current store as it was.
  QuipStore fresh;
  auto& notes = fresh.notes;

  std::optional<fs::path> file;
  // The first path that exists is the one used. If it then proves unusable, the later ones are not
  // tried.
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::exists(c, ec)) {
      file = c;
      break;
    }
  }

  if (file) {
    std::string reason;
    auto doc = read_quip_file(*file, reason);
    if (!doc) {
      notes.push_back(fmt::format("{}: not usable ({}) — built-in quips kept", file->string(), reason));
    } else {
      if (const Json* server = section(*doc, "server")) {
        for (const auto& [pool, allowed] : QUIP_PLACEHOLDERS()) {
          auto it = server->find(pool);
          if (it == server->end()) continue;
          auto lines = _clean_quip_pool(pool, *it, &allowed, notes);
          if (!lines.empty()) fresh.captions[pool] = std::move(lines);
        }
      }
      if (const Json* banter = section(*doc, "banter")) {
        for (const auto& [event, allowed] : BANTER_PLACEHOLDERS()) {
          auto it = banter->find(event);
          if (it == banter->end()) continue;
          auto lines = _clean_quip_pool("banter." + event, *it, &allowed, notes);
          if (!lines.empty()) fresh.banter[event] = std::move(lines);
        }
      }
      auto client_group = [&](const char* key, const std::vector<std::string>& names) {
        const Json* group = section(*doc, key);
        if (!group) return;
        for (const auto& pool : names) {
          auto it = group->find(pool);
          if (it == group->end()) continue;
          auto lines = _clean_quip_pool(pool, *it, nullptr, notes);
          if (!lines.empty()) fresh.client[pool] = std::move(lines);
        }
      };
      client_group("host", HOST_QUIP_POOLS());
      client_group("player", PLAYER_QUIP_POOLS());
    }
  }

  // `notes` refers into the store being moved from, so from here on the notes are read through
  // store().
  store() = std::move(fresh);
  if (!store().notes.empty()) {
    std::string all;
    for (const auto& n : store().notes) {
      if (!all.empty()) all += " | ";
      all += n;
    }
    server_log()->warn("Quip notes: {}", all);
  }
}

void load_quips() {
  load_quips_from({content::CONTENT_DIR() / "quips.json", content::APPDIR() / "quips.json"});
}

}  // namespace ploverly
