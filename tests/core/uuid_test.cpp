#include "core/uuid.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace velquor {
namespace {

constexpr UuidBytes sample{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                           0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ParseUuid, AcceptsTheFourFormsInEitherCase) {
  for (const std::string text : {"123e4567e89b12d3a456426614174000", "123e4567-e89b-12d3-a456-426614174000",
                                 "{123e4567-e89b-12d3-a456-426614174000}",
                                 "urn:uuid:123e4567-e89b-12d3-a456-426614174000"}) {
    EXPECT_EQ(parse_uuid(text), sample) << text;
    std::string upper_digits = upper(text);
    if (text.starts_with("urn:uuid:")) upper_digits.replace(0, 9, "urn:uuid:");
    EXPECT_EQ(parse_uuid(upper_digits), sample) << upper_digits;
  }
  EXPECT_EQ(parse_uuid("123E4567-e89B-12d3-A456-426614174000"), sample);  // mixed case
  EXPECT_EQ(parse_uuid("00000000-0000-0000-0000-000000000000"), UuidBytes{});
  UuidBytes all_ones;
  all_ones.fill(0xff);
  EXPECT_EQ(parse_uuid("ffffffffffffffffffffffffffffffff"), all_ones);
}

TEST(ParseUuid, RefusesEveryOtherShape) {
  for (const std::string text : {
           "",
           "{123e4567e89b12d3a456426614174000}",            // braces around the 32-digit form
           " 123e4567-e89b-12d3-a456-426614174000",         // blank before
           "123e4567-e89b-12d3-a456-426614174000 ",         // blank after
           "123e4567-e89b-12d3-a456-426614174000\n",
           "URN:UUID:123e4567-e89b-12d3-a456-426614174000",  // upper-case prefix
           "urn:UUID:123e4567-e89b-12d3-a456-426614174000",
           "urn:uuid:123e4567e89b12d3a456426614174000",      // prefix before the 32-digit form
           "urn:uuid:{123e4567-e89b-12d3-a456-426614174000}",
           "123e4567e-89b-12d3-a456-426614174000",          // hyphen one place late
           "123e456-7e89b-12d3-a456-426614174000",          // hyphen one place early
           "123e4567-e89b-12d3-a4564-26614174000",
           "123e4567+e89b-12d3-a456-426614174000",          // not a hyphen
           "123e4567-e89b-12d3-a456-42661417400g",          // not hexadecimal
           "123e4567-e89b-12d3-a456-4266141740 0",
           "x23e4567e89b12d3a456426614174000",
           "123e4567e89b12d3a45642661417400",               // 31 digits
           "123e4567e89b12d3a4564266141740000",             // 33 digits
           "(123e4567-e89b-12d3-a456-426614174000)",
           "{123e4567-e89b-12d3-a456-426614174000",
           "123e4567-e89b-12d3-a456-426614174000}",
           "123e4567-e89b-12d3-a456-426614174\xEF\xBC\x90",  // full-width digit zero, 36 bytes
       }) {
    EXPECT_FALSE(parse_uuid(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(is_uuid_text(text)) << '"' << text << '"';
  }
  EXPECT_FALSE(is_uuid_text(std::string("123e4567-e89b-12d3-a456-42661417400\0", 36)));
}

TEST(FormatUuid, WritesLowerCaseHyphenatedText) {
  EXPECT_EQ(format_uuid(sample), "123e4567-e89b-12d3-a456-426614174000");
  EXPECT_EQ(format_uuid(UuidBytes{}), "00000000-0000-0000-0000-000000000000");
}

// Stands in for the platform's random source, which core does not see.
struct SequenceSource {
  bool works = true;
  bool fill(unsigned char* out, std::size_t size) const {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(0xF0 + i);
    return works;
  }
};

TEST(NewUuidV4, SetsVersionFourAndVariantTenOverTheRandomBytes) {
  EXPECT_EQ(new_uuid_v4(SequenceSource{}).value(), "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff");
  EXPECT_EQ(format_uuid_v4(UuidBytes{}), "00000000-0000-4000-8000-000000000000");
  const Result<std::string> failed = new_uuid_v4(SequenceSource{false});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), make_app_error("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true));
}

}  // namespace
}  // namespace velquor
