/*
 * Serialises the entries of a list once, then assembles each recipient's message by joining
 * finished pieces of text. A SharedList holds the entry texts, cut_rows picks which of them a
 * given phone sees, and append_to joins those with commas inside brackets. The splice functions
 * then put such text into a message in place of a marker, which avoids parsing it again. Ready
 * text is normally copied unchecked, so callers must pass valid JSON.
 */
#include "server/core/shared_list.h"

#include <algorithm>

namespace ploverly {

namespace {
// Stands in for a spliced value until the text goes in. No text a person can
// type serialises to it by accident; a look-alike is caught below anyway.
const std::string PLACEHOLDER = std::string("\x00", 1) + "spliced\x01";
}  // namespace

// The compact form matters to splice_members, which searches the message for key, colon and value
// with no space between them. UTF-8 text is kept as it is rather than escaped.
std::string json_text(const Json& j) { return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace); }

std::vector<std::size_t> cut_rows(std::size_t total, std::optional<std::size_t> own) {
  std::vector<std::size_t> rows;
  if (total <= LIST_FULL_MAX) {
    rows.resize(total);
    for (std::size_t i = 0; i < total; ++i) rows[i] = i;
    return rows;
  }
  for (std::size_t i = 0; i < LIST_CUT_TOP; ++i) rows.push_back(i);
  if (own && *own < total) {
    // The test before the subtraction stops an unsigned wrap for rows 0 and 1, and the outer max
    // keeps top rows from being listed twice. With 60 rows, own 21 starts at 20 and adds 20 to 23;
    // own 5 also starts at 20, already past 7, and adds nothing.
    const std::size_t from = std::max(*own >= LIST_CUT_AROUND ? *own - LIST_CUT_AROUND : 0, LIST_CUT_TOP);
    for (std::size_t i = from; i < total && i <= *own + LIST_CUT_AROUND; ++i) rows.push_back(i);
  }
  return rows;
}

SharedList::SharedList(const Json& list) : SharedList(list, [](const Json& entry) { return json_text(entry); }) {}

SharedList::SharedList(const Json& list, const std::function<std::string(const Json&)>& text) {
  // A value that is not an array leaves no entries, so its text is "[]" and longest_ stays at 2,
  // the two brackets.
  if (!list.is_array()) return;
  entries_.reserve(list.size());
  for (const auto& entry : list) entries_.push_back(text(entry));
  if (!cut()) {
    // whole_ is still empty at this point, so text_for assembles the list here; later calls return
    // the stored text.
    whole_ = text_for(std::nullopt);
    longest_ = whole_.size();
    return;
  }
  // The top rows, then at most a window of the longest entries.
  std::size_t widest = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i < LIST_CUT_TOP) longest_ += entries_[i].size() + 1;
    widest = std::max(widest, entries_[i].size() + 1);
  }
  // The window has at most five rows, each counted at the widest entry plus a comma. Sixty entries
  // of 99 bytes give 2 + 20 * 100 + 5 * 100 = 2502.
  longest_ += (2 * LIST_CUT_AROUND + 1) * widest;
}

std::string SharedList::text_for(std::optional<std::size_t> own) const {
  if (!cut() && !whole_.empty()) return whole_;
  std::string out;
  append_to(out, own);
  return out;
}

void SharedList::append_to(std::string& out, std::optional<std::size_t> own) const {
  if (!cut() && !whole_.empty()) {
    out += whole_;
    return;
  }
  const auto rows = cut_rows(entries_.size(), own);
  std::size_t bytes = 2;
  for (auto i : rows) bytes += entries_[i].size() + 1;
  out.reserve(out.size() + bytes);
  out += '[';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k) out += ',';
    out += entries_[rows[k]];
  }
  out += ']';
}

std::string join_objects(std::string_view head, std::string_view tail) {
  // Both are "{...}": drop head's closing brace and tail's opening one.
  const bool head_empty = head.size() <= 2;
  const bool tail_empty = tail.size() <= 2;
  // Two characters or fewer means "{}" or nothing, where adding a comma would produce broken JSON.
  // Otherwise {"a":1} and {"b":2} become {"a":1,"b":2}. Keys are not compared, so one present in
  // both would appear twice.
  if (head_empty) return std::string(tail);
  if (tail_empty) return std::string(head);
  std::string out;
  out.reserve(head.size() + tail.size());
  out.append(head.substr(0, head.size() - 1));
  out += ',';
  out.append(tail.substr(1));
  return out;
}

std::string splice_member(Json msg, const std::string& key, std::string_view value) {
  return splice_members(std::move(msg), {{key, value}});
}

// Each value's key is first given a numbered marker, the message is serialised, and the markers
// are then swapped for the ready texts. If a key is listed twice, its first marker is overwritten
// and not found, so the plain path below runs and the last value wins.
std::string splice_members(Json msg, const std::vector<std::pair<std::string, std::string_view>>& values) {
  std::vector<std::string> marks;
  marks.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string holder = PLACEHOLDER + std::to_string(i);
    msg[values[i].first] = holder;
    // The mark includes the key, so a string equal to the marker under a different key does not
    // match.
    marks.push_back(json_text(Json(values[i].first)) + ":" + json_text(Json(holder)));
  }
  std::string text = json_text(msg);
  // Where each placeholder sits; any that is missing or found twice means
  // someone's text copied one, and the message is built the plain way.
  std::vector<std::pair<std::size_t, std::size_t>> at;  // (offset, value index)
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto pos = text.find(marks[i]);
    if (pos == std::string::npos || text.find(marks[i], pos + 1) != std::string::npos) {
      // Parsing throws if a value is not valid JSON, whereas the splicing path would copy it
      // through.
      for (const auto& [key, value] : values) msg[key] = Json::parse(value);
      return json_text(msg);
    }
    at.emplace_back(pos, i);
  }
  // Members may stand in the message in another order than in values, and the copy below moves
  // strictly from left to right.
  std::sort(at.begin(), at.end());
  std::size_t bytes = text.size();
  for (const auto& [key, value] : values) bytes += value.size();
  std::string out;
  out.reserve(bytes);
  std::size_t from = 0;
  for (const auto& [pos, i] : at) {
    out.append(text, from, pos - from);
    // The mark covered the key as well, so the key and colon are written again before the value.
    out += json_text(Json(values[i].first));
    out += ':';
    out.append(values[i].second);
    from = pos + marks[i].size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace ploverly
