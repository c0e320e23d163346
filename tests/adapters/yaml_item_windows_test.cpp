/*
 * Checks that an edit to a root sequence of YAML items is confined to item windows, and that
 * reading those windows alone is trusted only when doing so is sound. Each case opens the text as
 * an Editor paired with the Document read from it. It builds ItemWindows before editing, then
 * applies the same change through the editor and to the expected document so the two stay in step.
 * Windows come from the editor's changed spans. The streamed check yaml_reads_as must still find
 * the edited text reading as the expected document.
 */
#include <gtest/gtest.h>

#include <functional>

#include "adapters/deepseek/yaml_item_windows.hpp"
#include "test_support.hpp"
#include "yaml_window_support.hpp"

namespace velquor::adapters {
namespace {

using yaml::Document;
using yaml::Editor;
using yaml::ItemWindows;

// Thirty items the way Harness patch files hold them; an anchor in t2, its alias in t20.
std::string patch_items() {
  std::string text = "# patches\n";
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    // Every item has the same shape, with a trailing comment, a quoted command and a flow env, so
    // an edit to any item meets the same kinds of text.
    text += "- id: t" + n + "   # tool " + n + "\n  config:\n    command: \"run " + n + "\"\n    env: {A: 1}\n";
    if (i == 2) text += "    limits: &l {cpu: 2}\n";
    if (i == 20) text += "    limits: *l\n";
    // args is the last key of config, and config the last key of the item, so a key added to
    // config is written at the very end of the item's text.
    text += "    args:\n      - --v\n";
  }
  return text;
}

struct Opened {
  Editor editor;
  Document expected;
};

Opened open(const std::string& text) {
  yaml::Tree tree;
  Document document;
  // EXPECT rather than ASSERT, because the function returns a value; a failed read is reported and
  // the case runs on with whatever was filled.
  EXPECT_TRUE(yaml::read_document(text, document, &tree));
  return Opened{Editor(text, std::move(tree)), std::move(document)};
}

// A key of the item's config mapping set through the editor, and in the expected value.
void set_config(Opened& opened, const std::string& id, const std::string& key, const json::Value& value) {
  Editor& editor = opened.editor;
  // item_with_id and member give positions among a node's children, not node indexes, so each goes
  // through the children list to reach the node.
  const std::size_t item = editor.node(editor.root()).children[editor.item_with_id(editor.root(), id)];
  const std::size_t config = editor.node(item).children[editor.member(item, "config")];
  ASSERT_TRUE(editor.set_member(config, key, value));
  // The same change is applied to the expected Document along the path id, config, key, so the
  // final full read compares the editor's text against a value updated apart from it.
  ASSERT_TRUE(opened.expected.apply({id, "config", key}, value));
}

void remove_item(Opened& opened, const std::string& id) {
  Editor& editor = opened.editor;
  ASSERT_TRUE(editor.remove_item(editor.root(), editor.item_with_id(editor.root(), id)));
  // Applying nullopt at the item's id path removes that item from the expected document.
  ASSERT_TRUE(opened.expected.apply({id}, std::nullopt));
}

void append_item(Opened& opened, const std::string& id) {
  const json::Value item = testing::value_of(R"({"id":")" + id + R"(","config":{"k":1}})");
  ASSERT_TRUE(opened.editor.append_item(opened.editor.root(), item));
  ASSERT_TRUE(opened.expected.apply({id}, item));
}

TEST(ItemWindows, EditsReadBackFromTheItemsAroundThemAlone) {
  struct Case {
    const char* name;
    std::function<void(Opened&)> edit;
    std::vector<std::pair<std::size_t, std::size_t>> windows;  // item ranges
    bool read_alone;
  };
  // The quotes and the hash force the editor to quote and escape the value; written raw, the #
  // would start a comment and the text would read differently.
  const json::Value text = json::Value("new \"text\" # not a comment");
  const Case cases[] = {
      {"a value inside one item", [&](Opened& o) { set_config(o, "t5", "command", text); }, {{5, 6}}, true},
      {"a key added to an item's last mapping", [&](Opened& o) { set_config(o, "t5", "extra", json::Value(true)); },
       {{5, 6}}, true},
      {"the first item", [&](Opened& o) { set_config(o, "t0", "command", text); }, {{0, 1}}, true},
      {"an item removed", [&](Opened& o) { remove_item(o, "t7"); }, {{6, 8}}, true},
      {"an item appended", [&](Opened& o) { append_item(o, "new"); }, {{29, 30}}, true},
      {"two items far apart",
       [&](Opened& o) {
         set_config(o, "t1", "command", text);
         set_config(o, "t28", "env", json::Value(nullptr));
       },
       {{1, 2}, {28, 29}}, true},
      {"neighbours share one window",
       [&](Opened& o) {
         set_config(o, "t11", "command", text);
         set_config(o, "t10", "command", text);
       },
       {{10, 12}}, true},
      {"the item holding an anchor", [&](Opened& o) { set_config(o, "t2", "command", text); }, {{2, 3}}, false},
      {"the item holding an alias", [&](Opened& o) { set_config(o, "t20", "command", text); }, {{20, 21}}, false},
  };
  const std::string original = patch_items();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened opened = open(original);
    // Built before the edit, so the windows are measured against the original item layout.
    const ItemWindows windows(opened.editor, opened.expected);
    c.edit(opened);
    const std::string& edited = opened.editor.text();
    const auto& spans = opened.editor.changed_spans();
    // Every byte outside the reported spans must match the original, so windows derived from the
    // spans see every change.
    EXPECT_TRUE(testing::outside_spans_unchanged(original, edited, spans));
    const auto found = windows.windows(spans, edited.size());
    ASSERT_TRUE(found);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const yaml::ItemWindow& window : *found) ranges.emplace_back(window.first_item, window.end_item);
    EXPECT_EQ(ranges, c.windows);
    // Expected false for t2 and t20: the anchor and its alias sit in different items, so a window
    // holding either cannot be read alone.
    EXPECT_EQ(windows.read_back(edited, spans, opened.expected), c.read_alone);
    // Whatever read_back answers, the whole edited text must still read as the expected document.
    EXPECT_EQ(yaml::yaml_reads_as(edited, opened.expected), std::optional<bool>(true));
  }
}

std::string node_cap_text(bool before_cap) {
  // An anchored sequence of a thousand nodes named by aliases: close to the cap in a few KB.
  std::string text = "- &a [";
  for (int i = 0; i < 999; ++i) text += "1,";
  text += "1]\n";
  for (int i = 0; i < 997; ++i) text += "- *a\n";
  // Without before_cap, the last item becomes a flow sequence of 2000 more nodes, pushing the node
  // count past the cap while the text grows by only a few KB.
  text += before_cap ? "- x\n- b\n" : "- x\n- [";
  if (!before_cap) {
    for (int i = 0; i < 1999; ++i) text += "1,";
    text += "1]\n";
  }
  return text;
}

TEST(ItemWindows, LeavesToTheFullReadWhatMayReadDifferentlyInPlace) {
  struct Case {
    const char* name;
    std::string original;
    std::string edited;
    bool reads_differently;  // the windows read alone would mislead
  };
  const Case cases[] = {
      {"the window's last line runs into the next item", "- a: 1\n- b: 2\n- c: 3\n", "- a: 1\n- b: 2- c: 3\n", true},
      {"a document end marker in the window", "- a\n- b\n- c\n", "- a\n- b\n...\n- c\n", true},
      {"a document end after a CR", "- a\n- b\n- c\n", "- a\n- b\r...\n- c\n", true},
      {"a document end after a line separator", "- a\n- b\n- c\n", "- a\n- b\xE2\x80\xA8...\n- c\n", true},
      {"an anchor named after the window", "- &x a\n- b\n- *x\n", "- a\n- b\n- *x\n", true},
      {"a new anchor shadowing one named after the window", "- &y a\n- p\n- b\n- *y\n", "- &y a\n- p\n- &y q\n- *y\n",
       true},
      {"a tag handle defined before the window", "%TAG !! tag:example.com,2000:\n---\n- a\n- b\n",
       "%TAG !! tag:example.com,2000:\n---\n- a\n- !!str b\n", true},
      {"the node cap passed", node_cap_text(true), node_cap_text(false), true},
      {"every item removed", "# c\n- a\n", "# c\n", true},
      {"an edit before the first item", "# c\n- a\n- b\n", "# d\n- a\n- b\n", false},
      {"text inserted at the first item's dash", "- a\n- b\n", "x: 1\n- a\n- b\n", false},
      {"an indented root sequence", "  - a\n  - b\n", "  - a\n  - c\n", false},
      {"a mapping root", "a: 1\nb: 2\n", "a: 1\nb: 3\n", false},
      {"a flow root", "[a, b]\n", "[a, c]\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened opened = open(c.original);
    const ItemWindows windows(opened.editor, opened.expected);
    const auto spans = testing::span_between(c.original, c.edited);
    const auto found = windows.windows(spans, c.edited.size());
    std::optional<Document> alone;
    // When any window fails to read as a sequence there is no alone value, and the original
    // document is used instead.
    if (found) alone = testing::windows_read_alone(opened.expected, c.edited, *found);
    // What the text would be taken to read as, were the windows trusted.
    const Document& expected = alone ? *alone : opened.expected;
    // read_back must refuse in every case, leaving the decision to the full read.
    EXPECT_FALSE(windows.read_back(c.edited, spans, expected));
    if (c.reads_differently) {
      ASSERT_TRUE(alone) << "the case must read alone";
      // For the cases marked as misleading, the whole text must not read as the windows alone
      // would claim; this shows why refusing matters.
      EXPECT_NE(yaml::yaml_reads_as(c.edited, expected), std::optional<bool>(true));
    }
  }
}

TEST(ItemWindows, ChangedSpansMergeAndMapBack) {
  const std::string original = "a: 1\nb: 2\nc: 3\nd: 4\ne: 5\n";
  Opened opened = open(original);
  Editor& editor = opened.editor;
  const std::size_t root = editor.root();
  ASSERT_TRUE(editor.set_member(root, "d", json::Value("four")));
  ASSERT_TRUE(editor.remove_member(root, "b"));
  // The edits run out of text order (d, b, a, c), yet the spans come out in text order with
  // original offsets; each earlier edit shifts the edited offsets of later ones.
  ASSERT_TRUE(editor.set_member(root, "a", json::Value::from_u64(100)));
  ASSERT_TRUE(editor.remove_member(root, "c"));
  EXPECT_EQ(editor.text(), "a: 100\nd: \"four\"\ne: 5\n");
  // The lines of b and c touch: one span, where the other two stay apart.
  using Span = std::pair<std::size_t, std::size_t>;
  std::vector<std::pair<Span, Span>> spans;
  for (const yaml::ChangedSpan& span : editor.changed_spans()) {
    spans.emplace_back(Span(span.original_begin, span.original_end), Span(span.begin, span.end));
  }
  // In the original, "1" of a at 3..4 becomes "100" at 3..6. The lines of b and c at 5..15 become
  // nothing at 7. The "4" of d at 18..19 becomes the quoted "four" at 10..16.
  const std::vector<std::pair<Span, Span>> expected{{{3, 4}, {3, 6}}, {{5, 15}, {7, 7}}, {{18, 19}, {10, 16}}};
  EXPECT_EQ(spans, expected);
  EXPECT_TRUE(testing::outside_spans_unchanged(original, editor.text(), editor.changed_spans()));
  // A change over a span and past it takes the span in.
  ASSERT_TRUE(editor.remove_member(root, "d"));
  EXPECT_TRUE(testing::outside_spans_unchanged(original, editor.text(), editor.changed_spans()));
  // The line of d, 15..20, covers the 18..19 span and touches 5..15, so those merge into one and
  // the span of a stays apart.
  EXPECT_EQ(editor.changed_spans().size(), 2u);
}

}  // namespace
}  // namespace velquor::adapters
