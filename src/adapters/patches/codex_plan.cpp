/*
 * Builds the field changes that point a TOML config at one provider and applies them through the
 * editor, checking the result against the expected document. site_changes and catalog_changes each
 * record changes against a parsed document; advance then applies those changes to that same
 * in-memory document, so a later step records against what the earlier step leaves. That updated
 * document is handed to apply_planned_field_changes as the expected result, so the text is written
 * once. retarget_codex_provider builds its own changes, copying the current provider's definition
 * under a new id.
 */
#include "adapters/patches/codex_plan.hpp"

#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"

namespace velquor::adapters {
namespace {

// Only ASCII A to Z are folded, so header names are matched case-insensitively by bytes alone.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Tolerates a null parent, so lookups can chain through tables that may not exist without checking
// each step.
const json::Value* member_of(const json::Value* value, std::string_view key) {
  return value != nullptr ? value->find(key) : nullptr;
}

// The name openai has no table in the document, so its definition is built here from fixed
// members; base_url is added only when the active profile's openai_base_url value is a string.
json::Value openai_definition(const json::Value& document) {
  json::Object headers;
  headers.emplace("OpenAI-Organization", json::Value("OPENAI_ORGANIZATION"));
  headers.emplace("OpenAI-Project", json::Value("OPENAI_PROJECT"));
  json::Object definition;
  definition.emplace("name", json::Value("OpenAI"));
  definition.emplace("wire_api", json::Value("responses"));
  definition.emplace("requires_openai_auth", json::Value(true));
  definition.emplace("supports_standalone_web_search", json::Value(true));
  definition.emplace("include_internal_metadata", json::Value(true));
  definition.emplace("env_http_headers", json::Value(std::move(headers)));
  const json::Value base_url = active_profile_value(document, "openai_base_url");
  if (base_url.is_string()) definition.emplace("base_url", base_url);
  return json::Value(std::move(definition));
}

// Matches by provider name (exactly the literal, or starting with it plus a dash) or by a bearer
// token that is exactly the PROXY_MANAGED literal.
bool managed_by_other_tool(const std::string& name, const json::Value& provider) {
  if (name == "cc-switch" || name.rfind("cc-switch-", 0) == 0) return true;
  const json::Value* token = provider.find("experimental_bearer_token");
  return token != nullptr && token->is_string() && token->as_string() == "PROXY_MANAGED";
}

// Each wanted value goes through record_field_change against the untouched document; std::nullopt
// asks for the key to be gone afterwards.
std::vector<FieldChange> site_changes(const json::Value& document, std::string_view api_key, std::string_view model,
                                      std::string_view provider_id) {
  const std::string id(provider_id);
  std::vector<FieldChange> changes;
  auto record = [&](KeyPath path, std::optional<json::Value> wanted) {
    record_field_change(document, changes, std::move(path), std::move(wanted));
  };
  // Builds paths under this provider's own table, for example model_providers.velq.base_url when
  // the default id is used.
  auto provider = [&](std::string key) { return KeyPath{"model_providers", id, std::move(key)}; };
  record({"model"}, json::Value(model));
  record({"model_provider"}, json::Value(id));
  record({"openai_base_url"}, std::nullopt);
  record({"cli_auth_credentials_store"}, json::Value("file"));
  record({"forced_login_method"}, json::Value("api"));
  record({"forced_chatgpt_workspace_id"}, std::nullopt);
  record({"model_providers", "openai"}, std::nullopt);
  record(provider("name"), json::Value(product_display_name));
  record(provider("base_url"), json::Value(std::string(product_api_origin) + "/v1"));
  record(provider("wire_api"), json::Value("responses"));
  record(provider("supports_websockets"), json::Value(false));
  record(provider("supports_standalone_web_search"), json::Value(false));
  record(provider("requires_openai_auth"), json::Value(false));
  record(provider("experimental_bearer_token"), json::Value(api_key));
  record(provider("env_key"), std::nullopt);
  record(provider("auth"), std::nullopt);
  // Header tables are read from the document as parsed, before these changes, so their names are
  // the ones actually present in the file.
  const json::Value* definition = walk_path(document, KeyPath{"model_providers", id});
  for (const char* headers : {"http_headers", "env_http_headers"}) {
    const json::Value* table = member_of(definition, headers);
    if (table == nullptr || !table->is_object()) continue;
    for (const auto& [name, ignored] : table->as_object()) {
      // The bearer token set above would clash with any authorization header, so each one is
      // removed whatever its case, e.g. a header named AUTHORIZATION in env_http_headers.
      if (ascii_lower(name) == "authorization") record({"model_providers", id, headers, name}, std::nullopt);
    }
  }
  record({"web_search"}, json::Value("live"));
  for (const char* feature :
       {"standalone_web_search", "enable_request_compression", "responses_websockets", "responses_websockets_v2"}) {
    record({"features", feature}, json::Value(false));
  }
  return changes;
}

std::vector<FieldChange> catalog_changes(const json::Value& document, std::string_view catalog_path,
                                         std::string_view provider_id) {
  const std::string id(provider_id);
  std::vector<FieldChange> changes;
  auto record = [&](KeyPath path, std::optional<json::Value> wanted) {
    record_field_change(document, changes, std::move(path), std::move(wanted));
  };
  record({"model_catalog_json"}, json::Value(catalog_path));

  // Profile overrides win over top-level keys, so the active profile is rewritten too, but only
  // where it already has a key; no new profile keys are added.
  const json::Value* profile = document.find("profile");
  const bool has_active = profile != nullptr && profile->is_string();
  if (has_active) {
    const std::string& name = profile->as_string();
    const json::Value* table = walk_path(document, KeyPath{"profiles", name});
    auto has = [&](std::string_view key) { return member_of(table, key) != nullptr; };
    std::optional<json::Value> top_model;
    // When there is no top-level model, top_model stays empty and an existing profile model is
    // removed instead of overriding it.
    if (const json::Value* model = document.find("model")) top_model = *model;
    const std::pair<const char*, std::optional<json::Value>> wanted[] = {
        {"model_provider", json::Value(id)},
        {"cli_auth_credentials_store", json::Value("file")},
        {"forced_login_method", json::Value("api")},
        {"model", top_model},
        {"model_catalog_json", json::Value(catalog_path)},
        {"web_search", json::Value("live")},
    };
    for (const auto& [key, value] : wanted) {
      if (has(key)) record({"profiles", name, key}, value);
    }
    if (has("forced_chatgpt_workspace_id")) record({"profiles", name, "forced_chatgpt_workspace_id"}, std::nullopt);
    const json::Value* features = member_of(table, "features");
    // standalone_web_search is only turned off where the profile already has it; the other three
    // flags are set whenever the profile has a features table at all.
    if (member_of(features, "standalone_web_search") != nullptr) {
      record({"profiles", name, "features", "standalone_web_search"}, json::Value(false));
    }
    if (features != nullptr) {
      for (const char* feature : {"enable_request_compression", "responses_websockets", "responses_websockets_v2"}) {
        record({"profiles", name, "features", feature}, json::Value(false));
      }
    }
  }

  const json::Value* providers = document.find("model_providers");
  if (providers != nullptr && providers->is_object()) {
    const json::Value* profiles = document.find("profiles");
    auto named_by_other_profile = [&](const std::string& provider_name) {
      if (profiles == nullptr || !profiles->is_object()) return false;
      for (const auto& [profile_name, table] : profiles->as_object()) {
        // The active profile is skipped because its model_provider has just been rewritten to id.
        if (has_active && profile_name == profile->as_string()) continue;
        const json::Value* named = table.find("model_provider");
        if (named != nullptr && named->is_string() && named->as_string() == provider_name) return true;
      }
      return false;
    };
    for (const auto& [name, definition] : providers->as_object()) {
      // A leftover provider is kept when it is our own id or when another profile still names it,
      // so those profiles keep working.
      if (!managed_by_other_tool(name, definition) || name == id || named_by_other_profile(name)) continue;
      record({"model_providers", name}, std::nullopt);
    }
  }

  return changes;
}

// The document as the changes leave it, for the next step's records; false when a change runs
// through something that is no table (the editor then says so).
bool advance(json::Value& document, const std::vector<FieldChange>& changes) {
  for (const FieldChange& change : changes) {
    // Stops at the first change that cannot be applied, so the document may be left partly
    // changed; callers then only build the refusal.
    if (!apply_change_to_value(document, change.path, change.after)) return false;
  }
  return true;
}

// Changes that run through something that is no table: the editor's own refusal.
Result<PlannedText> refusal_of(std::string_view text, std::string_view format, const std::vector<FieldChange>& changes) {
  // The editor is run on the same changes so that its own error is what the caller sees.
  auto written = apply_field_changes(text, format, changes, false);
  if (!written) return tl::unexpected(written.error());
  // Reached only if the editor accepts changes that the value model refused.
  return fail(config_write_unsupported, "配置改写结果与预期不一致，已取消写入。", false);
}

}  // namespace

Result<PlannedText> plan_codex_branch(std::string_view text, std::string_view format, json::Value document,
                                      std::string_view api_key, std::string_view model, std::string_view provider_id,
                                      std::optional<std::string_view> catalog_path, ConfigSyntax* syntax) {
  // An empty provider id falls back to default_codex_provider_id.
  const std::string id(provider_id.empty() ? default_codex_provider_id : provider_id);
  std::vector<FieldChange> changes = site_changes(document, api_key, model, id);
  if (!advance(document, changes)) return refusal_of(text, format, changes);
  if (catalog_path) {
    std::vector<FieldChange> more = catalog_changes(document, *catalog_path, id);
    if (!advance(document, more)) {
      // The failing second step is appended so the editor's refusal covers both steps.
      changes.insert(changes.end(), more.begin(), more.end());
      return refusal_of(text, format, changes);
    }
    changes.insert(changes.end(), more.begin(), more.end());
  }
  // document now holds both steps applied, and serves as the expected result the written text is
  // read back against.
  std::string planned = TRY(apply_planned_field_changes(text, format, document, changes, syntax));
  return PlannedText{std::move(planned), std::move(changes)};
}

Result<PlannedText> plan_codex_site_config(std::string_view text, std::string_view api_key, std::string_view model,
                                           std::string_view provider_id, std::optional<std::string_view> catalog_path) {
  ConfigSyntax syntax;
  // The syntax kept by this parse is passed on so the editor need not read the text again.
  json::Value document = TRY(parse_config_document(text, "toml", &syntax));
  return plan_codex_branch(text, "toml", std::move(document), api_key, model, provider_id, catalog_path, &syntax);
}

Result<PlannedText> plan_codex_config(std::string_view text, std::string_view catalog_path, std::string_view provider_id) {
  const std::string id(provider_id.empty() ? default_codex_provider_id : provider_id);
  ConfigSyntax syntax;
  json::Value document = TRY(parse_config_document(text, "toml", &syntax));
  // Changes are recorded against the text as given, which is expected to be the output of the
  // first step.
  std::vector<FieldChange> changes = catalog_changes(document, catalog_path, id);
  if (!advance(document, changes)) {
    return refusal_of(text, "toml", changes);
  }
  std::string planned = TRY(apply_planned_field_changes(text, "toml", document, changes, &syntax));
  return PlannedText{std::move(planned), std::move(changes)};
}

Result<std::string> retarget_codex_provider(std::string_view text, std::string_view provider_id) {
  const std::string id(provider_id);
  ConfigSyntax syntax;
  const json::Value document = TRY(parse_config_document(text, "toml", &syntax));
  const json::Value current = active_profile_value(document, "model_provider");
  // With no model_provider anywhere, the built-in name openai is assumed.
  const std::string name = current.is_string() ? current.as_string() : "openai";
  json::Value definition;
  if (name == "openai") {
    definition = openai_definition(document);
  } else if (const json::Value* found = walk_path(document, KeyPath{"model_providers", name})) {
    definition = *found;
  }
  const json::Value* wire_api = definition.find("wire_api");
  // Only a definition whose wire_api is exactly the string responses can be carried over; anything
  // else aborts before any change is made.
  if (!definition.is_object() || wire_api == nullptr || !wire_api->is_string() || wire_api->as_string() != "responses") {
    return fail(config_write_unsupported, "原配置的 provider 不支持 Responses，配置与历史未切换。", false);
  }
  // Websockets are forced off on the copied definition, whatever it said before.
  definition.as_object().insert_or_assign("supports_websockets", json::Value(false));

  std::vector<FieldChange> changes;
  auto change = [&](KeyPath path, json::Value after) {
    std::optional<json::Value> before;
    // Unlike record_field_change, every change is recorded here with its current value, even if it
    // would not alter anything.
    if (const json::Value* found = walk_path(document, path)) before = *found;
    changes.push_back(FieldChange{std::move(path), std::move(before), std::move(after)});
  };
  change({"model_provider"}, json::Value(id));
  change({"model_providers", id}, std::move(definition));
  const json::Value* profile = document.find("profile");
  // The active profile's model_provider is rewritten as well so it cannot override the new
  // top-level value.
  if (profile != nullptr && profile->is_string()) change({"profiles", profile->as_string(), "model_provider"}, json::Value(id));
  // document is copied in as the parsed text, and the editor computes the expected result from it.
  return apply_parsed_field_changes(text, "toml", document, changes, false, nullptr, &syntax);
}

}  // namespace velquor::adapters
