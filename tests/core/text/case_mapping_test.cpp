#include "core/text/case_mapping.hpp"

#include <gtest/gtest.h>

namespace velquor::text {
namespace {

TEST(ToLowerUnicode, UsesTheFullDefaultMapping) {
  EXPECT_EQ(to_lower_unicode("Claude_PZS8sxrjxfjjc"), "claude_pzs8sxrjxfjjc");
  EXPECT_EQ(to_lower_unicode("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");          // ÉTÉ
  EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");                          // İ grows to two
  EXPECT_EQ(to_lower_unicode("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");          // Deseret, beyond the BMP
  EXPECT_EQ(to_lower_unicode("a\xFFZ"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(to_lower_unicode(""), "");
}

}  // namespace
}  // namespace velquor::text
