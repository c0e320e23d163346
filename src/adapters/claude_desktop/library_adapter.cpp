/*
 * Plans the edit of one file of a desktop agent's configuration library, chosen by the file's last
 * path component. The index file gets this product's entry listed and applied, the main config
 * gets a deployment mode, and the product's own entry file gets gateway, key and models. Each
 * branch builds a set of wanted top-level members. plan_claude_desktop_file turns each of them
 * into a FieldChange against the parsed document, and apply_parsed_field_changes writes them into
 * the original text. claude_desktop_model reads back the model that entry_file_members put first.
 */
#include "adapters/claude_desktop/library_adapter.hpp"

#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "core/library_entry_id.hpp"
#include "core/text/utf8.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view library_invalid = "Claude Desktop 配置库格式无效，请先检查配置原文。";
// The entry file always lists this model after the chosen one, so it stays on offer even when
// another model is chosen.
constexpr std::string_view default_library_model = "claude-sonnet-5";

AppError invalid() { return make_app_error(config_write_unsupported, library_invalid, false); }

// Splits on either separator, so "a/b\\c.json" gives "c.json". A path ending in a separator gives
// "", which the planner refuses.
std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

json::Value model_entry(std::string_view name) {
  json::Object entry;
  entry.emplace("name", json::Value(name));
  return json::Value(std::move(entry));
}

// Starts from the existing entries, or none when the member is absent, and refuses a malformed
// array or two entries with this product's id. Otherwise it renames the existing entry in place,
// keeping its other members, or appends a new {id, name} entry. The whole array then becomes one
// wanted member beside appliedId.
Result<json::Object> index_members(const json::Value& document) {
  json::Array entries;
  if (const json::Value* current = document.find("entries")) {
    if (!current->is_array() || !claude_desktop_entries_valid(current->as_array())) return tl::unexpected(invalid());
    entries = current->as_array();
  }
  const std::vector<std::size_t> own = find_claude_desktop_entry(entries);
  if (own.size() > 1) return tl::unexpected(invalid());
  if (own.size() == 1) {
    entries[own.front()].as_object().insert_or_assign("name", json::Value(product_display_name));
  } else {
    json::Object entry;
    entry.emplace("id", json::Value(LIBRARY_ENTRY_ID));
    entry.emplace("name", json::Value(product_display_name));
    entries.emplace_back(std::move(entry));
  }
  json::Object wanted;
  wanted.emplace("appliedId", json::Value(LIBRARY_ENTRY_ID));
  wanted.emplace("entries", json::Value(std::move(entries)));
  return wanted;
}

json::Object entry_file_members(std::string_view api_key, std::string_view model) {
  json::Array models{model_entry(model)};
  // When model equals the default the list has one entry. Any other model gives two, with the
  // chosen one first.
  if (model != default_library_model) models.push_back(model_entry(default_library_model));
  json::Object wanted;
  wanted.emplace("desktopHome", json::Value("standard"));
  wanted.emplace("inferenceCredentialKind", json::Value("static"));
  wanted.emplace("inferenceGatewayApiKey", json::Value(api_key));
  wanted.emplace("inferenceGatewayAuthScheme", json::Value("bearer"));
  wanted.emplace("inferenceGatewayBaseUrl", json::Value(product_api_origin));
  wanted.emplace("inferenceModels", json::Value(std::move(models)));
  wanted.emplace("inferenceProvider", json::Value("gateway"));
  wanted.emplace("isClaudeCodeForDesktopEnabled", json::Value(true));
  wanted.emplace("modelDiscoveryEnabled", json::Value(false));
  return wanted;
}

}  // namespace

// An empty array passes, and a single element without a string id fails the whole array.
bool claude_desktop_entries_valid(const json::Array& entries) {
  for (const json::Value& entry : entries) {
    const json::Value* id = entry.find("id");
    if (!entry.is_object() || id == nullptr || !id->is_string()) return false;
  }
  return true;
}

// Returns every match rather than the first, so index_members can refuse duplicates.
std::vector<std::size_t> find_claude_desktop_entry(const json::Array& entries) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json::Value* id = entries[i].find("id");
    if (id != nullptr && id->is_string() && id->as_string() == LIBRARY_ENTRY_ID) positions.push_back(i);
  }
  return positions;
}

std::optional<std::string> claude_desktop_model(const json::Value& document) {
  const json::Value* models = document.find("inferenceModels");
  // Only the first element counts, matching the order entry_file_members writes. It may be a bare
  // string or an object with a string name.
  if (models == nullptr || !models->is_array() || models->as_array().empty()) return std::nullopt;
  const json::Value& first = models->as_array().front();
  if (first.is_string()) return first.as_string();
  const json::Value* name = first.find("name");
  if (name != nullptr && name->is_string()) return name->as_string();
  return std::nullopt;
}

Result<PlannedText> plan_claude_desktop_file(std::string_view text, std::string_view path, std::string_view api_key,
                                             std::string_view model) {
  const json::Value document = TRY(parse_config_document(text, "json"));
  const std::string_view name = file_name(path);
  // Parsing runs first, so unparsable text fails with the parser's error before the name is looked
  // at.
  if (!document.is_object() || name.empty() || !text::is_valid_utf8(name)) return tl::unexpected(invalid());
  json::Object wanted;
  if (name == "_meta.json") {
    wanted = TRY(index_members(document));
  } else if (name == "claude_desktop_config.json") {
    wanted.emplace("deploymentMode", json::Value("3p"));
  } else if (name == std::string(LIBRARY_ENTRY_ID) + ".json") {
    wanted = entry_file_members(api_key, model);
  } else {
    return tl::unexpected(invalid());
  }
  // Every wanted member gets its change, so the list says what the file holds afterwards.
  std::vector<FieldChange> changes;
  // Each change has a one-segment path and records the current value as before, or none when the
  // key is missing.
  for (auto& [key, value] : wanted) {
    std::optional<json::Value> before;
    if (const json::Value* current = document.find(key)) before = *current;
    changes.push_back(FieldChange{KeyPath{key}, std::move(before), std::move(value)});
  }
  std::string planned = TRY(apply_parsed_field_changes(text, "json", document, changes, false));
  return PlannedText{std::move(planned), std::move(changes)};
}

}  // namespace velquor::adapters
