// The compact and pretty writers: the contract's escaping, layout, and round trips with the reader.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace velquor::json {
namespace {

using namespace std::string_literals;

// Returns the whole token that write_string produces in a fresh string, surrounding quotes
// included, so each expectation states the complete written form.
std::string escaped(std::string_view text) {
  std::string out;
  write_string(out, text);
  return out;
}

// Builds one value with every kind the writer handles: both 64-bit integer extremes, number texts
// kept as spelled (1.50, 1e400, -0), null and both booleans, empty and nested containers, the same
// inner object reused inside a list, and strings that need quote, backslash, newline and control
// escapes.
Value sample_document() {
  Object inner;
  inner.emplace("enabled", Value(true));
  inner.emplace("ratio", Value::number("1.50"));
  inner.emplace("empty_list", Value(Array{}));
  inner.emplace("empty_map", Value(Object{}));
  Object root;
  root.emplace("name", Value("\xE4\xB8\xAD\xE6\x96\x87 \"quoted\" \\ line\nnext"));
  // Holds the largest uint64 and the smallest int64. The smallest is spelled -9223372036854775807
  // - 1 because 9223372036854775808 does not fit in long long.
  root.emplace("count", Value::from_u64(18446744073709551615ull));
  root.emplace("negative", Value::from_i64(-9223372036854775807ll - 1));
  // 1e400 is beyond double range. Kept as number text, it must still survive the round trip below,
  // although nlohmann refuses it.
  root.emplace("huge", Value::number("1e400"));
  root.emplace("minus_zero", Value::number("-0"));
  root.emplace("nothing", Value(nullptr));
  root.emplace("off", Value(false));
  root.emplace("inner", Value(inner));
  root.emplace("list", Value(Array{Value::number("1"), Value("two"), Value(Array{Value(Object{})}), Value(inner)}));
  // The s suffix makes a std::string, so the trailing \0 stays as a real byte; a plain literal
  // would end before it.
  root.emplace("controls", Value("\x01\x1f\x7f\b\f\r\t\0"s));
  return Value(std::move(root));
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(escaped(""), R"("")");
  EXPECT_EQ(escaped("\""), R"("\"")");
  EXPECT_EQ(escaped("\\"), R"("\\")");
  EXPECT_EQ(escaped("\n"), R"("\n")");
  EXPECT_EQ(escaped("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(escaped("\x01"), R"("\u0001")");
  EXPECT_EQ(escaped("\x1f"), R"("\u001f")");
  EXPECT_EQ(escaped("\x1b"), R"("\u001b")");
  EXPECT_EQ(escaped("\x0b"), R"("\u000b")");
  // The s suffix gives the string a length of one; without it the text would be empty and the
  // expected output would be just two quotes.
  EXPECT_EQ(escaped("\0"s), R"("\u0000")");
  EXPECT_EQ(escaped("/"), R"("/")");
  EXPECT_EQ(escaped("\x7f"), "\"\x7f\"");                          // DEL raw
  EXPECT_EQ(escaped("\xE8\xAF\xB7\xE6\xB1\x82"), "\"\xE8\xAF\xB7\xE6\xB1\x82\"");  // Chinese raw
  EXPECT_EQ(escaped("\xE2\x80\xA8\xE2\x80\xA9"), "\"\xE2\x80\xA8\xE2\x80\xA9\"");  // U+2028/9 raw
  EXPECT_EQ(escaped("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");
  EXPECT_EQ(escaped("<script>&'"), "\"<script>&'\"");
  // Every byte below 0x20, and the rest raw.
  for (int c = 0; c < 0x80; ++c) {
    const std::string text(1, static_cast<char>(c));
    const std::string out = escaped(text);
    // out[1] is the byte right after the opening quote. For every escaped byte it must be the
    // backslash; the exact escape texts are pinned by the cases above.
    if (c < 0x20 || c == '"' || c == '\\') {
      EXPECT_EQ(out[1], '\\') << c;
    } else {
      EXPECT_EQ(out, "\"" + text + "\"") << c;
    }
  }
  // Escapes at every position relative to the writer's eight-byte steps.
  for (std::size_t length = 0; length < 30; ++length) {
    // Lengths 0 to 29 cover several whole eight-byte blocks plus partial tails. Inserting at every
    // offset from 0 to length puts the newline at each position within a block, first and last
    // included.
    for (std::size_t at = 0; at <= length; ++at) {
      // For example, length 9 with at = 8 gives eight a's, a newline, then one a; the expected
      // text has \\n at the same place.
      std::string text(length, 'a');
      text.insert(at, "\n");
      std::string expected(length, 'a');
      expected.insert(at, "\\n");
      EXPECT_EQ(escaped(text), "\"" + expected + "\"");
    }
  }
}

// Keys come out in byte order: the empty key, then uppercase B (0x42), then a and b, then the
// two-byte UTF-8 key whose lead byte 0xC3 sorts after all of ASCII.
TEST(JsonWriter, CompactHasNoWhiteSpaceAndSortedKeys) {
  Object object;
  object.emplace("b", Value::number("2"));
  object.emplace("a", Value(Array{Value::number("1"), Value(true), Value(nullptr), Value("x")}));
  object.emplace("B", Value(Object{}));
  object.emplace("\xC3\xA9", Value(false));
  object.emplace("", Value(Array{}));
  EXPECT_EQ(to_compact(Value(object)), "{\"\":[],\"B\":{},\"a\":[1,true,null,\"x\"],\"b\":2,\"\xC3\xA9\":false}");
  // A default-constructed Value writes as null.
  EXPECT_EQ(to_compact(Value()), "null");
  EXPECT_EQ(to_compact(Value("a\"b")), R"("a\"b")");
  EXPECT_EQ(to_compact(Value::from_i64(-42)), "-42");
  // write_compact appends after the existing prefix rather than replacing it. The -0 number text
  // is written as given.
  std::string out = "prefix:";
  write_compact(out, Value(Array{Value::number("-0")}));
  EXPECT_EQ(out, "prefix:[-0]");
}

TEST(JsonWriter, ErrorRecordShapeInTheContractsForm) {
  Object error;
  error.emplace("code", Value("INPUT_INVALID"));
  error.emplace("message", Value("\xE8\xAF\xB7\xE6\xB1\x82\xE6\x97\xA0\xE6\x95\x88\xE3\x80\x82"));
  error.emplace("retryable", Value(false));
  EXPECT_EQ(to_compact(Value(error)),
            "{\"code\":\"INPUT_INVALID\",\"message\":\"\xE8\xAF\xB7\xE6\xB1\x82\xE6\x97\xA0\xE6\x95\x88\xE3\x80\x82\","
            "\"retryable\":false}");
}

// Layout rules: two spaces per level, one space after each colon, one element per line, and empty
// arrays and objects kept as [] or {} on their own line. Key a comes first although it was
// inserted second.
TEST(JsonWriter, PrettyLayout) {
  Object object;
  object.emplace("b", Value(Array{Value::number("1"), Value(Object{{"x", Value(nullptr)}}), Value(Array{})}));
  object.emplace("a", Value("t\n"));
  object.emplace("c", Value(Object{}));
  object.emplace("d", Value(Array{Value(Array{Value(true)})}));
  EXPECT_EQ(to_pretty(Value(object)),
            "{\n"
            "  \"a\": \"t\\n\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [\n"
            "    [\n"
            "      true\n"
            "    ]\n"
            "  ]\n"
            "}");
  // A lone scalar or an empty container at the top level gets no line breaks or indentation.
  EXPECT_EQ(to_pretty(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty(Value(Object{})), "{}");
  EXPECT_EQ(to_pretty(Value::number("1.50")), "1.50");
  EXPECT_EQ(to_pretty(Value("\xE4\xB8\xAD")), "\"\xE4\xB8\xAD\"");
  // A starting level indents the inner lines and the closing bracket.
  std::string out;
  // Starting at level 1 indents the element four spaces and the closing bracket two, as if the
  // array sat inside another container. The opening bracket gets no indent, so the caller's text
  // placement decides it.
  write_pretty(out, Value(Array{Value::number("1")}), 1);
  EXPECT_EQ(out, "[\n    1\n  ]");
}

TEST(JsonWriter, PrettyMatchesNlohmannsTwoSpaceDump) {
  // nlohmann's dump(2) has the same layout (its keys sorted the same way with std::map) except
  // that it escapes differently; a document without escapes compares byte for byte.
  const std::string text = R"({"z":[1,2,{"k":[],"j":{}}],"a":{"b":{"c":[true,false,null,"s"]}},"m":[]})";
  auto value = read(text);
  ASSERT_TRUE(value);
  // Keys k and j arrive out of order and no character needs escaping, so both writers must produce
  // identical bytes.
  EXPECT_EQ(to_pretty(*value), nlohmann::json::parse(text).dump(2));
}

TEST(JsonWriter, ReadingWhatWasWrittenGivesTheSameValue) {
  const Value document = sample_document();
  // Each layout must read back to an equal value. It must also re-write to the same compact text,
  // which checks exact number spellings as well as value equality.
  for (const std::string& text : {to_compact(document), to_pretty(document)}) {
    // Duplicate keys are refused here, so a key the writer emitted twice would fail the read
    // instead of being merged.
    auto again = read(text, {DuplicateKeys::refuse, 128});
    ASSERT_TRUE(again.has_value()) << text << ": " << again.error().description;
    EXPECT_EQ(*again, document);
    EXPECT_EQ(to_compact(*again), to_compact(document));
  }
  // nlohmann reads the same content from our text (it refuses 1e400 as an overflow).
  Value without_huge = document;
  // The copy is edited, so the sample itself keeps huge for the comparisons above.
  without_huge.as_object().erase("huge");
  const std::string compact = to_compact(without_huge);
  const auto theirs = nlohmann::json::parse(compact);
  EXPECT_EQ(theirs["name"].get<std::string>(), document.find("name")->as_string());
  EXPECT_EQ(theirs["controls"].get<std::string>(), document.find("controls")->as_string());
  EXPECT_EQ(theirs["count"].get<std::uint64_t>(), 18446744073709551615ull);
  // find returns the first blank. Matching the position of the blank before the escaped quote
  // means no blank appears earlier, for example after a colon or a comma.
  EXPECT_EQ(compact.find(' '), compact.find(" \\\"quoted"));  // the only blanks are in the name
  EXPECT_EQ(compact.find('\n'), std::string::npos);
}

TEST(JsonWriter, TextsReadFromTheWireRoundTripByteForByte) {
  // Compact texts in the writer's own form survive read then write unchanged.
  for (const char* text : {R"({"a":[1.50,-0,1e400,12345678901234567890123456789012345678901],"b":"\u0001\n\\\""})",
                           "[\"\xE4\xB8\xAD\xE6\x96\x87\x7F\xE2\x80\xA8\"]", R"([[[[]]],{},{"":{"":null}}])"}) {
    auto value = read(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(to_compact(*value), text);
  }
}

}  // namespace
}  // namespace velquor::json
