/*
 * Draws 4000 UUIDs from the system random source. Each must parse, format back to the same text,
 * carry the version-4 and variant bits, and never repeat.
 */
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/uuid.hpp"

namespace velquor::platform {
namespace {

TEST(SystemRandom, GivesUuidsThatDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 4000; ++i) {
    const Result<std::string> text = new_uuid_v4(system_random());
    ASSERT_TRUE(text.has_value());
    const std::optional<UuidBytes> bytes = parse_uuid(*text);
    ASSERT_TRUE(bytes.has_value()) << *text;
    EXPECT_EQ(format_uuid(*bytes), *text);  // lower case, hyphenated
    // The high nibble of byte 6 is the version; the top two bits of byte 8 are the variant.
    EXPECT_EQ((*bytes)[6] >> 4, 4) << *text;
    EXPECT_EQ((*bytes)[8] >> 6, 0b10) << *text;
    EXPECT_TRUE(seen.insert(*text).second) << "repeated " << *text;
  }
}

}  // namespace
}  // namespace velquor::platform
