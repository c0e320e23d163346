#include "core/text/wtf8.hpp"

#include <gtest/gtest.h>

namespace velquor::text {
namespace {

TEST(Wtf8, CarriesEveryUtf16TextThereAndBack) {
  const std::u16string samples[] = {u"", u"C:\\Users\\u", u"\u65E5\u672C", u"\U0001F600",
                                    std::u16string{u'a', char16_t(0xD800), u'b'},
                                    std::u16string{char16_t(0xDC00), char16_t(0xD800)}};
  for (const std::u16string& sample : samples) EXPECT_EQ(wtf8_to_utf16(utf16_to_wtf8(sample)), sample);
  EXPECT_EQ(utf16_to_wtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_wtf8(std::u16string{char16_t(0xD800)}), "\xED\xA0\x80");
}

TEST(Wtf8, ReadsInvalidBytesAsReplacementCharacters) {
  EXPECT_EQ(wtf8_to_utf16("a\xFF"
                          "b"),
            u"a\uFFFDb");
  // Two encoded halves of a pair join into the one character.
  EXPECT_EQ(wtf8_to_utf16("\xED\xA0\xBD\xED\xB8\x80"), u"\U0001F600");
}

}  // namespace
}  // namespace velquor::text
