// Pairs as the reference parser (Node's URLSearchParams) gives them for the same inputs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/url/form_urlencoded.hpp"

namespace velquor::url {
namespace {

std::vector<std::string> pairs_of(std::string_view input) {
  std::vector<std::string> out;
  for (const FormPair& pair : parse_form_urlencoded(input)) out.push_back(pair.name + "|" + pair.value);
  return out;
}

TEST(FormUrlencoded, MatchesTheReferenceParser) {
  using List = std::vector<std::string>;
  EXPECT_EQ(pairs_of(""), List{});
  EXPECT_EQ(pairs_of("a=1&b=2"), (List{"a|1", "b|2"}));
  EXPECT_EQ(pairs_of("&&a&=x&b=&c==d&"), (List{"a|", "|x", "b|", "c|=d"}));
  EXPECT_EQ(pairs_of("sig=a%2Bb+c&q=%E4%B8%AD"), (List{"sig|a+b c", "q|\xE4\xB8\xAD"}));
  EXPECT_EQ(pairs_of("x=%zz%4&y=%FF"), (List{"x|%zz%4", "y|\xEF\xBF\xBD"}));
  EXPECT_EQ(pairs_of("a+b%3Dc=1"), (List{"a b=c|1"}));
}

}  // namespace
}  // namespace velquor::url
