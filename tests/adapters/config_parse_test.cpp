#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/toml/toml_reader.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::compact;
using testing::value_of;

constexpr std::string_view duplicate_message = "JSON 包含重复字段，存在歧义；已拒绝读取摘要。";
constexpr std::string_view invalid_json = "JSON 配置格式无效；为保护敏感信息，未返回原始行。";
constexpr std::string_view root_message = "配置根节点须为对象。";

std::string refusal(std::string_view text, std::string_view format) {
  auto value = parse_config_text(text, format);
  if (value) return "accepted";
  EXPECT_EQ(value.error().code, "CONFIG_PARSE_ERROR");
  EXPECT_FALSE(value.error().retryable);
  return value.error().message;
}

TEST(ParseConfigText, RefusalsByFormat) {
  struct Case {
    const char* text;
    const char* format;
    std::string_view expected;
  } cases[] = {
      {R"({"a":1,"a":2})", "json", duplicate_message},
      {R"({"a":1,"a":2})", "jsonc", duplicate_message},
      {R"({"a":{"b":1},"b":{"b":2}})", "json", "accepted"},
      {"[1,2]", "json", "accepted"},
      {"[1,2]", "jsonc", root_message},
      {"[1,2]", "JSON", root_message},
      {"[1,2]", "txt", root_message},
      {"\"s\"", "json", root_message},
      {"null", "jsonc", root_message},
      {"", "json", invalid_json},
      {"", "jsonc", invalid_json},
      {"{a:1}", "jsonc", invalid_json},
      {"{\"a\":1}", "JSON", "accepted"},
      {"a = ", "toml", "TOML 格式无效，请检查文件。"},
      {"{\"k\": \"sk-secret-value\" ,,}", "json", invalid_json},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text, c.format), c.expected) << c.text << " as " << c.format;
}

TEST(ParseConfigText, MessagesNeverQuoteTheText) {
  for (const char* format : {"json", "jsonc", "toml"}) {
    auto value = parse_config_text("{\"sk-abcdef\": 1, \"sk-abcdef\": 2", format);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message.find("sk-"), std::string::npos);
  }
}

TEST(ParseConfigText, JsoncCommentsAndTrailingCommas) {
  const char* text = "// top\n{\n  /* several\n     lines */\n  \"url\": \"a//b\", // after\n  \"n\": [1, 2,],\n}\n";
  auto value = parse_config_text(text, "jsonc");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(compact(*value), R"({"n":[1,2],"url":"a//b"})");
}

TEST(ParseConfigText, NumbersKeepTheirTextAndKeysAreOrdered) {
  auto value = parse_config_text(R"({"b":1.50,"a":123456789012345678901234567890})", "json");
  ASSERT_TRUE(value);
  EXPECT_EQ(compact(*value), R"({"a":123456789012345678901234567890,"b":1.50})");
}

TEST(ParseConfigText, NestingLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_config_text(nested(127), "json"));
  EXPECT_EQ(refusal(nested(128), "json"), invalid_json);
}

// toml++ recurses per level: tens of thousands of dotted segments used to crash the reader.
TEST(ParseConfigText, TomlNestingLimit) {
  auto dotted = [](std::size_t segments) {
    std::string key = "a";
    for (std::size_t i = 1; i < segments; ++i) key += ".a";
    return key;
  };
  EXPECT_TRUE(parse_config_text("[" + dotted(100) + "]\n" + dotted(50) + " = 1\n", "toml"));
  EXPECT_TRUE(parse_config_text("x = { " + dotted(150) + " = [[1]] }\n", "toml"));
  for (const std::string& deep : {dotted(100000) + " = 1\n", "[" + dotted(100000) + "]\n",
                                  "[[" + dotted(150) + "]]\n" + dotted(100) + " = 1\n",
                                  "x = { " + dotted(150) + " = { " + dotted(100) + " = 1 } }\n"}) {
    EXPECT_EQ(refusal(deep, "toml"), "TOML 格式无效，请检查文件。");
  }
}

TEST(ParseConfigText, Toml) {
  auto value = parse_config_text(
      "b = 3.14\na = 1.0\nc = nan\nd = 1979-05-27T07:32:00Z\ne = 0x10\nf = 1e20\ng = -inf\n"
      "h = 1979-05-27\ni = 07:32:00.500\nj = 1979-05-27T00:32:00.999999-07:00\n[[t]]\nx = 'l'\n",
      "toml");
  ASSERT_TRUE(value);
  EXPECT_EQ(compact(*value),
            R"({"a":1.0,"b":3.14,"c":{"$__toml_private_float":"nan"},"d":{"$__toml_private_datetime":"1979-05-27T07:32:00Z"},"e":16,)"
            R"("f":1e20,"g":{"$__toml_private_float":"-inf"},"h":{"$__toml_private_datetime":"1979-05-27"},)"
            R"("i":{"$__toml_private_datetime":"07:32:00.5"},)"
            R"("j":{"$__toml_private_datetime":"1979-05-27T00:32:00.999999-07:00"},"t":[{"x":"l"}]})");
  auto empty = parse_config_text("", "toml");
  ASSERT_TRUE(empty);
  EXPECT_EQ(compact(*empty), "{}");
}

TEST(ShortestFloatText, RoundTripForms) {
  EXPECT_EQ(*shortest_float_text(0.1), "0.1");
  EXPECT_EQ(*shortest_float_text(-0.0), "-0.0");
  EXPECT_EQ(*shortest_float_text(100.0), "100.0");
  EXPECT_EQ(*shortest_float_text(1e-7), "1e-7");
  EXPECT_EQ(*shortest_float_text(0.0001), "0.0001");
  EXPECT_EQ(*shortest_float_text(1.5e300), "1.5e300");
  EXPECT_EQ(*shortest_float_text(1234567890123456.0), "1234567890123456.0");
  EXPECT_FALSE(shortest_float_text(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ParseConfigDocument, WideUnicodeIsNamed) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\xFF\xFE{\0}\0", 6), "UTF-16"}, {std::string("\xFE\xFF\0{\0}", 6), "UTF-16"},
      {std::string("m\0=\0", 4), "UTF-16"}, {std::string("\0\0\xFE\xFF\0\0\0{", 8), "UTF-32"},
      {std::string("\0\0\0{\0\0\0}", 8), "UTF-32"}};
  for (const auto& [text, encoding] : cases) {
    for (const char* format : {"json", "jsonc", "toml", "yaml"}) {
      auto parsed = parse_config_document(text, format);
      ASSERT_FALSE(parsed) << format;
      EXPECT_EQ(parsed.error().code, "CONFIG_PARSE_ERROR");
      EXPECT_EQ(parsed.error().message, std::string("配置文件是 ") + encoding + " 编码，不是 UTF-8；请将文件另存为 UTF-8 后重试。");
    }
  }
  EXPECT_TRUE(parse_config_document("\xEF\xBB\xBF{}", "json"));
  EXPECT_TRUE(parse_config_document("", "toml"));
}

TEST(ParseConfigDocument, SkipsEveryLeadingByteOrderMark) {
  const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF{}";
  ASSERT_TRUE(parse_config_document(text, "json"));
  EXPECT_EQ(refusal(text, "json"), invalid_json);
}

TEST(BlankJsoncComments, KeepsLengthAndLineBreaks) {
  EXPECT_EQ(blank_jsonc_comments("{\"a\":1, /* x\ny */ }"), "{\"a\":1      \n     }");
  EXPECT_EQ(blank_jsonc_comments("[1,// c\r\n]"), "[1     \r\n]");
  EXPECT_EQ(blank_jsonc_comments("\"a\\\"//\",//"), "\"a\\\"//\",  ");
  EXPECT_EQ(blank_jsonc_comments("[1,\f]"), "[1 \f]");
  EXPECT_EQ(blank_jsonc_comments("1 /* open"), "1       n");
  EXPECT_EQ(blank_jsonc_comments("1 /*x"), "1   x");
  // Half of a two-byte character left behind by an unclosed comment.
  EXPECT_EQ(blank_jsonc_comments("1 /* \xC3\xA9"), "");
}

TEST(ActiveProfileValue, ProfileFirstThenTopLevel) {
  const json::Value work = value_of(R"({"profile":"work","model":"a","profiles":{"work":{"model":"b"}}})");
  EXPECT_EQ(active_profile_value(work, "model"), json::Value("b"));
  EXPECT_EQ(active_profile_value(value_of(R"({"profile":3,"model":"a","profiles":{"3":{"model":"b"}}})"), "model"),
            json::Value("a"));
  EXPECT_EQ(active_profile_value(value_of(R"({"profile":"none","model":"a"})"), "model"), json::Value("a"));
  EXPECT_TRUE(active_profile_value(work, "absent").is_null());
}

}  // namespace
}  // namespace velquor::adapters
