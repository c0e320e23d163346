/*
 * Tests parse_harness_yaml, the reader that turns harness YAML into a json::Value, and
 * yaml::yaml_reads_as, a streamed check of whether a text reads as a given value. The reader
 * follows the core schema for plain scalars and keeps custom tags as {$yamlTag, value} objects. It
 * refuses repeated, non-string and complex keys, merge keys, multiple documents and syntax errors.
 * It expands aliases within a node cap and caps nesting at a hundred levels. expect_agrees uses
 * the reader as the oracle for the streamed check: where the check answers, its answer must be the
 * reader's, and it must answer except in the cases marked as left to the reader.
 */
#include <gtest/gtest.h>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/lib/config_parse.hpp"
#include "core/json/reader.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

// A YAML input and the compact JSON the reader must produce for it.
struct ReadCase {
  std::string yaml;
  std::string json;  // empty: refused
};

// The exact error every refusal in the schema test must equal, compared whole (code, message and
// flag), so any change to the message text breaks those cases.
const AppError refusal = make_app_error("HARNESS_CONFIG_UNSUPPORTED",
                                        "Harness YAML 配置无效或包含无法安全修改的结构，请检查配置原文。", false);

// Wraps inner in levels copies of open and close: nested("[", "]", 2) gives [[1]], and nested("{a:
// ", "}", 2) gives {a: {a: 1}}.
std::string nested(const char* open, const char* close, int levels, const char* inner = "1") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// Only the listed case forms of null, true and false count. Signs and the 0x and 0o prefixes give
// integers, while a bare 0x or an invalid digit stays text. Overflowing integers keep every digit.
// Out-of-range floats become null or 0.0, and infinities and NaN become null. Underscores, dates
// and 0b forms stay strings. !! tags convert their text or refuse it, and block scalars may not
// stand inside flow.
TEST(HarnessYamlRead, PlainScalarsFollowTheCoreSchema) {
  const ReadCase cases[] = {
      {"a: yes\nb: No\nc: on", R"({"a":"yes","b":"No","c":"on"})"},
      {"- ~\n- null\n- Null\n- NULL\n-\n- nULL", R"([null,null,null,null,null,"nULL"])"},
      {"[true, True, TRUE, false, tRUE]", R"([true,true,true,false,"tRUE"])"},
      {"[0x1F, 0o17, 017, -007, +12, -0, 0x, 0o8]", R"([31,15,17,-7,12,0,"0x","0o8"])"},
      {"[12345678901234567890123, 0xFFFFFFFFFFFFFFFFFF]", R"([12345678901234567890123,4722366482869645213695])"},
      {"[1.50, 1e3, .5, 1., -2.5E-3, 1e400, -1e400, 1e-400]", R"([1.5,1000.0,0.5,1.0,-0.0025,null,null,0.0])"},
      {"[.inf, -.Inf, +.INF, .nan, .NaN, .NAN, .nAn, inf]", R"([null,null,null,null,null,null,".nAn","inf"])"},
      {"['1', \"true\", |\n  ~\n, >-\n  12\n]", ""},  // block scalars cannot stand in flow
      {"q: '1'\nd: \"true\"\nb: |\n  ~\nf: >-\n  12\n", R"({"b":"~\n","d":"true","f":"12","q":"1"})"},
      {"[1_000, 2001-12-14, 0b101, 1e]", R"(["1_000","2001-12-14","0b101","1e"])"},
      {"[!!str 12, !!int '0x10', !!float 1, !!bool 'true', !!null '', ! 12]", R"(["12",16,1.0,true,null,"12"])"},
      {"[!!int abc]", ""},
      {"[!!bool yes]", ""},
      {"", "null"},
      {"---\n", "null"},
      {"# only a comment\n", "null"},
      {"--- 3\n...\n", "3"},
  };
  for (const ReadCase& c : cases) {
    auto value = parse_harness_yaml(c.yaml);
    if (c.json.empty()) {
      ASSERT_FALSE(value) << c.yaml;
      EXPECT_EQ(value.error(), refusal);
    } else {
      ASSERT_TRUE(value) << c.yaml;
      EXPECT_EQ(testing::compact(*value), c.json) << c.yaml;
    }
  }
}

// A custom tag becomes a {$yamlTag, value} object; !! expands to the tag:yaml.org prefix, and %TAG
// handles resolve. A tag on a key is dropped. A key may repeat only when each occurrence has a
// different tag, with untagged counting as one, and the last occurrence wins. Non-string, complex
// and aliased keys, merge keys, several documents, unclosed flow, tab indentation and control
// characters are refused.
TEST(HarnessYamlRead, TagsKeysAndDuplicates) {
  const ReadCase cases[] = {
      {"url: !env BASE_URL", R"({"url":{"$yamlTag":"!env","value":"BASE_URL"}})"},
      {"a: !x [1, !y {b: 2}]", R"({"a":{"$yamlTag":"!x","value":[1,{"$yamlTag":"!y","value":{"b":2}}]}})"},
      {"a: !!binary aGk=", R"({"a":{"$yamlTag":"!tag:yaml.org,2002:binary","value":"aGk="}})"},
      {"%TAG !e! tag:example.com,2000:\n---\na: !e!foo 1", R"({"a":{"$yamlTag":"!tag:example.com,2000:foo","value":1}})"},
      {"!key a: 1", R"({"a":1})"},
      {"a: 1\n!t a: 2", R"({"a":2})"},
      {"!t a: 1\na: 2\n!u a: 3", R"({"a":3})"},
      {"a: 1\na: 2", ""},
      {"a: 1\n\"a\": 2", ""},
      {"!t a: 1\n!t a: 2", ""},
      // Larger mappings find their repeated keys the same way.
      {"{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k1: 9}", ""},
      {"{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, !t k1: 6, k7: 7, k8: 8, !u k1: 9}",
       R"({"k0":0,"k1":9,"k2":2,"k3":3,"k4":4,"k5":5,"k7":7,"k8":8})"},
      {"{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, !t k1: 6, k7: 7, k8: 8, !t k1: 9}", ""},
      {"{a: 1, b: {c: 1, c: 2}}", ""},
      {"1: a", ""},
      {"true: a", ""},
      {"~: a", ""},
      {"\"1\": a", R"({"1":"a"})"},
      {"? [a]\n: b", ""},
      {"? {a: 1}\n: b", ""},
      {"&k a: 1\n*k : 2", ""},
      // An anchored key stands for its text wherever an alias repeats it, however long.
      {"&k " + std::string(100, 'k') + ": 1\nb: *k", R"({"b":")" + std::string(100, 'k') + R"(","kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk":1})"},
      {"base: &b {x: 1}\nother:\n  <<: *b\n  y: 2", ""},
      {"a: {'<<': 1}", ""},
      {"- a\n---\n- b", ""},
      {"a: [1", ""},
      {"a:\n\tb: 1", ""},
      {"a: \x01", ""},
      {"a: \"\\xff\"", R"({"a":"ÿ"})"},
  };
  for (const ReadCase& c : cases) {
    auto value = parse_harness_yaml(c.yaml);
    if (c.json.empty()) {
      // Refusals here only need to fail; any error is accepted.
      EXPECT_FALSE(value) << c.yaml;
    } else {
      ASSERT_TRUE(value) << c.yaml;
      EXPECT_EQ(testing::compact(*value), c.json) << c.yaml;
    }
  }
}

// An alias copies its anchored value, a string anchor included; an alias with no anchor is
// refused.
TEST(HarnessYamlRead, AliasesExpandWithinTheCaps) {
  auto value = parse_harness_yaml("a: &x [1, {k: v}]\nb: *x\nc: &s text\nd: *s\n");
  ASSERT_TRUE(value);
  EXPECT_EQ(testing::compact(*value), R"({"a":[1,{"k":"v"}],"b":[1,{"k":"v"}],"c":"text","d":"text"})");
  EXPECT_FALSE(parse_harness_yaml("a: *nowhere"));

  // Nine levels of ten aliases each would be a billion nodes.
  std::string laughs = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string row = "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) row += (j ? ", *l" : "*l") + std::to_string(i - 1);
    laughs += row + "]\n";
  }
  // The reader must stop at its cap and return the standard refusal rather than finish the
  // expansion.
  EXPECT_EQ(parse_harness_yaml(laughs).error(), refusal);

  // An alias counts its depth where it is placed.
  const std::string deep = nested("[", "]", 60);
  // The mapping root is one level, 39 brackets surround the alias, and the anchored list is 60
  // deep: 1+39+60 makes 100 and passes, while one more bracket makes 101 and fails.
  EXPECT_TRUE(parse_harness_yaml("a: &d " + deep + "\nb: " + nested("[", "]", 39, "*d")));
  EXPECT_FALSE(parse_harness_yaml("a: &d " + deep + "\nb: " + nested("[", "]", 40, "*d")));
}

// Each [ or {a: adds one level and the scalar inside adds none, so 100 passes and 101 fails; even
// 100000 levels must come back as a refusal.
TEST(HarnessYamlRead, NestingIsCappedAtAHundredLevels) {
  EXPECT_TRUE(parse_harness_yaml(nested("[", "]", 100)));
  EXPECT_FALSE(parse_harness_yaml(nested("[", "]", 101)));
  EXPECT_TRUE(parse_harness_yaml(nested("{a: ", "}", 100)));
  EXPECT_FALSE(parse_harness_yaml(nested("{a: ", "}", 101)));
  // A tag is a level of its own.
  EXPECT_TRUE(parse_harness_yaml(nested("[", "]", 99, "!t 1")));
  EXPECT_FALSE(parse_harness_yaml(nested("[", "]", 100, "!t 1")));
  EXPECT_FALSE(parse_harness_yaml(nested("[", "]", 100000)));
}

// The dispatcher sends yml and yaml to this reader and accepts a byte-order mark and CR LF. A
// sequence root is allowed, but a scalar root gets the dispatcher's own root-must-be-object
// message rather than the harness refusal.
TEST(HarnessYamlRead, ThroughTheFormatDispatch) {
  auto crlf = parse_config_document("\xEF\xBB\xBF" "a: 1\r\nb:\r\n  - x\r\n", "yml");
  ASSERT_TRUE(crlf);
  EXPECT_EQ(testing::compact(*crlf), R"({"a":1,"b":["x"]})");
  EXPECT_TRUE(parse_config_document("- 1\n- 2\n", "yaml"));
  EXPECT_EQ(parse_config_document("3", "yaml").error().message, "配置根节点须为对象。");
}

// The streamed re-read check of the editor against its definition: the full reader accepts the
// text and reads exactly the expected value.
// The check's answer where it gives one must be the reader's; decided: whether it must give one.
void expect_agrees(const std::string& text, const json::Value& expected, bool decided = true) {
  // The oracle: the text reads as expected only if the full reader accepts it and the value is
  // exactly equal.
  const auto read = parse_harness_yaml(text);
  const bool oracle = read && *read == expected;
  const std::optional<bool> streamed = yaml::yaml_reads_as(text, expected);
  // With decided false, the streamed check must return nullopt and leave the verdict to the
  // reader.
  EXPECT_EQ(streamed.has_value(), decided) << text;
  if (streamed) {
    EXPECT_EQ(*streamed, oracle) << text;
  }
}

// Parses the expected JSON first; a malformed expected string stops the case and shows its text.
void expect_agrees_json(const std::string& text, std::string_view expected_json, bool decided = true) {
  auto expected = json::read(expected_json);
  ASSERT_TRUE(expected) << expected_json;
  expect_agrees(text, *expected, decided);
}

// Each text is paired with a value it does or does not read as, and the streamed check must give
// the reader's verdict. That includes near misses (a null against "~", a missing or extra item or
// member, a renamed key), keys written twice even when the member count matches, numeric and merge
// keys, undefined and redefined anchors, multiple documents, unclosed flow, and an empty object
// against an empty list.
TEST(HarnessYamlReadsAs, AgreesWithTheReaderOnValuesAndRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"a: 1\nb: [x, 'y', {c: ~}]\n", R"({"a":1,"b":["x","y",{"c":null}]})"},
      {"a: 1\nb: [x, 'y', {c: ~}]\n", R"({"a":1,"b":["x","y",{"c":"~"}]})"},
      {"a: 1\nb: [x, y]\n", R"({"a":1,"b":["x","y","z"]})"},
      {"a: 1\nb: [x, y, z]\n", R"({"a":1,"b":["x","y"]})"},
      {"a: 1\n", R"({"a":1,"b":2})"},
      {"a: 1\nb: 2\n", R"({"a":1})"},
      {"a: 1\nc: 2\n", R"({"a":1,"b":2})"},
      {"a: 1.50\n", R"({"a":1.5})"},
      {"a: 0x1F\nb: '0x1F'\n", R"({"a":31,"b":"0x1F"})"},
      {"[!!str 12, !!int '0x10', ! 12]", R"(["12",16,"12"])"},
      {"[!!int abc]", R"([0])"},
      // Written twice: refused even where the entry count matches the expected members.
      {"a: 1\na: 1\n", R"({"a":1,"b":1})"},
      {"a: 1\na: 1\n", R"({"a":1})"},
      {"{a: {x: 1, x: 1}, b: 2}", R"({"a":{"x":1,"y":1},"b":2})"},
      {"1: one\n", R"({"1":"one"})"},
      {"<<: {a: 1}\n", R"({"<<":{"a":1}})"},
      {"a: &x [1, {k: v}]\nb: *x\nc: &s text\nd: *s\n", R"({"a":[1,{"k":"v"}],"b":[1,{"k":"v"}],"c":"text","d":"text"})"},
      {"a: &x [1, {k: v}]\nb: *x\n", R"({"a":[1,{"k":"v"}],"b":[1,{"k":"w"}]})"},
      {"&k key: 1\nother: *k\n", R"({"key":1,"other":"key"})"},
      {"a: *nowhere\n", R"({"a":null})"},
      {"a: &x 1\nb: &x 2\nc: *x\n", R"({"a":1,"b":2,"c":2})"},
      {"a: &x 1\nb: &x 2\nc: *x\n", R"({"a":1,"b":2,"c":1})"},
      {"", "null"},
      {"# only a comment\n", "null"},
      {"---\n", "null"},
      {"", "{}"},
      {"--- 3\n...\n", "3"},
      {"--- 1\n--- 1\n", "1"},
      {"a: [1\n", R"({"a":[1]})"},
      {"{}", "{}"},
      {"[]", "{}"},
      {"{}", "[]"},
  };
  for (const auto& [text, expected] : cases) expect_agrees_json(text, expected);
}

TEST(HarnessYamlReadsAs, KeepsTheReadersLimits) {
  // At exactly the cap, the streamed check must give the reader's answer, true.
  const json::Value deep = *parse_harness_yaml(nested("[", "]", 100));
  expect_agrees(nested("[", "]", 100), deep);
  expect_agrees(nested("[", "]", 101), *parse_harness_yaml(nested("[", "]", 100, "[1]")));
  expect_agrees(nested("{a: ", "}", 101), *parse_harness_yaml(nested("{a: ", "}", 100, "{a: 1}")));

  // An alias counts its depth where it is placed.
  const std::string anchored = "a: &d " + nested("[", "]", 60) + "\nb: ";
  // Alias depth counts where the alias is placed here too: 1+39+60 stays within the cap, and the
  // check must agree with the reader.
  expect_agrees(anchored + nested("[", "]", 39, "*d"), *parse_harness_yaml(anchored + nested("[", "]", 39, "*d")));
  expect_agrees(anchored + nested("[", "]", 40, "*d"),
                *parse_harness_yaml(anchored + nested("[", "]", 40, nested("[", "]", 60).c_str())));

  // Nine levels of ten aliases each would be a billion nodes; the value they stand for is
  // refused all the same.
  std::string laughs = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  std::string small = "l0: [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string row = "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) row += (j ? ", *l" : "*l") + std::to_string(i - 1);
    laughs += row + "]\n";
  }
  // The answer must be a decided false, not nullopt; the expected value is only the small first
  // row without its anchor.
  EXPECT_EQ(yaml::yaml_reads_as(laughs, *parse_harness_yaml(small)), std::optional<bool>(false));
}

// A value under a wrapping tag, and a document with a tagged key, return nullopt so the reader
// decides. The same members written as a plain mapping are decided and agree.
TEST(HarnessYamlReadsAs, LeavesTagsThatWrapAndTaggedKeysToTheReader) {
  expect_agrees_json("url: !env BASE_URL\n", R"({"url":{"$yamlTag":"!env","value":"BASE_URL"}})", false);
  expect_agrees_json("a: !t [1]\n", R"({"a":{"$yamlTag":"!t","value":[1]}})", false);
  expect_agrees_json("!!str a: 1\na: 2\n", R"({"a":2})", false);
  // A plain mapping with the same members reads as the same value.
  expect_agrees_json("url: {$yamlTag: '!env', value: BASE_URL}\n", R"({"url":{"$yamlTag":"!env","value":"BASE_URL"}})");
}

}  // namespace
}  // namespace velquor::adapters
