// The strict JSON reader: grammar, numbers as text, strings, UTF-8, duplicate keys, depth.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace velquor::json {
namespace {

using namespace std::string_literals;

ReadErrorKind kind_of(std::string_view text, const ReadOptions& options = {}) {
  auto value = read(text, options);
  EXPECT_FALSE(value.has_value()) << "accepted: " << text;
  return value ? ReadErrorKind::syntax : value.error().kind;
}

Value read_ok(std::string_view text, const ReadOptions& options = {}) {
  auto value = read(text, options);
  EXPECT_TRUE(value.has_value()) << "refused: " << (value ? "" : value.error().description);
  return value ? *value : Value();
}

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonReader, ReadsEveryKind) {
  EXPECT_EQ(read_ok("null"), Value(nullptr));
  EXPECT_EQ(read_ok("true"), Value(true));
  EXPECT_EQ(read_ok("false"), Value(false));
  EXPECT_EQ(read_ok("12"), Value::number("12"));
  EXPECT_EQ(read_ok("\"x\""), Value("x"));
  EXPECT_EQ(read_ok("[]"), Value(Array{}));
  EXPECT_EQ(read_ok("{}"), Value(Object{}));
  Value v = read_ok(" { \"b\" : [ 1 , { } , [ ] ] ,\n\t\"a\":\r\n\"t\" } ");
  ASSERT_TRUE(v.is_object());
  ASSERT_NE(v.find("a"), nullptr);
  EXPECT_EQ(*v.find("a"), Value("t"));
  EXPECT_EQ(*v.find("b"), Value(Array{Value::number("1"), Value(Object{}), Value(Array{})}));
}

TEST(JsonReader, NumbersKeepTheirTextByteForByte) {
  const std::vector<std::string> texts = {
      "0", "-0", "1.50", "1e400", "-1E-400", "1E+2", "-0.0e-0", "123456789012345678901234567890123456789",
      "18446744073709551616", "-9223372036854775809", "0.1", "3.141592653589793238462643383279"};
  for (const auto& text : texts) {
    Value v = read_ok(text);
    ASSERT_TRUE(v.is_number()) << text;
    EXPECT_EQ(v.number_text(), text);
    EXPECT_EQ(to_compact(v), text);
    Value in_array = read_ok("[" + text + "]");
    EXPECT_EQ(to_compact(in_array), "[" + text + "]");
  }
  // Numbers are equal only when their texts are.
  EXPECT_NE(read_ok("1"), read_ok("1.0"));
}

// Every text the grammar refuses, with the kind of refusal it gets.
TEST(JsonReader, Refusals) {
  using enum ReadErrorKind;
  const std::vector<std::pair<std::string, ReadErrorKind>> cases = {
      // numbers outside the grammar
      {"01", trailing_characters}, {"-01", trailing_characters}, {"1.", syntax}, {".1", syntax}, {"+1", syntax},
      {"1e", syntax}, {"1e+", syntax}, {"-", syntax}, {"0x1", trailing_characters}, {"1.e5", syntax},
      {"Infinity", syntax}, {"-Infinity", syntax}, {"NaN", syntax}, {"1_000", trailing_characters}, {"[01]", syntax},
      {"- 1", syntax}, {"1.0e", syntax}, {"00", trailing_characters},
      // escapes
      {R"("\x")", syntax}, {R"("\u12")", syntax}, {R"("\u12G4")", syntax}, {R"("\)", syntax}, {R"("\U0041")", syntax},
      {R"("\'")", syntax},
      // lone surrogates
      {R"("\uD800")", syntax}, {R"("\uD800x")", syntax}, {R"("\uD800\u0041")", syntax}, {R"("\uDC00")", syntax},
      {R"("\uDBFF\uDBFF")", syntax}, {R"("\uDFFF\uD800")", syntax}, {R"("\uD800\n")", syntax},
      {R"({"\uDFAA":0})", syntax}, {R"("\uD800\u")", syntax},
      // white space is only space, tab, line feed and carriage return
      {"\f[]", syntax}, {"[\v]", syntax}, {"[\xC2\xA0]", syntax}, {"\xE2\x80\xA8[]", syntax}, {"[1\f]", syntax},
      // malformed structures
      {"[", syntax}, {"]", syntax}, {"{", syntax}, {"}", syntax}, {"[1,]", syntax}, {"[,1]", syntax}, {"[1 2]", syntax},
      {"{\"a\"}", syntax}, {"{\"a\":}", syntax}, {"{\"a\":1,}", syntax}, {"{,}", syntax}, {"{a:1}", syntax},
      {"{'a':1}", syntax}, {"{\"a\" 1}", syntax}, {"{\"a\":1 \"b\":2}", syntax}, {"[1:2]", syntax},
      {"{\"a\",1}", syntax}, {"\"abc", syntax}, {"tru", syntax}, {"nul", syntax}, {"True", syntax},
      {"[\"a\",", syntax}, {"{\"a\":1", syntax}, {"{1:1}", syntax}, {"[}", syntax}, {"{]", syntax},
      // anything but white space after the value
      {"{} x", trailing_characters}, {"[1]]", trailing_characters}, {"1 2", trailing_characters},
      {"{}{}", trailing_characters}, {"\"a\"\"b\"", trailing_characters}, {"null,", trailing_characters},
      {"[] /* */", trailing_characters}, {"truex", trailing_characters},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(kind_of(text), kind) << text;
}

TEST(JsonReader, ReadsEscapes) {
  EXPECT_EQ(read_ok(R"("\"\\\/\b\f\n\r\t")"), Value("\"\\/\b\f\n\r\t"));
  EXPECT_EQ(read_ok(R"("\u0041\u00e9\u4E2D")"), Value("A\xC3\xA9\xE4\xB8\xAD"));
  EXPECT_EQ(read_ok(R"("\uD83D\uDE00")"), Value("\xF0\x9F\x98\x80"));
  EXPECT_EQ(read_ok(R"("\uDBFF\uDFFF")"), Value("\xF4\x8F\xBF\xBF"));
  // NUL is an ordinary character of a string.
  Value nul = read_ok(R"("a\u0000b")");
  EXPECT_EQ(nul.as_string(), "a\0b"s);
}

TEST(JsonReader, RefusesRawControlCharacters) {
  for (int c = 0; c < 0x20; ++c) {
    std::string text = "\"a";
    text.push_back(static_cast<char>(c));
    text += "b\"";
    EXPECT_EQ(kind_of(text), ReadErrorKind::syntax) << c;
  }
  // DEL and everything from U+0080 on are plain characters.
  EXPECT_EQ(read_ok("\"\x7F\""), Value("\x7F"));
  EXPECT_EQ(read_ok("\"\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8\""), Value("\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8"));
}

TEST(JsonReader, RefusesInvalidUtf8Anywhere) {
  const std::vector<std::string> texts = {
      "\"\xFF\"",                   // never valid
      "\"\xC0\xAF\"",               // overlong
      "\"\xE0\x80\xAF\"",           // overlong
      "\"\xF0\x80\x80\xAF\"",       // overlong
      "\"\xED\xA0\x80\"",           // UTF-8 form of a surrogate
      "\"\xF4\x90\x80\x80\"",       // above U+10FFFF
      "\"\xF5\x80\x80\x80\"",       // above U+10FFFF
      "\"\x80\"",                   // lone continuation
      "\"\xE4\xB8\"",               // truncated before the quote
      "\"\xE4\xB8",                 // truncated at the end
      "[\xFF]",                     // outside strings
      "[1,\"a\"]\xFF",              // after the value
      "[a\xE5]",                    // after an earlier syntax error
      "{\"\xB9\":\"0\",}",          // in a key
      "\"\\\xE5\"",                 // after a backslash
      "\xEF\xBB{}",                 // incomplete byte-order mark
      "\xFE\xFF[]",                 // UTF-16 byte-order mark
      "[\0\"\0\xE9\0\"\0]\0"s,      // UTF-16LE text
      "\"abcdefghijklmnop\xFFqrstuvwxyz\"",
  };
  for (const auto& text : texts) {
    EXPECT_EQ(kind_of(text), ReadErrorKind::invalid_utf8) << text;
  }
  auto value = read("[\"abc\", \"d\xFF\"]");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().offset, 10u);
  // Valid sequences of every length at the edges of their ranges.
  EXPECT_EQ(read_ok("\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""),
            Value("\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"));
}

TEST(JsonReader, RefusesAByteOrderMark) {
  EXPECT_EQ(kind_of("\xEF\xBB\xBF{}"), ReadErrorKind::byte_order_mark);
  EXPECT_EQ(kind_of("\xEF\xBB\xBF"), ReadErrorKind::byte_order_mark);
  EXPECT_EQ(kind_of(" \xEF\xBB\xBF{}"), ReadErrorKind::syntax);
}

TEST(JsonReader, RefusesEmptyTexts) {
  EXPECT_EQ(kind_of(""), ReadErrorKind::empty);
  EXPECT_EQ(kind_of(" \n\t\r"), ReadErrorKind::empty);
}

TEST(JsonReader, AllowsOnlyWhiteSpaceAfterTheValue) {
  EXPECT_EQ(read_ok("{} \n\t\r"), Value(Object{}));
  auto value = read("[1]  ]");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().offset, 5u);
}

TEST(JsonReader, KeepsTheLastOfDuplicateKeysByDefault) {
  Value v = read_ok(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.as_object().size(), 2u);
  EXPECT_EQ(*v.find("a"), Value::number("3"));
  // Keys are compared after unescaping.
  Value w = read_ok(R"({"a":{"x":1},"\u0061":[true]})");
  EXPECT_EQ(*w.find("a"), Value(Array{Value(true)}));
}

TEST(JsonReader, RefusesDuplicateKeysOnRequest) {
  const ReadOptions refuse{DuplicateKeys::refuse, 128};
  for (const char* text : {R"({"a":1,"a":2})", R"({"a":1,"b":2,"a":1})", R"({"b":1,"a":2,"b":3})",
                           R"([{"x":{"a":1,"a":1}}])", R"({"a":1,"\u0061":2})", R"({"":1,"":2})"}) {
    auto value = read(text, refuse);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error().kind, ReadErrorKind::duplicate_key) << text;
    EXPECT_NE(value.error().description.find("duplicate object key"), std::string::npos);
  }
  auto value = read(R"({"a":1, "a":2})", refuse);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().offset, 8u);  // the repeated key
  // The same key in different objects or at different levels is fine.
  Value v = read_ok(R"({"a":{"b":1},"b":{"b":2,"a":{"a":3}}})", refuse);
  EXPECT_EQ(to_compact(v), R"({"a":{"b":1},"b":{"a":{"a":3},"b":2}})");
}

// The hook sees every repetition in text order with the path of the object that repeats the key.
TEST(JsonReader, AsksTheDuplicateKeyHookWithPathAndKey) {
  std::vector<std::string> asked;
  ReadOptions options;
  options.on_duplicate = [&](std::span<const PathStep> object, std::string_view key) {
    std::string line;
    for (const PathStep& step : object) {
      if (const auto* name = std::get_if<std::string_view>(&step)) {
        line += "." + std::string(*name);
      } else {
        line += "[" + std::to_string(std::get<std::size_t>(step)) + "]";
      }
    }
    asked.push_back(line + " " + std::string(key));
    return key == "no" ? DuplicateKeys::refuse : DuplicateKeys::keep_last;
  };
  // The outer repetition comes first in the text, before the one inside its value.
  Value v = read_ok(R"({"a":1,"a":{"b":1,"b":2},"l":[0,{"c":{"d":1,"d":3}}]})", options);
  EXPECT_EQ(asked, (std::vector<std::string>{" a", ".a b", ".l[1].c d"}));
  EXPECT_EQ(to_compact(v), R"({"a":{"b":2},"l":[0,{"c":{"d":3}}]})");

  // A refusal fails at the repeated key once its value is read; a fault inside that value wins.
  auto refused = read(R"({"x":{"no":1, "no":[true]}})", options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ReadErrorKind::duplicate_key);
  EXPECT_EQ(refused.error().offset, 14u);
  EXPECT_EQ(kind_of(R"({"no":1,"no":[tru]})", options), ReadErrorKind::syntax);
  // Unordered keys that do not repeat land in order and ask nothing.
  asked.clear();
  EXPECT_EQ(to_compact(read_ok(R"({"c":1,"a":2,"b":3,"aa":4})", options)), R"({"a":2,"aa":4,"b":3,"c":1})");
  EXPECT_TRUE(asked.empty());
}

TEST(JsonReader, ObjectsIterateInAscendingByteOrder) {
  Value v = read_ok(R"({"b":1,"\u00e9":2,"B":3,"a":4,"aa":5,"":6})");
  std::vector<std::string> keys;
  for (const auto& [key, member] : v.as_object()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "aa", "b", "\xC3\xA9"}));
}

TEST(JsonReader, LimitsNestingDepth) {
  const ReadOptions limit127{DuplicateKeys::keep_last, 127};
  EXPECT_TRUE(read(nested(127), limit127).has_value());
  EXPECT_EQ(kind_of(nested(128), limit127), ReadErrorKind::too_deep);
  // Objects count as arrays do.
  std::string objects;
  for (int i = 0; i < 126; ++i) objects += "{\"k\":";
  objects += "[]";
  for (int i = 0; i < 126; ++i) objects += "}";
  EXPECT_TRUE(read(objects, limit127).has_value());
  EXPECT_EQ(kind_of("[" + objects + "]", limit127), ReadErrorKind::too_deep);
  // The default allows 128.
  EXPECT_TRUE(read(nested(128)).has_value());
  EXPECT_EQ(kind_of(nested(129)), ReadErrorKind::too_deep);
  // Scalars only.
  EXPECT_TRUE(read("1", {DuplicateKeys::keep_last, 0}).has_value());
  EXPECT_EQ(kind_of("[]", {DuplicateKeys::keep_last, 0}), ReadErrorKind::too_deep);
  // The offset is that of the bracket one too many.
  auto value = read(nested(128), limit127);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().offset, 127u);
}

TEST(JsonReader, RefusesDeepNestingWithoutCrashing) {
  EXPECT_EQ(kind_of(std::string(100000, '[')), ReadErrorKind::too_deep);
  EXPECT_EQ(kind_of(nested(100000)), ReadErrorKind::too_deep);
  EXPECT_EQ(kind_of(std::string(100000, '{')), ReadErrorKind::syntax);  // a key is missing first
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(kind_of(objects), ReadErrorKind::too_deep);
  // Even with no practical limit the reader itself does not recurse.
  const ReadOptions unlimited{DuplicateKeys::keep_last, std::numeric_limits<std::size_t>::max()};
  EXPECT_EQ(kind_of(std::string(200000, '['), unlimited), ReadErrorKind::syntax);
  EXPECT_EQ(kind_of(objects, unlimited), ReadErrorKind::syntax);
}

TEST(JsonReader, ErrorsQuoteNothingOfTheText) {
  for (const char* text : {R"({"secret-key-123": sk-abcdef})", R"(["sk-abcdef)", R"({"sk-abcdef":1,"sk-abcdef":2})"}) {
    auto value = read(text, {DuplicateKeys::refuse, 128});
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().description.find("sk-"), std::string::npos) << value.error().description;
    EXPECT_FALSE(value.error().description.empty());
  }
}

TEST(JsonReader, LongStringsAcrossWordBoundaries) {
  // Special bytes at every position relative to the eight-byte steps.
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string& special : {"\\n"s, "\\\""s, "\xC3\xA9"s, "\\u0000"s}) {
        std::string body(length, 'x');
        body.insert(at, special);
        const std::string text = "[\"" + body + "\",\"" + body + "\"]";
        auto value = read(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(nlohmann::json::parse(to_compact(*value)), nlohmann::json::parse(text)) << text;
      }
      std::string bad(length, 'x');
      bad.insert(at, "\x01");
      EXPECT_EQ(kind_of("\"" + bad + "\""), ReadErrorKind::syntax);
      std::string bad_utf8(length, 'x');
      bad_utf8.insert(at, "\xC3(");
      EXPECT_EQ(kind_of("\"" + bad_utf8 + "\""), ReadErrorKind::invalid_utf8);
    }
  }
}

// Differential test against nlohmann-json: random edits of valid documents are accepted by one
// reader exactly when the other accepts them, and then mean the same. (nlohmann skips a BOM and
// allows any depth; both are kept out of the edits.)
TEST(JsonReader, AgreesWithNlohmannOnEditedDocuments) {
  const std::vector<std::string> seeds = {
      R"({"name":"Velquor","list":[1,-2.5,3e10,true,false,null],"nested":{"a":{"b":[{}]}},"text":"\u4e2d\n\"q\""})",
      R"([0,-0,1E+2,"\ud83d\ude00","tab\there",{"k":"v","k2":[[],[[]]]}])",
      "{\"\xE4\xB8\xAD\":\"\xE6\x96\x87\",\"x\":[\"\\\\\",\"\\/\",12.5e-3]}",
  };
  const std::string alphabet = "{}[]:,\"\\ \t\n0123456789.eE+-abcdefnrtulsxuD\x7F\x01\xC3\xA9\xE4\xB8\xAD\xFF\x80";
  std::mt19937 random(12345);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = seeds[round % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: text.erase(at, 1); break;
      }
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) continue;
    auto ours = read(text);
    nlohmann::json theirs;
    bool theirs_ok = true;
    try {
      theirs = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range&) {
      continue;  // a number beyond double's range (such as 1e400): we keep its text, nlohmann refuses
    } catch (const nlohmann::json::exception&) {
      theirs_ok = false;
    }
    ASSERT_EQ(ours.has_value(), theirs_ok) << text << (ours ? "" : " / ours: " + ours.error().description);
    if (ours) {
      ++accepted;
      EXPECT_EQ(nlohmann::json::parse(to_compact(*ours)), theirs) << text;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace velquor::json
