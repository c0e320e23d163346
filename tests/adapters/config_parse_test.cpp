/*
 * Checks how config text becomes a json::Value. parse_config_text and parse_config_document read
 * JSON, JSON with comments and TOML, keeping number text, sorting keys, and turning TOML-only
 * values into private float and datetime markers. Each refusal here has code CONFIG_PARSE_ERROR,
 * is not retryable and quotes none of the text. The file also covers config_document_reads_as,
 * which compares a text with a value and refuses in the same way, together with
 * shortest_float_text, blank_jsonc_comments and active_profile_value.
 */
#include <gtest/gtest.h>

#include <functional>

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

// Returns accepted when the text parses. Otherwise it checks the refusal's code and retryable
// flag, then returns its message.
std::string refusal(std::string_view text, std::string_view format) {
  auto value = parse_config_text(text, format);
  if (value) return "accepted";
  EXPECT_EQ(value.error().code, "CONFIG_PARSE_ERROR");
  EXPECT_FALSE(value.error().retryable);
  return value.error().message;
}

// Only the exact format name json accepts a non-object root. jsonc, JSON in capitals and an
// unknown name such as txt require an object, though JSON still parses one. Duplicate keys are
// refused only within one object, so b under two parents is accepted.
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

// The text has both a duplicated key and no closing brace, so every format fails, yet no message
// repeats the key.
TEST(ParseConfigText, MessagesNeverQuoteTheText) {
  for (const char* format : {"json", "jsonc", "toml"}) {
    auto value = parse_config_text("{\"sk-abcdef\": 1, \"sk-abcdef\": 2", format);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message.find("sk-"), std::string::npos);
  }
}

// Line and block comments are dropped while a // inside a string stays; trailing commas after the
// last element and member are also dropped, and keys come out sorted.
TEST(ParseConfigText, JsoncCommentsAndTrailingCommas) {
  const char* text = "// top\n{\n  /* several\n     lines */\n  \"url\": \"a//b\", // after\n  \"n\": [1, 2,],\n}\n";
  auto value = parse_config_text(text, "jsonc");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(compact(*value), R"({"n":[1,2],"url":"a//b"})");
}

// 1.50 keeps its trailing zero and the 30-digit integer is not rounded.
TEST(ParseConfigText, NumbersKeepTheirTextAndKeysAreOrdered) {
  auto value = parse_config_text(R"({"b":1.50,"a":123456789012345678901234567890})", "json");
  ASSERT_TRUE(value);
  EXPECT_EQ(compact(*value), R"({"a":123456789012345678901234567890,"b":1.50})");
}

// 127 nested arrays parse, while 128 are refused as invalid JSON.
TEST(ParseConfigText, NestingLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_config_text(nested(127), "json"));
  EXPECT_EQ(refusal(nested(128), "json"), invalid_json);
}

// toml++ recurses per level: tens of thousands of dotted segments used to crash the reader.
TEST(ParseConfigText, TomlNestingLimit) {
  // dotted(n) builds a key of n segments, each named a.
  auto dotted = [](std::size_t segments) {
    std::string key = "a";
    for (std::size_t i = 1; i < segments; ++i) key += ".a";
    return key;
  };
  // A 100-segment header with a 50-segment key, and an inline table nesting 150 segments with two
  // array levels, stay within the limit; each refused case below reaches 250 or more segments in
  // total.
  EXPECT_TRUE(parse_config_text("[" + dotted(100) + "]\n" + dotted(50) + " = 1\n", "toml"));
  EXPECT_TRUE(parse_config_text("x = { " + dotted(150) + " = [[1]] }\n", "toml"));
  for (const std::string& deep : {dotted(100000) + " = 1\n", "[" + dotted(100000) + "]\n",
                                  "[[" + dotted(150) + "]]\n" + dotted(100) + " = 1\n",
                                  "x = { " + dotted(150) + " = { " + dotted(100) + " = 1 } }\n"}) {
    EXPECT_EQ(refusal(deep, "toml"), "TOML 格式无效，请检查文件。");
  }
}

TEST(ParseConfigText, Toml) {
  // 0x10 becomes 16, while 1.0 and 1e20 keep their text. nan and -inf become float markers, and
  // dates, times and offsets become datetime markers, with 07:32:00.500 as 07:32:00.5. The array
  // of tables becomes an array of objects.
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

// The read-back check of the editors compares a TOML text as it reads it: the same answer as
// reading the value and comparing, and the same refusals.
TEST(ConfigDocumentReadsAs, SameAnswerAsReadingTheValue) {
  const std::string text =
      "s = \"a\\tb\\u00e9\"\nl = 'lit'\ni = -12\nf = 3.14\nn = nan\nd = 1979-05-27T07:32:00Z\nb = true\n"
      "a = [1, \"x\", [2.5], { k = 'v' }]\nempty = {}\n[t.\"q k\"]\nx = 1\n[[arr]]\ny = 2\n[[arr]]\n";
  const json::Value value = *parse_config_document(text, "toml");
  auto changed = [&](const std::function<void(json::Object&)>& change) {
    json::Value copy = value;
    change(copy.as_object());
    return copy;
  };
  // Each value differs in one detail: an escape, number against string, number text, nan against
  // inf, datetime content, a boolean, array length or element, table against array, an extra
  // table, an array-of-tables element, a removed or added key, or a non-object root.
  const json::Value others[] = {
      changed([](json::Object& o) { o["s"] = json::Value("a\tb"); }),
      changed([](json::Object& o) { o["l"] = json::Value::number("1"); }),
      changed([](json::Object& o) { o["i"] = json::Value("-12"); }),
      changed([](json::Object& o) { o["f"] = json::Value::number("3.140"); }),
      changed([](json::Object& o) { o["n"] = json::Value(value_of(R"({"$__toml_private_float":"inf"})")); }),
      changed([](json::Object& o) { o["d"].as_object().begin()->second = json::Value("1979-05-27"); }),
      changed([](json::Object& o) { o["b"] = json::Value(false); }),
      changed([](json::Object& o) { o["a"].as_array().pop_back(); }),
      changed([](json::Object& o) { o["a"].as_array()[3] = value_of(R"({"k":"w"})"); }),
      changed([](json::Object& o) { o["empty"] = json::Value(json::Array()); }),
      changed([](json::Object& o) { o["t"] = value_of(R"({"q k":{"x":1},"r":{}})"); }),
      changed([](json::Object& o) { o["arr"].as_array()[1] = value_of(R"({"y":2})"); }),
      changed([](json::Object& o) { o.erase("b"); }),
      changed([](json::Object& o) { o["z"] = json::Value(nullptr); }),
      json::Value(json::Array()),
  };
  for (const char* format : {"toml", "json"}) {
    // The JSON run compares the compact form of the same value, and a leading byte-order mark is
    // skipped in both formats.
    const std::string own = format == std::string("toml") ? text : compact(value);
    EXPECT_TRUE(*config_document_reads_as(own, format, value)) << format;
    EXPECT_TRUE(*config_document_reads_as("\xEF\xBB\xBF" + own, format, value)) << format;
    for (const json::Value& other : others) {
      ASSERT_NE(other, value);
      EXPECT_FALSE(*config_document_reads_as(own, format, other)) << format << " " << compact(other);
    }
  }
  // An incomplete value, a duplicated key and text that looks like UTF-16 must give the same code
  // and message as parse_config_document.
  for (const std::string& refused : {std::string("a = \n"), std::string("a = 1\na = 2\n"), std::string("m\0=\0", 4)}) {
    auto expected = parse_config_document(refused, "toml");
    auto compared = config_document_reads_as(refused, "toml", value);
    ASSERT_FALSE(expected);
    ASSERT_FALSE(compared);
    EXPECT_EQ(compared.error().code, expected.error().code);
    EXPECT_EQ(compared.error().message, expected.error().message);
  }
}

// Each result is the shortest decimal that reads back as the same double. Whole numbers get .0 and
// -0.0 keeps its sign. Very small or very large values use a lower-case e with no plus sign, while
// 0.0001 stays plain. NaN has no text.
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

// UTF-16 and UTF-32 are detected from a byte-order mark, or from zero bytes between characters as
// in m\0=\0, and are named in the refusal for every format, yaml included.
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

// parse_config_document skips both leading marks, while parse_config_text refuses the same text as
// invalid JSON.
TEST(ParseConfigDocument, SkipsEveryLeadingByteOrderMark) {
  const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF{}";
  ASSERT_TRUE(parse_config_document(text, "json"));
  EXPECT_EQ(refusal(text, "json"), invalid_json);
}

// Comments and trailing commas become spaces byte for byte, while CR and LF stay, so positions in
// the result match the input. An escaped quote does not end a string, so the // inside it is kept.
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

// A string profile selects its entry under profiles. A non-string profile, or one with no entry,
// falls back to the top-level value, and a key found nowhere gives null.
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
