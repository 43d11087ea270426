// Reading whole numbers out of a page's message: every kind of value a page
// may send, and the edges where a long long runs out.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "server/core/msg_fields.h"

namespace ploverly {
namespace {

constexpr long long MAX = std::numeric_limits<long long>::max();
constexpr long long MIN = std::numeric_limits<long long>::min();

TEST(MsgFields, WholeNumbersSaturateAtTheEdgesOfTheirRangeWhateverTheirKind) {
  struct Case {
    const char* json;  // as it arrives in a message
    std::optional<long long> want;
  } cases[] = {
      // Numbers that the parser keeps unsigned: 2^63 up to 2^64 - 1.
      {"9223372036854775807", MAX},
      {"9223372036854775808", MAX},
      {"18446744073709551615", MAX},
      {"-9223372036854775808", MIN},
      {"-9223372036854775807", MIN + 1},
      {"42", 42},
      // Fractions cut toward zero, and saturate only past the range.
      {"2.9", 2},
      {"-2.9", -2},
      {"9.2e18", 9200000000000000000LL},
      {"9223372036854775808.0", MAX},
      {"1e19", MAX},
      {"18446744073709551616", MAX},  // past 2^64: read as a fraction
      {"-1e19", MIN},
      {"-9223372036854775808.0", MIN},
      {"1e400", std::nullopt},  // not a finite number: the parser refuses it anyway
      // Text holding a whole number.
      {"\"9223372036854775807\"", MAX},
      {"\"9223372036854775800\"", 9223372036854775800LL},
      {"\"9223372036854775808\"", MAX},
      {"\"99999999999999999999999\"", MAX},
      {"\"-9223372036854775808\"", MIN},
      {"\"-9223372036854775800\"", -9223372036854775800LL},
      {"\"-9223372036854775809\"", MIN},
      {"\" +7 \"", 7},
      {"\"-0\"", 0},
      {"\"-\"", std::nullopt},
      {"\"1.5\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"true", 1},
      {"false", 0},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json v = Json::parse(c.json, nullptr, false);
    if (v.is_discarded()) {
      EXPECT_FALSE(c.want.has_value()) << c.json;
      continue;
    }
    EXPECT_EQ(msg::as_int(v), c.want) << c.json;
  }
}

TEST(MsgFields, NarrowedToIntTheyStillSaturate) {
  EXPECT_EQ(msg::as_int32(Json::parse("18446744073709551615")), std::numeric_limits<int>::max());
  EXPECT_EQ(msg::as_int32(Json::parse("9223372036854775808")), std::numeric_limits<int>::max());
  EXPECT_EQ(msg::as_int32(Json::parse("-9223372036854775808")), std::numeric_limits<int>::min());
  EXPECT_EQ(msg::as_int32(Json::parse("-3")), -3);
}

}  // namespace
}  // namespace ploverly
