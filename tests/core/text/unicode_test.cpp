#include "core/text/unicode.hpp"

#include <gtest/gtest.h>

#include "core/text/utf8.hpp"

namespace velquor::text {
namespace {

TEST(UnicodeSets, NamedMembers) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<uint32_t>(c);
  }
  // Look-alikes that are not White_Space: zero-width space, BOM, Mongolian vowel separator.
  for (char32_t c : {U'\u200B', U'\uFEFF', U'\u180E', U'\u001F', U'\u0000'}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_TRUE(is_control_character(U'\0'));
  EXPECT_TRUE(is_control_character(U'\x1F'));
  EXPECT_TRUE(is_control_character(U'\x7F'));
  EXPECT_TRUE(is_control_character(U'\u009F'));
  EXPECT_FALSE(is_control_character(U' '));
  EXPECT_FALSE(is_control_character(U'\u00A0'));
  EXPECT_FALSE(is_control_character(U'\u200B'));  // format character, not Cc
}

TEST(TrimUnicodeWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  EXPECT_EQ(trim_unicode_white_space(""), "");
  EXPECT_EQ(trim_unicode_white_space(" \t\n"), "");
  EXPECT_EQ(trim_unicode_white_space("\u3000\u00A0gpt-4o \u2028"), "gpt-4o");
  EXPECT_EQ(trim_unicode_white_space("\u0085a b\u205F"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u200Bkey\uFEFF"), "\u200Bkey\uFEFF");
  EXPECT_EQ(trim_unicode_white_space("\x01 key \x01"), "\x01 key \x01");  // controls are not blanks
  EXPECT_EQ(trim_unicode_white_space(" \xE2\x82 "), "\xE2\x82");          // invalid bytes stay
}

TEST(CharacterChecks, FindWhiteSpaceAndControlAnywhere) {
  EXPECT_FALSE(contains_unicode_white_space("sk-abc_DEF-123"));
  EXPECT_TRUE(contains_unicode_white_space("sk\u00A0abc"));
  EXPECT_TRUE(contains_unicode_white_space("sk\u3000"));
  EXPECT_FALSE(contains_control_character("a b\u00A0c"));
  EXPECT_TRUE(contains_control_character(std::string("a\0b", 3)));
  EXPECT_TRUE(contains_control_character("a\x7F"));
  EXPECT_TRUE(contains_control_character("a\u0085"));
  EXPECT_FALSE(contains_control_character("\xC2"));  // a broken lead byte decodes to U+FFFD
  EXPECT_TRUE(contains_white_space_or_control("a\tb"));
  EXPECT_TRUE(contains_white_space_or_control("a\x1B"));
  EXPECT_TRUE(contains_white_space_or_control("a\u2009b"));
  EXPECT_FALSE(contains_white_space_or_control("\xE4\xB8\xAD\xE6\x96\x87-model"));
}

TEST(RemoveControlCharacters, KeepsOnlyTheListedOnes) {
  const std::string reply = "O\x01K\r\n\tdone\x7F\u0085\u00A0!";
  EXPECT_EQ(remove_control_characters(reply), "OKdone\u00A0!");
  EXPECT_EQ(remove_control_characters(reply, U"\n"), "OK\ndone\u00A0!");
  EXPECT_EQ(remove_control_characters("a\xFF" "b"), "a\xFF" "b");
}

}  // namespace
}  // namespace velquor::text
