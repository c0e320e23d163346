// What Velquor writes into DeepSeek Harness's two files: the key only into the credentials file
// (under refs, by the variable name the patch file's llm-deepseek item names), and in the patch
// file the two items llm-deepseek and agent-default-model that point Harness at the service.
#include "adapters/patches/harness_plan.hpp"

#include "adapters/common/product_constants.hpp"
#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/patches/apply_field_changes.hpp"

namespace velquor::adapters {
namespace {

// The same name is written under refs in the credentials file and as apiKeyEnv in the llm-deepseek
// item, so the two files agree on where the key lives.
constexpr std::string_view key_variable = "NORROW_DEEPSEEK_API_KEY";

json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object object;
  for (const auto& [key, value] : members) object.emplace(std::string(key), value);
  return json::Value(std::move(object));
}

// A missing credentials file arrives as {}, which passes every check and gains version and refs.
Status plan_credentials(const yaml::Document& document, std::vector<FieldChange>& changes, std::string_view api_key) {
  const yaml::Index root = document.root;
  if (document.entry(root).kind != json::Kind::object) return tl::unexpected(harness_unsupported_error());
  const yaml::Slot* members = document.first_slot(root);
  // Any top-level key other than version, records or refs makes the file unsupported, so unknown
  // layouts are never rewritten.
  for (yaml::Index i = 0; i < document.entry(root).size; ++i) {
    const std::string_view key = document.key(members[i]);
    if (key != "version" && key != "records" && key != "refs") return tl::unexpected(harness_unsupported_error());
  }
  if (const yaml::Index version = document.find(root, "version"); version != yaml::no_value) {
    // An existing version must be written exactly as 1; e.g. 1.0 or 2 is refused.
    if (document.entry(version).kind != json::Kind::number || document.text(version) != "1") {
      return tl::unexpected(harness_unsupported_error());
    }
  }
  TRY(record_harness_change(changes, document, {"version"}, json::Value::from_u64(1)));
  return record_harness_change(changes, document, {"refs", std::string(key_variable)}, json::Value(api_key));
}

Status plan_item(const yaml::Document& document, std::vector<FieldChange>& changes, const std::string& id,
                 const json::Value& config) {
  const yaml::Index root = document.root;
  const yaml::Slot* elements = document.first_slot(root);
  yaml::Index item = yaml::no_value;
  // Every element is scanned, not just until the first match, so a second element with the same id
  // is caught and refused.
  for (yaml::Index i = 0; i < document.entry(root).size; ++i) {
    const yaml::Index element_id = document.find(elements[i].value, "id");
    if (element_id == yaml::no_value || document.entry(element_id).kind != json::Kind::string ||
        document.text(element_id) != id) {
      continue;
    }
    if (item != yaml::no_value) return tl::unexpected(harness_unsupported_error());
    item = elements[i].value;
  }
  if (item == yaml::no_value) {
    // With no such item, the whole item is recorded under its id, holding config and id.
    return record_harness_change(changes, document, {id}, object_of({{"config", config}, {"id", json::Value(id)}}));
  }
  if (const yaml::Index current = document.find(item, "config"); current != yaml::no_value) {
    // An existing config must be a plain, untagged mapping to be edited member by member.
    if (document.entry(current).kind != json::Kind::object || document.is_tagged(current)) {
      return tl::unexpected(harness_unsupported_error());
    }
  }
  // Config members are recorded one at a time, so members Velquor does not set stay as they are.
  for (const auto& [member, wanted] : config.as_object()) {
    TRY(record_harness_change(changes, document, {id, "config", member}, wanted));
  }
  if (document.find(item, "disabled") != yaml::no_value) {
    // disabled is only reset where it exists; an item without it is left without it.
    TRY(record_harness_change(changes, document, {id, "disabled"}, json::Value(false)));
  }
  return {};
}

Status plan_patch_file(const yaml::Document& document, std::vector<FieldChange>& changes, std::string_view model) {
  // The patch file must be a YAML sequence; a missing one arrives as [].
  if (document.entry(document.root).kind != json::Kind::array) return tl::unexpected(harness_unsupported_error());
  const json::Value provider = object_of({
      {"apiKeyEnv", json::Value(key_variable)},
      {"baseURL", json::Value(product_api_origin)},
      {"models", json::Value(json::Array{object_of({{"id", json::Value(model)}})})},
  });
  TRY(plan_item(document, changes, "llm-deepseek", provider));
  const json::Value default_model =
      object_of({{"model", json::Value(model)}, {"provider", json::Value("deepseek-official")}});
  // Runs only when llm-deepseek planned without error, since TRY returns earlier otherwise.
  return plan_item(document, changes, "agent-default-model", default_model);
}

}  // namespace

Result<PlannedText> patch_harness_provider(std::string_view text, bool is_credentials, std::string_view api_key,
                                           std::string_view model) {
  // A text that apply_field_changes would hand on unchanged (no byte-order mark, no CR LF) is read
  // once for both the plan and the editor.
  const bool normal = text.substr(0, 3) != "\xEF\xBB\xBF" && text.find("\r\n") == std::string_view::npos;
  yaml::Tree tree;
  yaml::Document document;
  // The syntax tree is kept only for a normal text; otherwise the editor has to convert the text
  // and read it itself.
  TRY(yaml::read_document(text, document, normal ? &tree : nullptr));
  std::vector<FieldChange> changes;
  if (is_credentials) {
    TRY(plan_credentials(document, changes, api_key));
  } else {
    TRY(plan_patch_file(document, changes, model));
  }
  std::string planned;
  // A text with a byte-order mark or CR LF goes through apply_field_changes, which handles both.
  if (!normal) {
    planned = TRY(apply_field_changes(text, "yaml", changes, false));
  } else if (changes.empty()) {
    planned = std::string(text);
  } else {
    planned = TRY(apply_harness_opened(std::string(text), std::move(document), std::move(tree), changes, false));
  }
  return PlannedText{std::move(planned), std::move(changes)};
}

}  // namespace velquor::adapters
