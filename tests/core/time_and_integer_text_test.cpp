// The result time forms and the integer texts.

#include <gtest/gtest.h>

#include "core/text/integer_text.hpp"
#include "core/time/rfc3339.hpp"

namespace velquor {
namespace {

using namespace std::chrono;

time_text::TimePoint at(long long seconds, long long nanos) {
  return time_text::TimePoint{} + std::chrono::seconds(seconds) + nanoseconds(nanos);
}

TEST(TimeText, ThreeFormsInUtc) {
  struct Case {
    long long seconds, nanos;
    const char *read, *record, *check;
  };
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00"},
      {1797367993, 500'000'000, "2026-12-15T20:53:13.500Z", "2026-12-15T20:53:13Z", "2026-12-15T20:53:13.500+00:00"},
      {1797367993, 123'456'000, "2026-12-15T20:53:13.123Z", "2026-12-15T20:53:13Z", "2026-12-15T20:53:13.123456+00:00"},
      {1797367993, 1, "2026-12-15T20:53:13.000Z", "2026-12-15T20:53:13Z", "2026-12-15T20:53:13.000000001+00:00"},
      // A leap day and the last nanosecond of a year.
      {951782400, 999'999'999, "2000-02-29T00:00:00.999Z", "2000-02-29T00:00:00Z", "2000-02-29T00:00:00.999999999+00:00"},
      // Before 1970 the second still rounds down.
      {-1, 250'000'000, "1969-12-31T23:59:59.250Z", "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.250+00:00"},
  };
  for (const auto& c : cases) {
    auto t = at(c.seconds, c.nanos);
    EXPECT_EQ(time_text::read_time(t), c.read);
    EXPECT_EQ(time_text::record_time(t), c.record);
    EXPECT_EQ(time_text::check_time(t), c.check);
  }
}

TEST(IntegerText, SignedAmountsAndUnsigned128BitSums) {
  for (const char* ok : {"0", "-0", "-5", "7", "123456789012345678901234567890123456789012345"}) {
    EXPECT_TRUE(integer_text::is_signed_integer_text(ok)) << ok;
  }
  for (const char* bad : {"", "-", "01", "-01", "+5", "1.0", "1e3", " 1", "1 "}) {
    EXPECT_FALSE(integer_text::is_signed_integer_text(bad)) << bad;
  }
  const auto max = integer_text::parse_u128("340282366920938463463374607431768211455");
  ASSERT_TRUE(max);
  EXPECT_EQ(integer_text::to_decimal(*max), "340282366920938463463374607431768211455");
  EXPECT_FALSE(integer_text::parse_u128("340282366920938463463374607431768211456"));
  EXPECT_FALSE(integer_text::parse_u128("-1"));
  EXPECT_FALSE(integer_text::checked_add(*max, 1));
  auto sum = integer_text::checked_add(*integer_text::parse_u128("18446744073709551615"), 1);
  ASSERT_TRUE(sum);
  EXPECT_EQ(integer_text::to_decimal(*sum), "18446744073709551616");
  EXPECT_EQ(integer_text::to_decimal(0), "0");
}

}  // namespace
}  // namespace velquor
