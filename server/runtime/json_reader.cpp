#include "server/runtime/json_reader.h"

#include <utility>
#include <vector>

namespace ploverly {

namespace {

// Builds the value as the library's own reader does, one event at a time,
// and says stop (returns false) at the first limit passed. The library's
// parser keeps its own stack, so no nesting reaches the C++ stack either.
class BoundedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BoundedBuilder(Json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(number_integer_t v) { return add(v); }
  bool number_unsigned(number_unsigned_t v) { return add(v); }
  bool number_float(number_float_t v, const string_t&) { return add(v); }
  bool string(string_t& v) { return add(std::move(v)); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Level& level = open_.back();
    if (++level.count > limits_.max_members) return stop(JsonProblem::too_many_members);
    // A key given twice keeps its first place and takes its last value.
    member_ = &level.value->get_ref<Json::object_t&>()[std::move(k)];
    return true;
  }

  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) {
    if (problem_ == JsonProblem::none) {
      problem_ = JsonProblem::not_json;
      message_ = e.what();
      at_ = at;
    }
    return false;
  }

  JsonProblem problem() const { return problem_; }
  std::string message() const { return message_; }
  std::size_t at() const { return at_; }

 private:
  struct Level {
    Json* value;
    std::size_t count;  // members or items so far
  };

  bool stop(JsonProblem p) {
    problem_ = p;
    return false;
  }

  // Puts a value where the text has reached: the whole document, the next
  // item of the open list, or the member whose key came last.
  template <class V>
  Json* place(V&& v) {
    if (open_.empty()) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Level& level = open_.back();
    if (level.value->is_array()) {
      if (++level.count > limits_.max_items) {
        stop(JsonProblem::too_many_items);
        return nullptr;
      }
      auto& items = level.value->get_ref<Json::array_t&>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *member_ = Json(std::forward<V>(v));
    return member_;
  }

  template <class V>
  bool add(V&& v) {
    return place(std::forward<V>(v)) != nullptr;
  }

  bool open(Json::value_t kind) {
    if (static_cast<int>(open_.size()) >= limits_.max_depth) return stop(JsonProblem::too_deep);
    Json* at = place(kind);
    if (!at) return false;
    open_.push_back({at, 0});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  const JsonLimits& limits_;
  std::vector<Level> open_;
  Json* member_ = nullptr;
  JsonProblem problem_ = JsonProblem::none;
  std::string message_;
  std::size_t at_ = 0;
};

}  // namespace

JsonRead read_json(std::string_view text, const JsonLimits& limits) {
  JsonRead out;
  if (text.size() > limits.max_bytes) {
    out.problem = JsonProblem::too_long;
    return out;
  }
  Json value;
  BoundedBuilder builder(value, limits);
  bool read = false;
  try {
    read = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const Json::parse_error& e) {
    // The library reports every fault through parse_error; this is a guard.
    out.problem = JsonProblem::not_json;
    out.parser_message = e.what();
    out.parser_at = e.byte;
    return out;
  }
  if (!read) {
    out.problem = builder.problem() == JsonProblem::none ? JsonProblem::not_json : builder.problem();
    out.parser_message = builder.message();
    out.parser_at = builder.at();
    return out;
  }
  out.value = std::move(value);
  return out;
}

std::string describe(JsonProblem problem, const JsonLimits& limits) {
  switch (problem) {
    case JsonProblem::none:
      return "no problem";
    case JsonProblem::too_long:
      return "longer than " + std::to_string(limits.max_bytes) + " bytes";
    case JsonProblem::too_deep:
      return "lists or objects nested more than " + std::to_string(limits.max_depth) + " levels deep";
    case JsonProblem::too_many_members:
      return "an object with more than " + std::to_string(limits.max_members) + " members";
    case JsonProblem::too_many_items:
      return "a list with more than " + std::to_string(limits.max_items) + " items";
    case JsonProblem::not_json:
      break;
  }
  return "not JSON";
}

}  // namespace ploverly
