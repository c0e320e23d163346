#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velquor::text {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::u32string scalars;  // U+FFFD once per maximal invalid subpart
};

const std::u32string R = U"\uFFFD";

class Utf8Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, ValidatesDecodesAndRepairs) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  EXPECT_EQ(decode_scalars(c.bytes), c.scalars);
  EXPECT_EQ(scalar_count(c.bytes), c.scalars.size());
  const std::string repaired = make_valid_utf8(c.bytes);
  EXPECT_EQ(repaired, encode_scalars(c.scalars));
  EXPECT_TRUE(is_valid_utf8(repaired));
  if (c.valid) {
    EXPECT_EQ(repaired, c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    testing::Values(
        Utf8Case{"empty", "", true, U""},
        Utf8Case{"ascii", "abc", true, U"abc"},
        Utf8Case{"nul_is_valid", std::string("a\0b", 3), true, std::u32string(U"a\0b", 3)},
        Utf8Case{"two_byte_bounds", "\xC2\x80\xDF\xBF", true, U"\u0080\u07FF"},
        Utf8Case{"three_byte_bounds", "\xE0\xA0\x80\xEF\xBF\xBF", true, U"\u0800\uFFFF"},
        Utf8Case{"around_surrogates", "\xED\x9F\xBF\xEE\x80\x80", true, U"\uD7FF\uE000"},
        Utf8Case{"four_byte_bounds", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, U"\U00010000\U0010FFFF"},
        Utf8Case{"chinese_and_emoji", "\xE4\xB8\xAD\xF0\x9F\x98\x80", true, U"\u4E2D\U0001F600"},
        Utf8Case{"overlong_nul", "\xC0\x80", false, R + R},
        Utf8Case{"overlong_two_byte_c1", "\xC1\xBF", false, R + R},
        Utf8Case{"overlong_three_byte", "\xE0\x80\x80", false, R + R + R},
        Utf8Case{"overlong_three_byte_top", "\xE0\x9F\xBF", false, R + R + R},
        Utf8Case{"overlong_four_byte", "\xF0\x80\x80\x80", false, R + R + R + R},
        Utf8Case{"overlong_four_byte_top", "\xF0\x8F\xBF\xBF", false, R + R + R + R},
        Utf8Case{"surrogate_high", "\xED\xA0\x80", false, R + R + R},
        Utf8Case{"surrogate_low", "\xED\xBF\xBF", false, R + R + R},
        Utf8Case{"above_10ffff", "\xF4\x90\x80\x80", false, R + R + R + R},
        Utf8Case{"lead_f5", "\xF5\x80\x80\x80", false, R + R + R + R},
        Utf8Case{"bytes_fe_ff", "\xFE\xFF", false, R + R},
        Utf8Case{"lone_continuation", "a\x80" "b", false, U"a" + R + U"b"},
        Utf8Case{"truncated_at_end", "a\xE2\x82", false, U"a" + R},
        Utf8Case{"truncated_emoji_at_end", "\xF0\x9F\x98", false, R},
        Utf8Case{"truncated_before_ascii", "\xE2\x82" "A", false, R + U"A"},
        Utf8Case{"truncated_before_lead", "\xF0\x9F\xE4\xB8\xAD", false, R + U"\u4E2D"},
        // The example table of the Unicode standard for substituting maximal subparts.
        Utf8Case{"unicode_table_3_8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
                 U"a" + R + R + R + U"b" + R + U"c" + R + R + U"d"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8, EncodeScalarWritesShortestFormAndReplacesNonScalars) {
  std::string out;
  for (char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    out.clear();
    encode_scalar(out, c);
    EXPECT_TRUE(is_valid_utf8(out));
    EXPECT_EQ(decode_scalars(out), std::u32string(1, c));
  }
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    out.clear();
    encode_scalar(out, c);
    EXPECT_EQ(out, "\xEF\xBF\xBD");
  }
}

TEST(Utf8, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("ab"), 2u);
  EXPECT_EQ(utf16_length("\xE4\xB8\xAD\xE6\x96\x87"), 2u);          // 中文
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80" "a"), 3u);              // 😀a
  EXPECT_EQ(to_utf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Utf8, PrefixAndSuffixNeverSplitACharacter) {
  const std::string text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";  // a 中 😀 b
  EXPECT_EQ(prefix_scalars(text, 0), "");
  EXPECT_EQ(prefix_scalars(text, 2), "a\xE4\xB8\xAD");
  EXPECT_EQ(prefix_scalars(text, 3), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(prefix_scalars(text, 99), text);
  EXPECT_EQ(suffix_scalars(text, 0), "");
  EXPECT_EQ(suffix_scalars(text, 2), "\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(suffix_scalars(text, 4), text);
  EXPECT_EQ(suffix_scalars(text, 99), text);
  // An invalid run counts as the one character it is repaired to.
  const std::string broken = "x\xE2\x82y";
  EXPECT_EQ(prefix_scalars(broken, 2), "x\xE2\x82");
  EXPECT_EQ(suffix_scalars(broken, 2), "\xE2\x82y");
}

}  // namespace
}  // namespace velquor::text
