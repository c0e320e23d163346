#include "adapters/deepseek/harness_yaml.hpp"

#include <algorithm>

#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_editor.hpp"

namespace velquor::adapters {
namespace {

using yaml::Editor;
using yaml::NodeKind;
using yaml::no_node;

tl::unexpected<AppError> refused() { return tl::unexpected(harness_unsupported_error()); }

// No readable document nests deeper, so no longer path can be written and read back.
constexpr std::size_t max_path_segments = yaml::max_depth + 1;

const std::string* id_of(const json::Value& element) {
  const json::Value* id = element.find("id");
  return id != nullptr && id->is_string() ? &id->as_string() : nullptr;
}

Status edit_mapping(Editor& editor, std::size_t mapping, const KeyPath& path, std::size_t index,
                    const std::optional<json::Value>& value) {
  const std::string& key = path[index];
  if (index + 1 == path.size()) return value ? editor.set_member(mapping, key, *value) : editor.remove_member(mapping, key);
  std::size_t slot = editor.member(mapping, key);
  if (slot == no_node || editor.holds_no_node(editor.node(mapping).children[slot])) {
    if (!value) return {};
    TRY(editor.set_member(mapping, key, json::Value(json::Object{})));
    slot = editor.member(mapping, key);
  }
  const std::size_t child = editor.node(mapping).children[slot];
  if (editor.node(child).kind != NodeKind::mapping || editor.node(child).tagged) return refused();
  TRY(edit_mapping(editor, child, path, index + 1, value));
  if (editor.node(child).children.empty()) TRY(editor.remove_member(mapping, key));
  return {};
}

Status edit_root(Editor& editor, const KeyPath& path, const std::optional<json::Value>& value) {
  const std::size_t root = editor.root();
  const NodeKind kind = editor.node(root).kind;
  if (kind == NodeKind::mapping) return edit_mapping(editor, root, path, 0, value);
  if (kind != NodeKind::sequence) return refused();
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

Result<json::Value> parse_harness_yaml(std::string_view text) { return yaml::read_yaml(text, nullptr); }

bool harness_values_equal(const json::Value& a, const json::Value& b) { return a == b; }

Status apply_harness_change(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value) {
  if (path.empty() || path.size() > max_path_segments) return refused();
  // The object members stepped through, pruned from the deepest up once they are left empty.
  std::vector<std::pair<json::Object*, const std::string*>> stepped;
  json::Value* current = &document;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::string& segment = path[i];
    const bool last = i + 1 == path.size();
    if (current->is_array()) {
      json::Array& array = current->as_array();
      auto found = std::find_if(array.begin(), array.end(), [&](const json::Value& element) {
        const std::string* id = id_of(element);
        return id != nullptr && *id == segment;
      });
      if (last) {
        if (found != array.end()) {
          if (value) {
            *found = *value;
          } else {
            array.erase(found);
          }
        } else if (value) {
          array.push_back(*value);
        }
        break;
      }
      if (found == array.end()) return refused();
      current = &*found;
    } else if (current->is_object()) {
      json::Object& object = current->as_object();
      if (last) {
        if (value) {
          object.insert_or_assign(segment, *value);
        } else {
          object.erase(segment);
        }
        break;
      }
      auto found = object.find(segment);
      if (found == object.end()) {
        if (!value) return {};
        found = object.emplace(segment, json::Value(json::Object{})).first;
      }
      stepped.emplace_back(&object, &found->first);
      current = &found->second;
    } else {
      return refused();
    }
  }
  for (auto step = stepped.rbegin(); step != stepped.rend(); ++step) {
    auto member = step->first->find(*step->second);
    if (member != step->first->end() && member->second.is_object() && member->second.as_object().empty()) {
      step->first->erase(member);
    }
  }
  return {};
}

Result<std::string> apply_harness_opened(std::string text, json::Value expected, yaml::Tree tree,
                                         const std::vector<FieldChange>& changes, bool revert) {
  if (tree.root == no_node) return refused();
  Editor editor(std::move(text), std::move(tree));
  const NodeKind kind = editor.node(editor.root()).kind;
  if (kind != NodeKind::mapping && kind != NodeKind::sequence) return refused();
  for (const FieldChange& change : changes) {
    const std::optional<json::Value>& value = revert ? change.before : change.after;
    TRY(apply_harness_change(expected, change.path, value));
    TRY(edit_root(editor, change.path, value));
  }
  // Whatever the editor did, the text leaves only when it reads back as the changes say.
  const std::optional<bool> same = yaml::yaml_reads_as(editor.text(), expected);
  if (same ? !*same : !harness_values_equal(TRY(parse_harness_yaml(editor.text())), expected)) return refused();
  return editor.take_text();
}

Result<std::string> apply_harness_edit(std::string_view text, const std::vector<FieldChange>& changes, bool revert) {
  yaml::Tree tree;
  json::Value expected = TRY(yaml::read_yaml(text, &tree));
  return apply_harness_opened(std::string(text), std::move(expected), std::move(tree), changes, revert);
}

}  // namespace velquor::adapters
