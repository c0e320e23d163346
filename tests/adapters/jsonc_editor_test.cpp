/*
 * Checks the JSONC editor against whole expected texts. Each EditCase parses its input with
 * parse_tree, then hands both the tree and the original text to edit_jsonc_field. The result is
 * compared byte for byte, so comments, indentation and comma style around the edited member are
 * all part of each expectation. Separate tests pin the refusal for a path that runs through a
 * non-object, and check that print_tokens over tokenize gives back any input unchanged.
 */
#include <gtest/gtest.h>

#include "adapters/jsonc/jsonc_editor.hpp"
#include "adapters/jsonc/jsonc_tokens.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::maybe;

// One table row: name labels the generated test and path is the key path to write or remove.
struct EditCase {
  const char* name;
  const char* input;
  KeyPath path;
  const char* value;  // JSON text, empty for a removal
  const char* expected;
};

class JsoncEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(JsoncEdit, WritesOnlyTheKey) {
  const EditCase& c = GetParam();
  auto tree = jsonc::parse_tree(c.input);
  ASSERT_TRUE(tree);
  auto result = jsonc::edit_jsonc_field(c.input, *tree, c.path, maybe(c.value));
  ASSERT_TRUE(result) << result.error().message;
  // The comparison covers the full text, so a comma or space moved anywhere by the edit fails the
  // case.
  EXPECT_EQ(*result, c.expected);
}

// A value given as compact JSON comes out sorted and spaced in the surrounding style, so y then x
// becomes x then y. Removing a last member takes the comma off the previous line but keeps its
// comment. A removal that empties a nested object prunes that object, and one under a missing
// object changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsoncEdit,
    ::testing::Values(
        EditCase{"replace_keeps_comments", "{\n  // the model\n  \"model\": \"a\", /* why */\n  \"x\": 1\n}\n", {"model"},
                 "\"b\"", "{\n  // the model\n  \"model\": \"b\", /* why */\n  \"x\": 1\n}\n"},
        EditCase{"append_after_line_comment", "{\n    \"a\": 1 // one\n}", {"b"}, "2",
                 "{\n    \"a\": 1, // one\n    \"b\": 2\n}"},
        EditCase{"append_keeps_trailing_comma_style", "{\n  \"a\": 1,\n}", {"b"}, "2", "{\n  \"a\": 1,\n  \"b\": 2,\n}"},
        EditCase{"append_on_one_line", "{\"a\": 1}", {"b"}, "{\"y\":[1],\"x\":true}",
                 "{\"a\": 1, \"b\": {\"x\": true, \"y\": [1]}}"},
        EditCase{"empty_root", "{}", {"appliedId"}, "\"id\"", "{\n  \"appliedId\": \"id\"\n}"},
        EditCase{"missing_intermediate_created", "{\n\t\"model\": \"m\"\n}\n", {"env", "ANTHROPIC_BASE_URL"}, "\"u\"",
                 "{\n\t\"model\": \"m\",\n\t\"env\": {\n\t\t\"ANTHROPIC_BASE_URL\": \"u\"\n\t}\n}\n"},
        EditCase{"into_empty_nested_object", "{\n  \"env\": {}\n}", {"env", "A"}, "\"1\"",
                 "{\n  \"env\": {\n    \"A\": \"1\"\n  }\n}"},
        EditCase{"empty_object_with_comment", "{\n  \"env\": { // none yet\n  }\n}", {"env", "A"}, "1",
                 "{\n  \"env\": { // none yet\n    \"A\": 1\n  }\n}"},
        EditCase{"remove_middle_line", "{\n  \"a\": 1,\n  \"b\": 2, // gone too\n  \"c\": 3\n}", {"b"}, "",
                 "{\n  \"a\": 1,\n  \"c\": 3\n}"},
        EditCase{"remove_last_takes_previous_comma", "{\n  \"a\": 1, // keep\n  \"b\": 2\n}", {"b"}, "",
                 "{\n  \"a\": 1 // keep\n}"},
        EditCase{"remove_on_one_line", "{\"a\": 1, \"b\": 2}", {"b"}, "", "{\"a\": 1}"},
        EditCase{"remove_first_on_one_line", "{\"a\": 1, \"b\": 2}", {"a"}, "", "{\"b\": 2}"},
        EditCase{"remove_last_member_prunes_object", "{\n  \"x\": 0,\n  \"env\": {\n    \"A\": \"1\"\n  }\n}",
                 {"env", "A"}, "", "{\n  \"x\": 0\n}"},
        EditCase{"removal_through_empty_object_prunes_it", "{\"x\": 0, \"env\": {}}", {"env", "A"}, "", "{\"x\": 0}"},
        EditCase{"removal_under_missing_changes_nothing", "{\"x\": 0}", {"env", "A"}, "", "{\"x\": 0}"},
        EditCase{"nested_replace_multi_line", "{\n  \"p\": {\n    \"v\": 1\n  }\n}", {"p", "v"}, "{\"b\":[],\"a\":1}",
                 "{\n  \"p\": {\n    \"v\": {\n      \"a\": 1,\n      \"b\": []\n    }\n  }\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write of 1 and a removal both fail on the string at env, with the same code and fixed message,
// instead of replacing it.
TEST(JsoncEditRefusals, PathThroughNonObject) {
  for (const char* value : {"1", ""}) {
    const char* text = "{\"env\": \"x\"}";
    auto tree = jsonc::parse_tree(text);
    ASSERT_TRUE(tree);
    auto result = jsonc::edit_jsonc_field(text, *tree, {"env", "A"}, maybe(value));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "CONFIG_WRITE_UNSUPPORTED");
    EXPECT_EQ(result.error().message, "待修改字段的结构不是对象，请先检查配置原文。");
  }
}

// Inputs include empty text, an unterminated string, an open block comment and stray bytes, so
// every byte must survive tokenizing and printing.
TEST(JsoncTokens, PrintBackWhateverTheInput) {
  for (const char* text : {"", "{\"a\": /* c */ 1,}", "\"unterminated", "/* open", "\x01\xff// x\r\n", "@#!"}) {
    EXPECT_EQ(jsonc::print_tokens(text, jsonc::tokenize(text)), text);
  }
}

}  // namespace
}  // namespace velquor::adapters
