#include "core/semver.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(ParseSemver, ReadsTheThreeNumbersAndTheOptionalParts) {
  EXPECT_EQ(parse_semver("1.2.3"), (SemVer{1, 2, 3, "", ""}));
  EXPECT_EQ(parse_semver("0.0.0"), (SemVer{0, 0, 0, "", ""}));
  EXPECT_EQ(parse_semver("1.0.0-alpha.1+build.007"), (SemVer{1, 0, 0, "alpha.1", "build.007"}));
  EXPECT_EQ(parse_semver("1.0.0+x-y"), (SemVer{1, 0, 0, "", "x-y"}));
  EXPECT_EQ(parse_semver("1.0.0-rc-1"), (SemVer{1, 0, 0, "rc-1", ""}));
  EXPECT_EQ(parse_semver("18446744073709551615.0.0")->major, UINT64_MAX);
}

TEST(ParseSemver, RefusesEverythingElse) {
  for (const char* text : {"", "latest", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3",
                           "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.-3", "+1.2.3",
                           "18446744073709551616.0.0", "1..3"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

}  // namespace
}  // namespace velquor
