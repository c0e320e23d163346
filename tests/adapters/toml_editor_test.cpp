/*
 * Tests for the TOML editor. The parameterized cases open a document, set or remove one key path,
 * render it and compare the whole text, so any change outside the touched key and the sections it
 * empties fails the test. The other tests check three things: the error code and message for paths
 * through non-tables and for values TOML cannot hold, the text that json_to_toml_value produces,
 * and that opening then rendering gives back the input byte for byte while malformed text fails to
 * open.
 */
#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/toml/toml_editor.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::maybe;

struct EditCase {
  const char* name;
  const char* input;
  KeyPath path;
  const char* value;  // JSON text, empty for a removal
  const char* expected;
};

// Opens the input, applies the single edit to that same document and renders it, so the result
// shows the edit made in place. Failures are reported through EXPECT, so the remaining cases still
// run.
std::string edited(std::string_view input, const KeyPath& path, const std::optional<json::Value>& value) {
  auto document = toml_edit::Document::open(input);
  EXPECT_TRUE(document.has_value());
  auto status = toml_edit::edit_toml_field(*document, path, value);
  EXPECT_TRUE(status.has_value()) << (status ? "" : status.error().message);
  return document->render();
}

class TomlEdit : public ::testing::TestWithParam<EditCase> {};

// maybe turns an empty value column into std::nullopt, so any case whose value is "" tests a
// removal rather than a write.
TEST_P(TomlEdit, WritesOnlyTheKey) {
  const EditCase& c = GetParam();
  EXPECT_EQ(edited(c.input, c.path, maybe(c.value)), c.expected);
}

// New keys and sections go after their siblings and before any comment block that leads into a
// later header. For example, [model_providers.velq] lands between the openai section and "#
// profiles". Removing a key also removes each table it leaves empty, up the path, together with
// its blank separator line. In explicit_parent_header_pruned_too, both headers go and the text
// ends up empty. Inline and dotted tables keep their own style when they grow or shrink.
INSTANTIATE_TEST_SUITE_P(
    Cases, TomlEdit,
    ::testing::Values(
        EditCase{"replaced_value_keeps_comment", "model = \"a\"   # mine\nx = 1\n", {"model"}, "\"b\"",
                 "model = \"b\"   # mine\nx = 1\n"},
        EditCase{"new_root_key_after_last_root_key", "a = 1\n\n[t]\nb = 2\n", {"z"}, "true",
                 "a = 1\nz = true\n\n[t]\nb = 2\n"},
        EditCase{"new_root_key_in_comment_only_root", "# top\n\n# about t\n[t]\n", {"z"}, "1",
                 "# top\n\nz = 1\n\n# about t\n[t]\n"},
        EditCase{"empty_document", "", {"model"}, "\"m\"", "model = \"m\"\n"},
        EditCase{"no_final_line_break", "a = 1", {"b"}, "2", "a = 1\nb = 2\n"},
        EditCase{"implicit_parent_gets_no_header", "model = \"a\"\n", {"model_providers", "velq", "name"}, "\"Velquor\"",
                 "model = \"a\"\n\n[model_providers.velq]\nname = \"Velquor\"\n"},
        EditCase{"new_section_after_its_siblings",
                 "[model_providers.openai]\nx = 1\n\n# profiles\n[profiles.a]\ny = 2\n",
                 {"model_providers", "velq", "name"}, "\"V\"",
                 "[model_providers.openai]\nx = 1\n\n[model_providers.velq]\nname = \"V\"\n\n# profiles\n[profiles.a]\ny = 2\n"},
        EditCase{"key_at_end_of_its_section_indented", "[a]\n  x = 1\n  # note\n\n[b]\n", {"a", "y"}, "2",
                 "[a]\n  x = 1\n  y = 2\n  # note\n\n[b]\n"},
        EditCase{"remove_only_key_prunes_sections",
                 "a = 1\n\n[model_providers.openai]\nbase_url = \"x\"\n\n[b]\nc = 1\n", {"model_providers", "openai"}, "",
                 "a = 1\n\n[b]\nc = 1\n"},
        EditCase{"remove_last_key_prunes_upwards", "[model_providers.openai]\nname = \"o\"\n\n[z]\nk = 1\n",
                 {"model_providers", "openai", "name"}, "", "[z]\nk = 1\n"},
        EditCase{"explicit_parent_header_pruned_too", "[model_providers]\n[model_providers.openai]\nname = \"o\"\n",
                 {"model_providers", "openai", "name"}, "", ""},
        EditCase{"inline_table_set", "features = { a = true }\n", {"features", "b"}, "false",
                 "features = { a = true, b = false }\n"},
        EditCase{"inline_table_replace_and_remove", "f = {a = 1, b = 2}\n", {"f", "a"}, "", "f = {b = 2}\n"},
        EditCase{"inline_table_emptied_is_removed", "f = { a = 1 }\nx = 1\n", {"f", "a"}, "", "x = 1\n"},
        EditCase{"dotted_table_gets_dotted_key", "features.a = true\n\n[t]\n", {"features", "b"}, "false",
                 "features.a = true\nfeatures.b = false\n\n[t]\n"},
        EditCase{"dotted_child_stays_dotted", "[p]\nx.y = 1\nz = 2\n", {"p", "x", "q", "r"}, "3",
                 "[p]\nx.y = 1\nx.q.r = 3\nz = 2\n"},
        // The sub-table's header comes before the section of the dotted keys that hold its parent;
        // removing that header moves the later sections up.
        EditCase{"dotted_parent_after_replaced_sub_table", "[a.b.c]\nx = 1\n[a]\nb.d = 1\n", {"a", "b", "c"},
                 "\"v\"", "[a]\nb.d = 1\nb.c = \"v\"\n"},
        EditCase{"dotted_removed_entirely", "a.b = 1\na.c = 2\nd = 3\n", {"a"}, "", "d = 3\n"},
        EditCase{"quoted_keys", "[\"my key\".'x']\nv = 1\n", {"my key", "x", "v"}, "2", "[\"my key\".'x']\nv = 2\n"},
        EditCase{"new_quoted_key", "", {"a b", "c"}, "1", "[\"a b\"]\nc = 1\n"},
        EditCase{"object_written_inline_sorted", "", {"p"}, "{\"b\":1,\"a\":\"x\"}", "p = { a = \"x\", b = 1 }\n"},
        EditCase{"table_replaced_by_value", "[t]\na = 1\n[u]\nb = 2\n", {"t"}, "5", "t = 5\n\n[u]\nb = 2\n"},
        EditCase{"implicit_super_table_gets_header", "[a.b]\nx = 1\n", {"a", "k"}, "1", "[a.b]\nx = 1\n\n[a]\nk = 1\n"},
        EditCase{"remove_under_missing_intermediate", "a = 1\n", {"x", "y"}, "", "a = 1\n"},
        EditCase{"multi_line_value_replaced_whole", "a = [\n  1,\n  2,\n] # c\n", {"a"}, "[3]", "a = [3] # c\n"},
        EditCase{"datetime_marker_written_as_datetime", "", {"d"},
                 "{\"$__toml_private_datetime\":\"1979-05-27T07:32:00Z\"}", "d = 1979-05-27T07:32:00Z\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every refusal carries the code CONFIG_WRITE_UNSUPPORTED and is not retryable. An array of tables
// and a plain array both count as non-tables on the path. For values, 0.50 and 1e3 are refused,
// and so is 99999999999999999999, which is above the 64-bit range. Null is refused too, even
// nested inside an array.
TEST(TomlEditRefusals, PathThroughNonTableOrBadValue) {
  struct Case {
    const char* input;
    KeyPath path;
    const char* value;
    const char* message;
  } cases[] = {
      {"features = \"on\"\n", {"features", "x"}, "true", "待修改的 TOML 配置段不是表。"},
      {"features = \"on\"\n", {"features", "x"}, "", "待修改的 TOML 配置段不是表。"},
      {"[[servers]]\nname = \"a\"\n", {"servers", "name"}, "\"b\"", "待修改的 TOML 配置段不是表。"},
      {"a = [1]\n", {"a", "b"}, "1", "待修改的 TOML 配置段不是表。"},
      {"", {"x"}, "0.50", "不支持此 TOML 数值。"},
      {"", {"x"}, "1e3", "不支持此 TOML 数值。"},
      {"", {"x"}, "99999999999999999999", "不支持此 TOML 数值。"},
      {"", {"x"}, "null", "TOML 不支持空值。"},
      {"", {"x"}, "[1, null]", "TOML 不支持空值。"},
  };
  // Each case opens its own document, so a refused edit cannot affect the next case.
  for (const Case& c : cases) {
    auto document = toml_edit::Document::open(c.input);
    ASSERT_TRUE(document);
    auto status = toml_edit::edit_toml_field(*document, c.path, maybe(c.value));
    ASSERT_FALSE(status.has_value()) << c.input;
    EXPECT_EQ(status.error().code, "CONFIG_WRITE_UNSUPPORTED");
    EXPECT_EQ(status.error().message, c.message) << c.input;
    EXPECT_FALSE(status.error().retryable);
  }
}

// Arrays are joined with ", ", and objects become inline tables with a space inside the braces.
// Keys are quoted only when needed, as in "a b" quoted next to bare c.
TEST(TomlValueText, IntegersStringsAndNesting) {
  EXPECT_EQ(*json_to_toml_value(testing::value_of("-42")), "-42");
  EXPECT_EQ(*json_to_toml_value(testing::value_of("\"a\\\"b\\n\\u0001\"")), "\"a\\\"b\\n\\u0001\"");
  EXPECT_EQ(*json_to_toml_value(testing::value_of("[[1],{}]")), "[[1], {}]");
  EXPECT_EQ(*json_to_toml_value(testing::value_of("{\"a b\":{\"c\":true}}")), "{ \"a b\" = { c = true } }");
  // A marker whose text is no date stays an ordinary table, so nothing raw is ever injected.
  EXPECT_EQ(*json_to_toml_value(testing::value_of("{\"$__toml_private_datetime\":\"1 = 2\"}")),
            "{ \"$__toml_private_datetime\" = \"1 = 2\" }");
}

// These texts cover CR LF, a multi-line basic string ending in extra quotes, a multi-line literal
// string, a header with spaces around the dot, nested inline tables, an array of tables, a
// datetime and comments inside an array. Each must render back unchanged.
TEST(TomlDocument, PrintsItsInputBack) {
  const char* texts[] = {
      "",
      "\n\n",
      "# c\r\na = 1\r\n",
      "a = \"\"\"\nx\n  \"\"\"\"\" # q\nb = '''\n'''\n",
      "[a . \"b c\"] # h\n  k = { x = 1, y = { z = [1, 2] } }\n[[arr]]\nd = 1979-05-27 07:32:00Z\n",
      "a = [ # c\n  1, # d\n]\n",
  };
  for (const char* text : texts) {
    auto document = toml_edit::Document::open(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(document->render(), text);
  }
  // A missing value, an unclosed header and an unterminated string each make open fail instead of
  // giving a partial document.
  EXPECT_FALSE(toml_edit::Document::open("a = \n"));
  EXPECT_FALSE(toml_edit::Document::open("[a\n"));
  EXPECT_FALSE(toml_edit::Document::open("a = \"x\n"));
}

}  // namespace
}  // namespace velquor::adapters
