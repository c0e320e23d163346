// The Harness adapter's refusal and the change records its planning builds on.
#include "adapters/deepseek/harness_yaml.hpp"

#include "adapters/deepseek/yaml_values.hpp"

namespace velquor::adapters {

// refused() in the YAML editing code wraps this same error.
AppError harness_unsupported_error() {
  return make_app_error(harness_config_unsupported,
                        "Harness YAML 配置无效或包含无法安全修改的结构，请检查配置原文。", false);
}

// Only an array document is searched, and on duplicate ids the first element wins.
const json::Value* find_harness_item(const json::Value& document, std::string_view id) {
  if (!document.is_array()) return nullptr;
  for (const json::Value& element : document.as_array()) {
    const json::Value* element_id = element.find("id");
    if (element_id != nullptr && element_id->is_string() && element_id->as_string() == id) return &element;
  }
  return nullptr;
}

// Walks arrays by item id and mappings by key, stopping at the first missing step. A change under
// a missing parent therefore records before as absent.
Status record_harness_change(std::vector<FieldChange>& changes, const yaml::Document& document, KeyPath path,
                             json::Value wanted) {
  yaml::Index found = document.root;
  for (const std::string& segment : path) {
    const json::Kind kind = document.entry(found).kind;
    if (kind == json::Kind::array) {
      const auto at = document.item_with_id(found, segment);
      found = at ? document.first_slot(found)[*at].value : yaml::no_value;
    } else {
      found = document.find(found, segment);
    }
    if (found == yaml::no_value) break;
  }
  // The tag check comes before the equality check, so a tagged node is refused even when it
  // already equals wanted.
  if (found != yaml::no_value && document.is_tagged(found)) return tl::unexpected(harness_unsupported_error());
  // Equal values append nothing and succeed.
  if (found != yaml::no_value && document.equal(found, wanted)) return {};
  std::optional<json::Value> before;
  if (found != yaml::no_value) before = document.value(found);
  changes.push_back(FieldChange{std::move(path), std::move(before), std::move(wanted)});
  return {};
}

// Any object holding the tag member counts, whatever else it holds.
bool is_tagged_value(const json::Value& value) { return value.is_object() && value.find(yaml_tag_member) != nullptr; }

}  // namespace velquor::adapters
