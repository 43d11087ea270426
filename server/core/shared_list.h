#pragma once
// Room-wide lists (the lobby's players, the results' board) go to every phone.
// Each entry is serialised once per push and every phone's copy is assembled
// from those texts, so a push to N phones costs O(N) work plus the bytes,
// never O(N^2). Above LIST_FULL_MAX entries a phone gets a cut list: the top
// rows, its own row and its neighbours; the full count goes alongside.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/runtime/json.h"

namespace ploverly {

/// Lists up to this many entries go to every phone whole.
inline constexpr std::size_t LIST_FULL_MAX = 50;
/// Rows of a cut list: the top rows, and neighbours either side of the phone's own.
inline constexpr std::size_t LIST_CUT_TOP = 20;
inline constexpr std::size_t LIST_CUT_AROUND = 2;

/// The rows (ascending indices) a phone at `own` sees of a list of `total`:
/// every row up to LIST_FULL_MAX, otherwise the top rows plus its own row and
/// neighbours (the top rows only when it is not on the list).
std::vector<std::size_t> cut_rows(std::size_t total, std::optional<std::size_t> own);

/// A message as frames carry it: bad UTF-8 in a name is replaced, never thrown.
std::string json_text(const Json& j);

/// A list serialised entry by entry, once.
class SharedList {
 public:
  explicit SharedList(const Json& list);
  /// The same with each entry's text made by `text` (a lighter copy of it, say).
  SharedList(const Json& list, const std::function<std::string(const Json&)>& text);
  std::size_t size() const { return entries_.size(); }
  /// Whether phones get a cut of this list rather than the whole of it.
  bool cut() const { return entries_.size() > LIST_FULL_MAX; }
  /// The JSON text of the rows the phone at `own` sees (see cut_rows).
  std::string text_for(std::optional<std::size_t> own) const;
  /// The same text added to the end of `out`.
  void append_to(std::string& out, std::optional<std::size_t> own) const;
  /// No phone's text of the list is longer than this (room to reserve).
  std::size_t longest_text() const { return longest_; }

 private:
  std::vector<std::string> entries_;
  std::string whole_;  ///< the whole list's text, for lists that are never cut
  std::size_t longest_ = 2;
};

/// `head` is the text of an object (its closing brace included), `tail` the
/// text of another; returns the text of one object holding head's members
/// then tail's, as if one object had been built and serialised.
std::string join_objects(std::string_view head, std::string_view tail);

/// Serialise `msg` with the value of `key` replaced by the ready JSON text
/// `value` (the member is added at the end when msg lacks it). A string in
/// msg that merely looks like the placeholder is left alone.
std::string splice_member(Json msg, const std::string& key, std::string_view value);

/// The same for several members at once, each (key, ready JSON text).
std::string splice_members(Json msg, const std::vector<std::pair<std::string, std::string_view>>& values);

}  // namespace ploverly
