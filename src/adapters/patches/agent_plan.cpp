/*
 * Plans how an agent's configuration file is rewritten to point the tool at the product.
 * plan_agent_config resolves the format, parses the text once while keeping its syntax, and then
 * dispatches on the agent. Codex and WorkBuddy are handed to their own planners, Harness and
 * Claude Desktop are refused, and Claude Code and OpenCode get FieldChanges recorded against the
 * parsed document. Those changes are written with apply_parsed_field_changes, reusing the kept
 * syntax. The result carries both the new text and the changes.
 */
#include "adapters/patches/agent_plan.hpp"

#include <algorithm>

#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"

namespace velquor::adapters {
namespace {

// Sets the top-level model and every env model-name variable to the same model, sets the base URL
// and auth token, and records the API-key helper, the API key and the three provider-switch flags
// with no value, so they are to be absent.
std::vector<FieldChange> claude_code_changes(const json::Value& document, std::string_view api_key,
                                             std::string_view model) {
  std::vector<FieldChange> changes;
  // Every change is recorded against the same parsed document, in call order.
  auto record = [&](KeyPath path, std::optional<json::Value> wanted) {
    record_field_change(document, changes, std::move(path), std::move(wanted));
  };
  record({"model"}, json::Value(model));
  record({"apiKeyHelper"}, std::nullopt);
  for (const char* key : {"ANTHROPIC_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL", "ANTHROPIC_DEFAULT_SONNET_MODEL",
                          "ANTHROPIC_DEFAULT_OPUS_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME",
                          "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME", "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME"}) {
    record({"env", key}, json::Value(model));
  }
  record({"env", "ANTHROPIC_BASE_URL"}, json::Value(product_api_origin));
  record({"env", "ANTHROPIC_AUTH_TOKEN"}, json::Value(api_key));
  for (const char* key : {"ANTHROPIC_API_KEY", "CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY"}) {
    record({"env", key}, std::nullopt);
  }
  return changes;
}

// Example: model "m" gives models {"m": {"name": "m"}}, and the connection holds the key and the
// origin with "/v1" appended.
json::Value opencode_entry(std::uint64_t major, std::string_view api_key, std::string_view model) {
  json::Object connection;
  connection.emplace("apiKey", json::Value(api_key));
  connection.emplace("baseURL", json::Value(std::string(product_api_origin) + "/v1"));
  json::Object model_entry;
  model_entry.emplace("name", json::Value(model));
  json::Object models;
  models.emplace(std::string(model), json::Value(std::move(model_entry)));
  json::Object entry;
  entry.emplace("name", json::Value(product_display_name));
  entry.emplace("models", json::Value(std::move(models)));
  // Only major 1 takes the "npm"/"options" layout; every other value takes "package"/"settings".
  // opencode_changes passes only 1 or 2.
  if (major == 1) {
    entry.emplace("npm", json::Value("@ai-sdk/openai"));
    entry.emplace("options", json::Value(std::move(connection)));
  } else {
    entry.emplace("package", json::Value("@opencode/ai/providers/openai/responses"));
    entry.emplace("settings", json::Value(std::move(connection)));
  }
  return json::Value(std::move(entry));
}

Result<std::vector<FieldChange>> opencode_changes(const json::Value& document, std::uint64_t major,
                                                  std::string_view api_key, std::string_view model) {
  // A version-1 install whose file already has the version-2 "providers" key is refused before the
  // version check.
  if (major == 1 && document.find("providers") != nullptr) {
    return fail(config_write_unsupported, "检测到 OpenCode V2 配置，请先升级 OpenCode。", false);
  }
  // Any other major, including 0 for unknown, is refused as not yet supported.
  if (major != 1 && major != 2) {
    return fail(config_write_unsupported, "当前 OpenCode 版本尚不支持写入，请检测版本后重试。", false);
  }
  std::vector<FieldChange> changes;
  record_field_change(document, changes, {"model"}, json::Value(std::string(opencode_provider_id) + "/" + std::string(model)));
  // The entry sits under "provider" for version 1 and "providers" for version 2.
  record_field_change(document, changes, {major == 1 ? "provider" : "providers", std::string(opencode_provider_id)},
                      opencode_entry(major, api_key, model));
  // Only lists already present as arrays are rewritten. "velquor" is removed from both and
  // appended to the enabled list alone: ["a","velquor","b"] becomes ["a","b","velquor"].
  for (const char* key : {"enabled_providers", "disabled_providers"}) {
    const json::Value* list = document.find(key);
    if (list == nullptr || !list->is_array()) continue;
    json::Array wanted = list->as_array();
    remove_product_provider(wanted);
    if (std::string_view(key) == "enabled_providers") wanted.emplace_back(opencode_provider_id);
    record_field_change(document, changes, {key}, json::Value(std::move(wanted)));
  }
  return changes;
}

}  // namespace

// The erase-remove idiom keeps the other elements in their order.
void remove_product_provider(json::Array& providers) {
  providers.erase(std::remove_if(providers.begin(), providers.end(),
                                 [](const json::Value& element) {
                                   return element.is_string() && element.as_string() == opencode_provider_id;
                                 }),
                  providers.end());
}

std::string agent_file_format(AgentId agent, std::string_view format_by_extension) {
  if (agent == AgentId::opencode && format_by_extension == "json") return "jsonc";
  return std::string(format_by_extension);
}

Result<PlannedText> plan_agent_config(AgentId agent, std::string_view text, std::string_view format_by_extension,
                                      std::string_view api_key, std::string_view model, std::uint64_t opencode_major,
                                      std::string_view codex_provider_id) {
  const std::string format = agent_file_format(agent, format_by_extension);
  // The text is taken apart once, for the plan and for the editor.
  ConfigSyntax syntax;
  // A parse failure returns here; on success, syntax holds the reader's tree or statements for the
  // editor.
  json::Value document = TRY(parse_config_document(text, format, &syntax));
  std::vector<FieldChange> changes;
  switch (agent) {
    case AgentId::codex:
      return plan_codex_branch(text, format, std::move(document), api_key, model, codex_provider_id, std::nullopt,
                               &syntax);
    case AgentId::claude_code:
      changes = claude_code_changes(document, api_key, model);
      break;
    case AgentId::opencode:
      changes = TRY(opencode_changes(document, opencode_major, api_key, model));
      break;
    case AgentId::workbuddy:
      // WorkBuddy is planned from the raw text alone; the parsed document and syntax go unused.
      return plan_workbuddy_models(text, api_key, model);
    case AgentId::deepseek_harness:
      return fail(config_write_unsupported, "Harness 使用 YAML 配置适配器。", false);
    case AgentId::claude_desktop:
      return fail(config_write_unsupported, "Claude Desktop 使用独立的多文件配置适配器。", false);
  }
  // This is a forward write with no original, and syntax lets the editor skip re-reading the text.
  std::string planned =
      TRY(apply_parsed_field_changes(text, format, std::move(document), changes, false, nullptr, &syntax));
  return PlannedText{std::move(planned), std::move(changes)};
}

}  // namespace velquor::adapters
