#include "core/url/punycode.hpp"

#include <gtest/gtest.h>

namespace velquor::url {
namespace {

// Sample strings of RFC 3492 (section 7.1) and labels whose encodings browsers agree on.
TEST(Punycode, EncodesTheStandardsSamples) {
  EXPECT_EQ(punycode_encode(U"m\u00FCnchen"), "mnchen-3ya");
  EXPECT_EQ(punycode_encode(U"fa\u00DF"), "fa-hia");
  EXPECT_EQ(punycode_encode(U"\u00DF"), "zca");
  EXPECT_EQ(punycode_encode(U"\U0001F4A9"), "ls8h");
  EXPECT_EQ(punycode_encode(U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587"), "ihqwcrb4cv8a8dqg056pqjye");
  EXPECT_EQ(punycode_encode(U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
                            U"\u0628\u064A\u061F"),
            "egbpdaj6bu4bxfgehfvwxn");
  EXPECT_EQ(punycode_encode(U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F"), "3B-ww4c5e180e575a65lsy2b");
  EXPECT_EQ(punycode_encode(U"abc"), "abc-");
}

TEST(Punycode, DecodesWhatItEncodesAndRefusesBrokenDigits) {
  for (const std::u32string& label : {std::u32string(U"m\u00FCnchen"), std::u32string(U"\U0001F4A9"),
                                     std::u32string(U"3\u5E74B\u7D44"), std::u32string(U"abc")}) {
    EXPECT_EQ(punycode_decode(punycode_encode(label)), label);
  }
  EXPECT_EQ(punycode_decode("mnchen-3YA"), U"m\u00FCnchen");  // digits in either case
  EXPECT_EQ(punycode_decode("zca"), U"\u00DF");
  EXPECT_EQ(punycode_decode(""), U"");
  EXPECT_EQ(punycode_decode("9"), std::nullopt);  // a digit that leaves the number unfinished
  EXPECT_EQ(punycode_decode("mnchen-3y!"), std::nullopt);
  EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);  // past U+10FFFF
  EXPECT_EQ(punycode_decode("\xC3\xA9-zca"), std::nullopt);  // basic part must be ASCII
}

}  // namespace
}  // namespace velquor::url
