// Our UTF-8 repair and Unicode sets checked against ICU, which carries the Unicode Character
// Database (the Linux build only: the Windows build has no ICU).
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velquor::text {
namespace {

// ICU substitutes maximal subparts too; random byte strings biased towards UTF-8 lead and
// continuation bytes must repair to the same text in both.
TEST(Utf8, RepairAgreesWithIcuOnRandomBytes) {
  std::mt19937 rng(20240611);
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                       0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) {
      bytes.push_back(static_cast<char>(rng() % 3 == 0 ? rng() % 256 : interesting[rng() % sizeof interesting]));
    }
    std::u16string icu(bytes.size() + 1, u'\0');
    int32_t icu_length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(icu.data(), static_cast<int32_t>(icu.size()), &icu_length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, &substitutions, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu.resize(static_cast<std::size_t>(icu_length));
    const std::string ours = make_valid_utf8(bytes);
    ASSERT_EQ(to_utf16(ours), icu) << testing::PrintToString(bytes);
    ASSERT_EQ(to_utf16(bytes), icu) << testing::PrintToString(bytes);
    ASSERT_EQ(is_valid_utf8(bytes), substitutions == 0) << testing::PrintToString(bytes);
    ASSERT_EQ(utf16_length(bytes), icu.size());
  }
}

// ICU carries the Unicode Character Database; both sets must match it at every code point.
TEST(UnicodeSets, MatchTheCharacterDatabaseEverywhere) {
  int white_space = 0;
  int control = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool icu_white = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
    const bool icu_control = u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
    ASSERT_EQ(is_unicode_white_space(c), icu_white) << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(is_control_character(c), icu_control) << std::hex << static_cast<uint32_t>(c);
    white_space += icu_white;
    control += icu_control;
  }
  EXPECT_EQ(white_space, 25);
  EXPECT_EQ(control, 65);
}

}  // namespace
}  // namespace velquor::text
