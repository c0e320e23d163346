/*
 * Exercises the field-change layer. record_field_change compares a parsed document with a wanted
 * value at a key path, and appends a FieldChange holding the before and after values only when
 * they differ. apply_field_changes then writes such a list into JSON, JSON-with-comments or TOML
 * text. With the revert flag false it runs forward; with true it runs backwards, where each path
 * must still hold its after value before its before value is restored. Errors carry a code, a
 * message and a retryable flag.
 */
#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/toml/toml_editor.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::compact;
using testing::maybe;
using testing::value_of;

// Builds a FieldChange whose before and after are read from JSON text by maybe; the tests pass an
// empty text where a side has no value.
FieldChange change(KeyPath path, const char* before, const char* after) {
  return FieldChange{std::move(path), maybe(before), maybe(after)};
}

// An equal value (s is already x) and a missing path with no wanted value add nothing, so changes
// stays empty; the next four calls are each recorded, in call order.
TEST(RecordFieldChange, OnlyRealDifferences) {
  const json::Value document = value_of(R"({"n":1,"list":[{"id":"a","v":1},{"v":2}],"s":"x"})");
  std::vector<FieldChange> changes;
  record_field_change(document, changes, {"s"}, json::Value("x"));
  record_field_change(document, changes, {"missing"}, std::nullopt);
  EXPECT_TRUE(changes.empty());
  // Numbers are compared by their text, so 1 against 1.0 is recorded as a change.
  record_field_change(document, changes, {"n"}, value_of("1.0"));
  record_field_change(document, changes, {"list", "a", "v"}, value_of("3"));
  // Element 1 has no id, so the segment 1 matches nothing and before is recorded as absent,
  // although the second element holds v 2.
  record_field_change(document, changes, {"list", "1", "v"}, value_of("2"));
  record_field_change(document, changes, {"new"}, value_of("true"));
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0], change({"n"}, "1", "1.0"));
  EXPECT_EQ(changes[1], change({"list", "a", "v"}, "1", "3"));
  // Array elements are chosen by id, never by position.
  EXPECT_EQ(changes[2], change({"list", "1", "v"}, "", "2"));
  EXPECT_EQ(changes[3], change({"new"}, "", "true"));
}

// to_compact_json writes the path as an array, an absent before as null and after as embedded JSON
// rather than a string. read_record accepts a keyed object, ignoring unknown keys such as extra
// and treating a missing before like null, or a positional [path, before, after] array. An object
// without path is refused.
TEST(FieldChangeRecord, StoredFormRoundTrips) {
  const FieldChange stored = change({"env", "A"}, "", "{\"b\":[1]}");
  EXPECT_EQ(record::to_compact_json(stored), R"({"path":["env","A"],"before":null,"after":{"b":[1]}})");
  auto keyed = record::read_record<FieldChange>(value_of(R"({"path":["a"],"after":null,"extra":1})"), field_change_rules);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(*keyed, change({"a"}, "", ""));
  auto positional = record::read_record<FieldChange>(value_of(R"([["a"],1,2])"), field_change_rules);
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, change({"a"}, "1", "2"));
  EXPECT_FALSE(record::read_record<FieldChange>(value_of(R"({"before":1})"), field_change_rules));
}

// The input starts with two byte-order marks and mixes CR LF with a bare LF. The result keeps one
// mark, uses CR LF for every break including the bare one, and indents b like a. In TOML the new
// table t goes after a blank line at the end, also with CR LF.
TEST(ApplyFieldChanges, KeepsByteOrderMarkAndCrlf) {
  const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF{\r\n  \"a\": 1\n}";
  auto result = apply_field_changes(text, "json", {change({"b"}, "", "2")}, false);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, "\xEF\xBB\xBF{\r\n  \"a\": 1,\r\n  \"b\": 2\r\n}");
  auto toml = apply_field_changes("\xEF\xBB\xBF# c\r\na = 1\r\n", "toml", {change({"t", "k"}, "", "\"v\"")}, false);
  ASSERT_TRUE(toml);
  EXPECT_EQ(*toml, "\xEF\xBB\xBF# c\r\na = 1\r\n\r\n[t]\r\nk = \"v\"\r\n");
}

// With no changes the text is still rewritten: the bare LF before the closing brace becomes CR LF
// like the other break, while spacing stays as it was.
TEST(ApplyFieldChanges, EmptyPlanOnlyNormalises) {
  auto result = apply_field_changes("{\"a\": 1,\r\n\"b\": 2\n}", "json", {}, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "{\"a\": 1,\r\n\"b\": 2\r\n}");
}

// model must still read new and is set back to old, keeping its inline comment; gone has no after
// value, so it must be missing, and is written back as 1.
TEST(ApplyFieldChanges, RevertCheck) {
  const std::vector<FieldChange> written = {change({"model"}, "\"old\"", "\"new\""), change({"gone"}, "1", "")};
  auto back = apply_field_changes("model = \"new\" # kept\n", "toml", written, true);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, "model = \"old\" # kept\ngone = 1\n");
  // Each edit breaks one expectation: model holds another value, model is gone, or gone exists.
  // Each is refused as a retryable PROFILE_CONFLICT instead of being overwritten.
  for (const char* edited : {"model = \"other\"\n", "x = 1\n", "model = \"new\"\ngone = 2\n"}) {
    auto refused = apply_field_changes(edited, "toml", written, true);
    ASSERT_FALSE(refused) << edited;
    EXPECT_EQ(refused.error().code, "PROFILE_CONFLICT");
    EXPECT_TRUE(refused.error().retryable);
    EXPECT_EQ(refused.error().message, "调用配置已被其他程序修改，请先查看当前原文。已保留原备份，没有覆盖这些改动。");
  }
}

TEST(ApplyFieldChanges, DateTimeRevertsAsDateTime) {
  const std::string original = "[model_providers.openai]\nadded = 1979-05-27T07:32:00Z # when\nname = \"o\"\n";
  // before comes from the parsed original, so the datetime sits in it as a private datetime
  // marker, which reverting must turn back into a TOML datetime rather than a string.
  const json::Value before = *walk_path(*parse_config_text(original, "toml"), {"model_providers", "openai"});
  const std::vector<FieldChange> plan = {FieldChange{{"model_providers", "openai"}, before, std::nullopt},
                                         change({"model"}, "", "\"m\"")};
  auto forward = apply_field_changes(original, "toml", plan, false);
  ASSERT_TRUE(forward) << forward.error().message;
  auto back = apply_field_changes(*forward, "toml", plan, true);
  ASSERT_TRUE(back) << back.error().message;
  // The removed table returns as an inline table under a model_providers header, with sorted keys
  // and without its trailing comment, yet it parses to the same value as the original.
  EXPECT_EQ(*back, "\n[model_providers]\nopenai = { added = 1979-05-27T07:32:00Z, name = \"o\" }\n");
  EXPECT_EQ(*parse_config_text(*back, "toml"), *parse_config_text(original, "toml"));
}

// Floats, nan and the infinities that the site plan removes (with Codex's openai table) come back.
TEST(ApplyFieldChanges, FloatsRevertAsFloats) {
  const std::string original =
      "[model_providers.openai]\nretry_backoff = 1.5\nlimit = nan\nfloor = -inf\ncap = +inf\ntiny = 1e-7\n"
      "zero = -0.0\nbig = 1.5e300\n";
  const json::Value before = *walk_path(*parse_config_text(original, "toml"), {"model_providers", "openai"});
  const std::vector<FieldChange> plan = {FieldChange{{"model_providers", "openai"}, before, std::nullopt}};
  // The openai table is the whole file, so removing it leaves empty text.
  auto forward = apply_field_changes(original, "toml", plan, false);
  ASSERT_TRUE(forward) << forward.error().message;
  EXPECT_EQ(*forward, "");
  // Reverting writes keys in sorted order: +inf returns as inf, nan and -inf come from their float
  // markers, and -0.0, 1e-7 and 1.5e300 keep their text.
  auto back = apply_field_changes(*forward, "toml", plan, true);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back,
            "[model_providers]\nopenai = { big = 1.5e300, cap = inf, floor = -inf, limit = nan, retry_backoff = 1.5, "
            "tiny = 1e-7, zero = -0.0 }\n");
  EXPECT_EQ(*parse_config_text(*back, "toml"), *parse_config_text(original, "toml"));
}

// A number is written only in a form that TOML reads back with the same text: integers up to the
// signed 64-bit maximum, decimals with a fraction, lower-case exponents, and float markers as nan
// or -inf.
TEST(JsonToTomlValue, NumbersThatReadBackTheSame) {
  const std::pair<const char*, const char*> written[] = {
      {"1", "1"}, {"-12", "-12"}, {"0.5", "0.5"}, {"1.0", "1.0"}, {"-0.0", "-0.0"}, {"1e-7", "1e-7"},
      {"9223372036854775807", "9223372036854775807"}, {R"({"$__toml_private_float":"nan"})", "nan"},
      {R"({"$__toml_private_float":"-inf"})", "-inf"}};
  for (const auto& [json_text, toml_text] : written) {
    auto text = json_to_toml_value(value_of(json_text));
    ASSERT_TRUE(text) << json_text;
    EXPECT_EQ(*text, toml_text);
  }
  // Each refused number would not keep its text: -0 reads as 0, 1.50 as 1.5, 1e3 and 1E-7 would
  // read back in another text, 9223372036854775808 is one past the 64-bit range, and the long
  // decimal exceeds a double.
  for (const char* refused : {"-0", "1.50", "1e3", "1E-7", "9223372036854775808", "0.1000000000000000055511151231257827"}) {
    auto text = json_to_toml_value(json::Value::number(refused));
    ASSERT_FALSE(text) << refused;
    EXPECT_EQ(text.error().message, "不支持此 TOML 数值。");
  }
}

// These are forward-mode failures. An array root under jsonc is a parse error. An empty path, a
// TOML path through the integer a, and a JSON path through the array env are all
// write-unsupported.
TEST(ApplyFieldChanges, Refusals) {
  struct Case {
    const char* text;
    const char* format;
    std::vector<FieldChange> changes;
    const char* code;
    const char* message;
  } cases[] = {
      {"[1]", "jsonc", {change({"a"}, "", "1")}, "CONFIG_PARSE_ERROR", "配置根节点须为对象。"},
      {"{}", "json", {change({}, "", "1")}, "CONFIG_WRITE_UNSUPPORTED", "配置变更缺少字段路径，已取消写入。"},
      {"a = 1\n", "toml", {change({"a", "b"}, "", "1")}, "CONFIG_WRITE_UNSUPPORTED", "待修改的 TOML 配置段不是表。"},
      {"{\"env\": []}", "json", {change({"env", "A"}, "", "1")}, "CONFIG_WRITE_UNSUPPORTED",
       "待修改字段的结构不是对象，请先检查配置原文。"},
      // TOML reads -0 back as 0, 1.50 as 1.5: the value would change, so nothing is written.
      {"", "toml", {FieldChange{{"a"}, std::nullopt, json::Value::number("-0")}}, "CONFIG_WRITE_UNSUPPORTED",
       "不支持此 TOML 数值。"},
      {"", "toml", {FieldChange{{"a"}, std::nullopt, json::Value::number("1.50")}}, "CONFIG_WRITE_UNSUPPORTED",
       "不支持此 TOML 数值。"},
      // A value that could not be written back is refused before the way forward is written.
      {"a = 1\n", "toml", {FieldChange{{"a"}, json::Value::number("1e3"), std::nullopt}}, "CONFIG_WRITE_UNSUPPORTED",
       "不支持此 TOML 数值。"},
  };
  for (const Case& c : cases) {
    auto result = apply_field_changes(c.text, c.format, c.changes, false);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.message);
  }
  // A change without a path is no conflict to retry, in revert mode too; a path deeper than any
  // file can hold is refused before the editors recurse through it (100,000 segments crashed them).
  for (const char* format : {"json", "toml"}) {
    // Empty JSON text does not parse, so JSON starts from an empty object, while empty TOML text
    // reads as an empty table.
    const char* empty_document = std::string_view(format) == "json" ? "{}" : "";
    auto reverted = apply_field_changes(empty_document, format, {change({}, "1", "")}, true);
    ASSERT_FALSE(reverted);
    EXPECT_EQ(reverted.error().code, "CONFIG_WRITE_UNSUPPORTED") << format;
    // An empty path is refused as not retryable even in revert mode, where mismatches are
    // otherwise retryable conflicts.
    EXPECT_FALSE(reverted.error().retryable);
    auto deep = apply_field_changes(empty_document, format, {change(KeyPath(100000, "a"), "1", "")}, true);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "配置变更的字段路径过深，已取消写入。") << format;
    // A path of 100 segments is still written, so the depth limit lies between 100 and 100,000.
    EXPECT_TRUE(apply_field_changes(empty_document, format, {change(KeyPath(100, "a"), "", "1")}, false)) << format;
  }
}

// Under json an array root takes another route: the after object is appended as an element, the
// key m is not used, and the array is written with two-space indentation.
TEST(ApplyFieldChanges, WorkbuddyShapedJsonIsHandedOn) {
  const std::vector<FieldChange> add = {change({"m"}, "", R"({"id":"m"})")};
  auto handed = apply_field_changes("[ ]", "json", add, false);
  ASSERT_TRUE(handed);
  EXPECT_EQ(*handed, "[\n  {\n    \"id\": \"m\"\n  }\n]");
  // The same shape as JSON with comments is an ordinary object edit, and an array root is refused.
  auto array_root = apply_field_changes("[ ]", "jsonc", add, false);
  ASSERT_FALSE(array_root);
  EXPECT_EQ(array_root.error().code, "CONFIG_PARSE_ERROR");
  auto object = apply_field_changes("{\"models\": []}", "jsonc", {change({"models", "m"}, "", "1")}, false);
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().code, "CONFIG_WRITE_UNSUPPORTED");
}

}  // namespace
}  // namespace velquor::adapters

namespace velquor::adapters {
namespace {

// Every layout the TOML editor produces: the text written where it belongs, and the value it
// reads back as in toml++ (the verification step refuses anything else).
TEST(ApplyFieldChanges, TomlLayoutsReadBack) {
  // Each case is checked three ways: the exact written text, the value read back at the path, and
  // the whole read-back document against the original value with the change applied in memory.
  struct Case {
    const char* text;
    KeyPath path;
    const char* value;
    const char* written;
  } cases[] = {
      // a key of a parent table: a header of its own after the sub-table
      {"[a.b]\nx = 1\n", {"a", "k"}, "1", "[a.b]\nx = 1\n\n[a]\nk = 1\n"},
      // inside a dotted key of the table
      {"[p]\nx.y = 1\n", {"p", "x", "q", "r"}, "3", "[p]\nx.y = 1\nx.q.r = 3\n"},
      // inside an inline table
      {"t = { a = 1 }\n", {"t", "b", "c"}, "\"v\"", "t = { a = 1, b.c = \"v\" }\n"},
      // beside the other dotted keys, before the next header
      {"features.a = true\n[z]\n", {"features", "b"}, "false", "features.a = true\nfeatures.b = false\n[z]\n"},
      // a top-level key goes before the first header
      {"[[arr]]\nk = 1\n[arr.sub]\nj = 2\n", {"top"}, "1", "top = 1\n\n[[arr]]\nk = 1\n[arr.sub]\nj = 2\n"},
      // after a last line without a line break, which gets none either
      {"x = 1\n# trailing comment", {"new", "key"}, "{\"b\":[1,{\"c\":true}]}",
       "x = 1\n# trailing comment\n\n[new]\nkey = { b = [1, { c = true }] }"},
  };
  for (const Case& c : cases) {
    auto result = apply_field_changes(c.text, "toml", {change(c.path, "", c.value)}, false);
    ASSERT_TRUE(result) << c.text << result.error().message;
    EXPECT_EQ(*result, c.written) << c.text;
    auto read_back = parse_config_text(*result, "toml");
    ASSERT_TRUE(read_back) << c.text;
    const json::Value* at = walk_path(*read_back, c.path);
    ASSERT_NE(at, nullptr) << c.text;
    EXPECT_EQ(*at, value_of(c.value)) << c.text;
    // Everything that was there reads back unchanged.
    json::Value expected = *parse_config_text(c.text, "toml");
    // apply_change_to_value applies the same change to the parsed original, and it must succeed
    // for the comparison that follows to hold.
    ASSERT_TRUE(apply_change_to_value(expected, c.path, value_of(c.value)));
    EXPECT_EQ(*read_back, expected) << c.text;
  }
}

}  // namespace
}  // namespace velquor::adapters
