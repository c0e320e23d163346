/*
 * Checks mask_secret against a table of secrets and expected masks. Below eight characters the
 * result is four dots only. From eight to eleven, two characters are kept at each end around six
 * dots; from twelve on, six are kept at the start and four at the end. Length counts UTF-8
 * characters, not bytes, and the input string is left unmodified.
 */
#include "core/mask_secret.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

struct MaskCase {
  const char* name;
  std::string secret;
  std::string masked;
};

class MaskSecret : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecret, ShowsOnlyTheEnds) { EXPECT_EQ(mask_secret(GetParam().secret), GetParam().masked); }

// The last argument names each instance by its name field, so a failure reports which table row
// broke.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskSecret,
    testing::Values(
        MaskCase{"empty", "", "••••"},
        MaskCase{"one", "a", "••••"},
        MaskCase{"seven", "abcdefg", "••••"},
        MaskCase{"eight", "abcdefgh", "ab••••••gh"},
        MaskCase{"eleven", "abcdefghijk", "ab••••••jk"},
        MaskCase{"twelve", "abcdefghijkl", "abcdef••••••ijkl"},
        MaskCase{"long_key", "sk-0123456789abcdefghijklmnopqrstuvwxyz", "sk-012••••••wxyz"},
        // 8 characters, 24 bytes: counted as 8, whole characters at each end.
        MaskCase{"eight_chinese", "一二三四五六七八", "一二••••••七八"},
        MaskCase{"seven_chinese", "一二三四五六七", "••••"},
        MaskCase{"twelve_mixed_emoji", "😀b😁d😂f😃h😄j😅l", "😀b😁d😂f••••••😄j😅l"},
        MaskCase{"eight_emoji", "😀😁😂😃😄😅😆😇", "😀😁••••••😆😇"},
        // An invalid sequence counts as one character and is shown repaired.
        MaskCase{"invalid_bytes", "\xFF" "bcdefg\xE2\x82", "\xEF\xBF\xBD" "b••••••g\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(MaskSecretInput, IsLeftUnchanged) {
  const std::string secret = "abcdefghijkl";
  const std::string copy = secret;
  (void)mask_secret(secret);
  EXPECT_EQ(secret, copy);
}

}  // namespace
}  // namespace velquor
