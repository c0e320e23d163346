/*
 * Writes field changes into YAML text, keeping what they do not touch. apply_harness_edit reads
 * the text into a value document (expected) and a syntax tree. apply_harness_opened then applies
 * each change to both: Document::apply updates the value, and edit_root/edit_mapping edit the
 * Editor's text, using before instead of after when reverting. The edited text is returned only
 * when it reads back equal to expected, checked first on the item windows around the changed spans
 * and then on the whole text. apply_harness_change runs the same Document::apply on a standalone
 * value.
 */
#include "adapters/deepseek/harness_yaml.hpp"

#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/deepseek/yaml_item_windows.hpp"

namespace velquor::adapters {
namespace {

using yaml::Editor;
using yaml::NodeKind;
using yaml::no_node;

tl::unexpected<AppError> refused() { return tl::unexpected(harness_unsupported_error()); }

Status edit_mapping(Editor& editor, std::size_t mapping, const KeyPath& path, std::size_t index,
                    const std::optional<json::Value>& value) {
  const std::string& key = path[index];
  if (index + 1 == path.size()) return value ? editor.set_member(mapping, key, *value) : editor.remove_member(mapping, key);
  std::size_t slot = editor.member(mapping, key);
  // A missing member, or one holding no node, counts as absent. A removal stops there, while a set
  // creates an empty mapping and looks the slot up again after the insert.
  if (slot == no_node || editor.holds_no_node(editor.node(mapping).children[slot])) {
    if (!value) return {};
    TRY(editor.set_member(mapping, key, json::Value(json::Object{})));
    slot = editor.member(mapping, key);
  }
  const std::size_t child = editor.node(mapping).children[slot];
  if (editor.node(child).kind != NodeKind::mapping || editor.node(child).tagged) return refused();
  TRY(edit_mapping(editor, child, path, index + 1, value));
  // A mapping the edit left empty is removed from its parent, and this repeats at each level on
  // the way up.
  if (editor.node(child).children.empty()) TRY(editor.remove_member(mapping, key));
  return {};
}

Status edit_root(Editor& editor, const KeyPath& path, const std::optional<json::Value>& value) {
  const std::size_t root = editor.root();
  const NodeKind kind = editor.node(root).kind;
  if (kind == NodeKind::mapping) return edit_mapping(editor, root, path, 0, value);
  if (kind != NodeKind::sequence) return refused();
  // A sequence root is stepped by item id on the first segment. A missing item is appended for a
  // set and ignored for a removal, and a deeper path needs an existing mapping item.
  const std::size_t item = editor.item_with_id(root, path.front());
  if (path.size() == 1) {
    if (item == no_node) return value ? editor.append_item(root, *value) : Status{};
    return value ? editor.replace_item(root, item, *value) : editor.remove_item(root, item);
  }
  if (item == no_node) return refused();
  const std::size_t node = editor.node(root).children[item];
  if (editor.node(node).kind != NodeKind::mapping) return refused();
  return edit_mapping(editor, node, path, 1, value);
}

}  // namespace

// Passes nullptr where apply_harness_edit passes a tree to read_document.
Result<json::Value> parse_harness_yaml(std::string_view text) { return yaml::read_yaml(text, nullptr); }

bool harness_values_equal(const json::Value& a, const json::Value& b) { return a == b; }

// Wraps the value in a yaml::Document so the same apply used on expected during text edits runs
// here too.
Status apply_harness_change(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value) {
  yaml::Document values;
  values.root = values.add(document);
  TRY(values.apply(path, value));
  document = values.value(values.root);
  return {};
}

Result<std::string> apply_harness_opened(std::string text, yaml::Document expected, yaml::Tree tree,
                                         const std::vector<FieldChange>& changes, bool revert) {
  // Text containing a carriage return is refused outright, and so is a tree without a root.
  if (tree.root == no_node || text.find('\r') != std::string::npos) return refused();
  Editor editor(std::move(text), std::move(tree));
  const NodeKind kind = editor.node(editor.root()).kind;
  if (kind != NodeKind::mapping && kind != NodeKind::sequence) return refused();
  // Built before any edit, from the untouched editor and the unchanged expected value.
  const yaml::ItemWindows windows(editor, expected);
  for (const FieldChange& change : changes) {
    const std::optional<json::Value>& value = revert ? change.before : change.after;
    // The value is updated before the text. Any failure returns early, before take_text, so a
    // half-edited text never leaves this function.
    TRY(expected.apply(change.path, value));
    TRY(edit_root(editor, change.path, value));
  }
  // Whatever the editor did, the text leaves only when it reads back as the changes say: the
  // items around the edits read again where that proves the whole, else the whole text.
  if (editor.broken()) return refused();
  if (windows.read_back(editor.text(), editor.changed_spans(), expected)) return editor.take_text();
  // When the quick comparison gives no answer, the text is parsed in full and compared with
  // expected, and a mismatch on either path refuses.
  const std::optional<bool> same = yaml::yaml_reads_as(editor.text(), expected);
  if (same ? !*same : !expected.equal(expected.root, TRY(parse_harness_yaml(editor.text())))) return refused();
  return editor.take_text();
}

Result<std::string> apply_harness_edit(std::string_view text, const std::vector<FieldChange>& changes, bool revert) {
  yaml::Tree tree;
  yaml::Document expected;
  TRY(yaml::read_document(text, expected, &tree));
  return apply_harness_opened(std::string(text), std::move(expected), std::move(tree), changes, revert);
}

}  // namespace velquor::adapters
