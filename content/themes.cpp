// The colour themes that the pages' stylesheet defines.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "content/appdirs.h"
#include "content/contentdirs.h"
#include "content/text_util.h"

namespace ploverly::content {

namespace {

// Heads the list of installed themes even when the stylesheet is missing, and is what room_theme()
// falls back to.
constexpr std::string_view DEFAULT_THEME = "midnight";

bool theme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::mutex g_mutex;
// Unset until the first load; THEMES() fills it on demand and load_themes() replaces it, both
// under g_mutex.
std::optional<std::vector<std::string>> g_themes;

}  // namespace

std::vector<std::string> _installed_themes() {
  std::vector<std::string> themes{std::string(DEFAULT_THEME)};
  std::ifstream in(WEB() / "static" / "themes.css", std::ios::binary);
  if (!in) return themes;
  std::ostringstream buf;
  buf << in.rdbuf();
  const std::string css = buf.str();
  if (in.bad() || !is_utf8(css)) return themes;

  // Every [data-theme="NAME"] attribute selector, in order of first appearance.
  constexpr std::string_view OPEN = "[data-theme=\"";
  for (std::size_t pos = css.find(OPEN); pos != std::string::npos; pos = css.find(OPEN, pos + 1)) {
    std::size_t i = pos + OPEN.size();
    const std::size_t start = i;
    while (i < css.size() && theme_char(css[i])) ++i;
    // The name must be non-empty and closed by a quote and a bracket: [data-theme="dusk"] yields
    // dusk, while [data-theme="Dusk"] stops at the capital with nothing read and is skipped.
    if (i == start || i + 1 >= css.size() || css[i] != '"' || css[i + 1] != ']') continue;
    std::string name = css.substr(start, i - start);
    if (std::find(themes.begin(), themes.end(), name) == themes.end()) themes.push_back(std::move(name));
  }
  return themes;
}

const std::vector<std::string>& load_themes() {
  // Read before the lock is taken, so slow file access does not hold up other callers.
  auto themes = _installed_themes();
  std::lock_guard lock(g_mutex);
  g_themes = std::move(themes);
  return *g_themes;
}

const std::vector<std::string>& THEMES() {
  {
    // The inner block releases the lock before load_themes() takes it; std::mutex is not
    // recursive, so holding it across that call would deadlock.
    std::lock_guard lock(g_mutex);
    if (g_themes) return *g_themes;
  }
  return load_themes();
}

std::string room_theme(const Json& settings) {
  std::string name;
  if (settings.is_object()) {
    // Null becomes empty text and so gives the default; a number is looked up by its decimal text.
    if (auto it = settings.find("theme"); it != settings.end()) name = as_text(*it);
  }
  if (name.empty()) return std::string(DEFAULT_THEME);
  const auto& themes = THEMES();
  if (std::find(themes.begin(), themes.end(), name) == themes.end()) return std::string(DEFAULT_THEME);
  return name;
}

}  // namespace ploverly::content
