/*
 * Tests the YAML edit layer. apply_harness_edit applies FieldChanges to harness YAML text, keeping
 * comments, quoting and layout outside the edited spans, and refuses paths it cannot edit.
 * yaml::Editor is driven directly for sequence item edits, and apply_harness_change is checked as
 * the value-model counterpart of those edits. yaml::flow_text must read back as the value it
 * wrote, and apply_field_changes must keep a byte-order mark and CR LF breaks. Each edit case
 * parses its text first so that the change carries the real before value, as a planner's change
 * would.
 */
#include <gtest/gtest.h>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::maybe;

// One edit and the exact text it must give; in the refusal cases expected stays empty and is never
// compared.
struct EditCase {
  const char* name;
  std::string text;
  KeyPath path;
  const char* value;  // JSON text; empty: remove
  std::string expected;
};

// Builds the change a planner would make: before is whatever walk_path finds in the parsed
// document, left absent when the path does not exist, and after comes from maybe(value).
FieldChange change_to(const json::Value& document, const KeyPath& path, const char* value) {
  std::optional<json::Value> before;
  if (const json::Value* found = walk_path(document, path)) before = *found;
  return FieldChange{path, before, maybe(value)};
}

TEST(HarnessYamlEdit, EditsKeepEverythingElse) {
  // A new value is written as flow text with strings quoted, and a new key goes at its mapping's
  // indentation. A replaced block value collapses onto one line from its colon. Removing a
  // mapping's last key prunes the parent, and an emptied root becomes {} or []. In a root sequence
  // the first path step names an item by its id.
  const EditCase cases[] = {
      {"replace a plain scalar keeping its comment", "# top\na: old  # why\nb: 2\n", {"a"}, R"("new")",
       "# top\na: \"new\"  # why\nb: 2\n"},
      {"add a key at the mapping's indentation", "x:\n  a: 1 # c\ny: 2\n", {"x", "b"}, "true", "x:\n  a: 1 # c\n  b: true\ny: 2\n"},
      {"add to a flow mapping", "x: {a: 1,}\n", {"x", "b"}, "[1]", "x: {a: 1, b: [1],}\n"},
      {"add to an empty flow root", "{}", {"a", "b"}, "1", "{a: {b: 1}}"},
      {"add at the end without a final line break", "a: 1", {"b"}, R"("s")", "a: 1\nb: \"s\"\n"},
      {"fill an empty value", "a:\nb: 2\n", {"a"}, "1", "a: 1\nb: 2\n"},
      {"replace a block mapping from its colon", "a: # note\n  x: 1\n  y: 2\nb: 3\n", {"a"}, R"({"z":1})",
       "a: {\"z\":1}\nb: 3\n"},
      {"replace an indentless sequence", "a:\n- 1\n- 2\nb: 3\n", {"a"}, "[]", "a: []\nb: 3\n"},
      {"replace a block scalar", "a: |\n  text\n\n# c\nb: 1\n", {"a"}, "2", "a: 2\n# c\nb: 1\n"},
      {"remove a key and its comment line", "a: 1 # gone\nb: 2\n", {"a"}, "", "b: 2\n"},
      {"removing the last key prunes its mapping", "x:\n  a: 1\ny: 2\n", {"x", "a"}, "", "y: 2\n"},
      {"the emptied root is {}", "# keep\na: 1\n", {"a"}, "", "# keep\n{}\n"},
      {"remove from a flow mapping", "{a: 1, b: 2, c: 3}", {"b"}, "", "{a: 1, c: 3}"},
      {"remove the last of a flow mapping", "{a: 1, b: 2}", {"b"}, "", "{a: 1}"},
      {"keys needing quotes", "a: 1\n", {"true"}, "1", "a: 1\n\"true\": 1\n"},
      {"escapes that read back", "a: 1\n", {"s"}, "\"\\u0085\\u2028\\u007f\\\"\"", "a: 1\ns: \"\\u0085\\u2028\\u007f\\\"\"\n"},
      {"non-ASCII text before the edit", "é: «x»\nb: 1\n", {"b"}, "2", "é: «x»\nb: 2\n"},
      {"append to a block root sequence", "- id: a\n  v: 1\n# end\n", {"b"}, R"({"id":"b"})", "- id: a\n  v: 1\n- {\"id\":\"b\"}\n# end\n"},
      {"remove a sequence item", "- id: a\n- id: b\n  v: 2\n- id: c\n", {"b"}, "", "- id: a\n- id: c\n"},
      {"the emptied root sequence is []", "- id: a\n", {"a"}, "", "[]\n"},
      {"edit inside an item by id", "- id: \"x\"\n  config:\n    k: 1\n", {"x", "config", "k"}, "2",
       "- id: \"x\"\n  config:\n    k: 2\n"},
      {"remove a key of an item", "- id: x\n  a: 1\n  b: 2\n", {"x", "a"}, "", "- id: x\n  b: 2\n"},
      {"remove the first key of a compact item", "- id: x\n  a: 1\n  b: 2\n", {"x", "id"}, "", "- a: 1\n  b: 2\n"},
      {"anchors elsewhere are untouched", "base: &b {u: 1}\nuse: *b\nk: v\n", {"k"}, R"("w")",
       "base: &b {u: 1}\nuse: *b\nk: \"w\"\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The before value comes from the parsed text, so each edit sees a change consistent with what
    // the file holds.
    const json::Value document = *parse_harness_yaml(c.text);
    auto edited = apply_harness_edit(c.text, {change_to(document, c.path, c.value)}, false);
    ASSERT_TRUE(edited) << edited.error().message;
    EXPECT_EQ(*edited, c.expected);
  }
}

// Every case must fail with HARNESS_CONFIG_UNSUPPORTED: a path through a scalar or a nested
// sequence, a missing middle item, a tagged mapping on the way, an anchored value that an alias
// also reads, a scalar or empty document, or a lone CR. Here before is always absent.
TEST(HarnessYamlEdit, RefusesWhatItCannotEditSafely) {
  const EditCase cases[] = {
      {"path through a scalar", "a: 1\n", {"a", "b"}, "1", ""},
      {"path through a sequence below the root", "a: [1]\n", {"a", "b"}, "1", ""},
      {"missing item in the middle", "- id: a\n", {"b", "c"}, "1", ""},
      {"tagged mapping on the way", "a: !t {b: 1}\n", {"a", "c"}, "1", ""},
      {"an anchor whose alias would change", "a: &x 1\nb: *x\n", {"a"}, "2", ""},
      {"inside a mapping an alias repeats", "a: &x {k: 1}\nb: *x\n", {"a", "k"}, "2", ""},
      {"a scalar root", "3\n", {"a"}, "1", ""},
      {"no document", "", {"a"}, "1", ""},
      {"a CR that is not part of a CR LF", "a: 1\rb: 2\n", {"a"}, "2", ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FieldChange> changes{FieldChange{c.path, std::nullopt, maybe(c.value)}};
    auto edited = apply_harness_edit(c.text, changes, false);
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().code, "HARNESS_CONFIG_UNSUPPORTED");
  }
  // An empty path names no key and fails; only the failure is checked, not its code.
  EXPECT_FALSE(apply_harness_edit("a: 1\n", {FieldChange{{}, std::nullopt, json::Value::from_u64(1)}}, false));
}

// Opening a bare dash gives a one-item sequence with an empty value. Replacing item 0 after
// appending "b" shows that the text for item 0 lands before the appended item; removing both items
// leaves [].
TEST(HarnessYamlEdit, ValuesLeftOutStayBeforeWhatIsInsertedAfterThem) {
  auto editor = yaml::Editor::open("-");
  ASSERT_TRUE(editor);
  const std::size_t root = editor->root();
  ASSERT_TRUE(editor->append_item(root, json::Value("b")));
  ASSERT_TRUE(editor->replace_item(root, 0, json::Value("a")));
  EXPECT_EQ(editor->text(), "- \"a\"\n- \"b\"\n");
  ASSERT_TRUE(editor->remove_item(root, 0));
  ASSERT_TRUE(editor->remove_item(root, 0));
  EXPECT_EQ(editor->text(), "[]\n");
  EXPECT_FALSE(editor->broken());
}

// Removing item 0, a nested block sequence, cuts from its own dash up to the next item's, so the
// anchored item behind it keeps &s and its indentation. A second removal then drops that item
// together with its nested line.
TEST(HarnessYamlEdit, ASequenceItemIsRemovedFromItsOwnDash) {
  auto editor = yaml::Editor::open("- - a\n  - b\n- &s\n  - c\n- d\n");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->remove_item(editor->root(), 0));
  EXPECT_EQ(editor->text(), "- &s\n  - c\n- d\n");
  ASSERT_TRUE(editor->remove_item(editor->root(), 0));
  EXPECT_EQ(editor->text(), "- d\n");
}

// apply_harness_change edits a parsed value the same way the editor edits text. Removing a
// config's last key prunes config. A path whose first step matches no item appends the value as a
// new item, and removing by id drops the item.
TEST(HarnessYamlEdit, ValueModelStepsMatchTheEditor) {
  json::Value document = testing::value_of(R"([{"id":"a","config":{"k":1}},{"id":"b"}])");
  ASSERT_TRUE(apply_harness_change(document, {"a", "config", "k"}, std::nullopt));
  EXPECT_EQ(testing::compact(document), R"([{"id":"a"},{"id":"b"}])");
  ASSERT_TRUE(apply_harness_change(document, {"c"}, json::Value::from_u64(1)));
  ASSERT_TRUE(apply_harness_change(document, {"b"}, std::nullopt));
  EXPECT_EQ(testing::compact(document), R"([{"id":"a"},1])");
  // A missing item in the middle of a path fails, and so does an empty path. On a mapping root,
  // removing an absent nested key succeeds and changes nothing, while a path through the scalar a
  // fails.
  EXPECT_FALSE(apply_harness_change(document, {"zz", "x"}, json::Value::from_u64(1)));
  EXPECT_FALSE(apply_harness_change(document, {}, json::Value::from_u64(1)));
  json::Value object = testing::value_of(R"({"a":1})");
  EXPECT_TRUE(apply_harness_change(object, {"m", "n"}, std::nullopt));
  EXPECT_EQ(testing::compact(object), R"({"a":1})");
  EXPECT_FALSE(apply_harness_change(object, {"a", "n"}, json::Value::from_u64(1)));
  // Looking up "1" finds an item in a list that also holds a numeric id 1, and finds nothing in a
  // mapping root.
  EXPECT_TRUE(find_harness_item(testing::value_of(R"([{"id":1},{"id":"1"}])"), "1") != nullptr);
  EXPECT_TRUE(find_harness_item(testing::value_of(R"({"id":"1"})"), "1") == nullptr);
}

// flow_text must quote or escape text so that it reads back unchanged after a key: control,
// separator and byte-order-mark characters, text that looks like a comment, and strings made of
// YAML indicator characters.
TEST(HarnessYamlEdit, FlowTextReadsBackAsTheSameValue) {
  const char* values[] = {R"({"a":[1,2.5,"x\ny",null,true,{}],"b":"\u0000\u001f\u007f\u0085\u00a0\u2028\u2029\ufeff"})",
                          R"("  spaced: text # not a comment ")", R"(["-", "?", ":", "[", "{", "*a", "&b", "!c", "%", "@", "`"])"};
  for (const char* text : values) {
    const json::Value value = testing::value_of(text);
    auto back = parse_harness_yaml("v: " + yaml::flow_text(value));
    ASSERT_TRUE(back) << yaml::flow_text(value);
    EXPECT_EQ(*back->find("v"), value) << yaml::flow_text(value);
  }
}

// The mark is kept and the added line gets a CR LF break. Reverting the same change removes the
// line again. Reverting it on text that lacks b gives PROFILE_CONFLICT, because the after value it
// expects is not there.
TEST(HarnessYamlEdit, ApplyFieldChangesKeepsByteOrderMarkAndLineBreaks) {
  const std::string text = "\xEF\xBB\xBF# c\r\na: 1\r\n";
  auto edited = apply_field_changes(text, "yml", {FieldChange{{"b"}, std::nullopt, json::Value::from_u64(2)}}, false);
  ASSERT_TRUE(edited) << edited.error().message;
  EXPECT_EQ(*edited, "\xEF\xBB\xBF# c\r\na: 1\r\nb: 2\r\n");
  auto reverted = apply_field_changes(*edited, "yml", {FieldChange{{"b"}, std::nullopt, json::Value::from_u64(2)}}, true);
  ASSERT_TRUE(reverted);
  EXPECT_EQ(*reverted, text);
  auto conflict = apply_field_changes(text, "yaml", {FieldChange{{"b"}, std::nullopt, json::Value::from_u64(2)}}, true);
  EXPECT_EQ(conflict.error().code, "PROFILE_CONFLICT");
}

}  // namespace
}  // namespace velquor::adapters
