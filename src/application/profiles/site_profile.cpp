/*
 * Decides whether an agent's files still differ from its saved site profile, and picks Codex's
 * provider id and builds its model catalog. has_pending_site_changes first compares the
 * connection's key and model. It then runs per-agent checks (harness targets for deepseek_harness,
 * the whole Codex config and catalog copy for codex) and finally compares advanced settings for
 * every agent. Each check stops at the first difference, and a target that fails to parse counts
 * as pending. The catalog is built from the bundled catalog cached in the context, or else from
 * the catalog text the record stores.
 */
#include "application/profiles/site_profile.hpp"

#include "adapters/codex_catalog/model_catalog.hpp"
#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/harness_plan.hpp"
#include "adapters/targets/advanced_settings.hpp"
#include "core/json/reader.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/profile_store/read_bounded.hpp"

namespace velquor::profiles {

namespace {

std::string site_api_base() { return std::string(adapters::product_api_origin) + "/v1"; }

// A missing path gives false; a present value must equal wanted exactly, including its type.
bool holds(const json::Value& document, std::initializer_list<std::string_view> path, const json::Value& wanted) {
  const json::Value* value = value_at(document, path);
  return value != nullptr && *value == wanted;
}
bool absent(const json::Value& document, std::initializer_list<std::string_view> path) {
  return value_at(document, path) == nullptr;
}
// Absent, or the boolean false.
bool absent_or_false(const json::Value* table, std::string_view key) {
  if (table == nullptr) return true;
  const json::Value* value = table->find(key);
  return value == nullptr || (value->is_bool() && !value->as_bool());
}

// Only entries from index 2 on are checked. Each is planned with the saved key and model, and a
// missing file is planned as "[]". A failed plan or any planned change means pending.
bool harness_targets_pending(const profile_store::Stored& record, const std::vector<RawFile>& files) {
  for (std::size_t i = 2; i < files.size(); ++i) {
    auto planned = adapters::patch_harness_provider(files[i].text ? *files[i].text : "[]", false, record.key, record.model);
    if (!planned || !planned->changes.empty()) return true;
  }
  return false;
}

// With no table for the selected profile, nothing there can override the top level. Each listed
// key must be absent or hold the site value, and forced_chatgpt_workspace_id must be absent.
bool codex_profile_table_pending(const json::Value& config, const std::string& profile, const std::string& provider,
                                 const profile_store::Stored& record) {
  const json::Value* table = value_at(config, {"profiles", profile});
  if (table == nullptr) return false;
  const auto absent_or = [&](std::string_view key, const json::Value& wanted) {
    const json::Value* value = table->find(key);
    return value == nullptr || *value == wanted;
  };
  const json::Value* top_catalog = config.find("model_catalog_json");
  const json::Value* catalog = table->find("model_catalog_json");
  // A profile-level catalog is allowed only when it equals the top-level one. For example, top
  // level naming A and the profile naming B is pending.
  if (catalog != nullptr && (top_catalog == nullptr || !(*catalog == *top_catalog))) return true;
  if (!absent_or("model_provider", json::Value(provider)) || !absent_or("cli_auth_credentials_store", "file") ||
      !absent_or("forced_login_method", "api") || !absent_or("model", json::Value(record.model)) ||
      !absent_or("web_search", "live") || table->find("forced_chatgpt_workspace_id") != nullptr) {
    return true;
  }
  const json::Value* features = table->find("features");
  return !absent_or_false(features, "standalone_web_search") || !absent_or_false(features, "enable_request_compression") ||
         !absent_or_false(features, "responses_websockets") || !absent_or_false(features, "responses_websockets_v2");
}

// The caller guarantees record.codex_catalog is set. The config must name exactly the store's copy
// path for that text, and the copy must hold the text byte for byte; an unreadable copy counts as
// pending.
bool codex_catalog_pending(const ProfileContext& context, const json::Value& config,
                           const profile_store::Stored& record) {
  const json::Value* named = config.find("model_catalog_json");
  const std::optional<std::string> named_text =
      named != nullptr && named->is_string() ? std::optional<std::string>(named->as_string()) : std::nullopt;
  const std::filesystem::path copy = profile_store::codex_catalog_path(context.store, *record.codex_catalog);
  if (named_text != std::optional<std::string>(codex_sessions::utf8_of(copy))) return true;
  auto bytes = profile_store::read_bounded(copy, context.store.size_limit, *context.store.fs);
  return !bytes || bytes->view() != *record.codex_catalog;
}

bool codex_pending(const ProfileContext& context, const profile_store::Stored& record,
                   const std::vector<RawFile>& files) {
  auto parsed = parse_target_at(files, 0);
  if (!parsed) return true;
  const json::Value& config = *parsed;
  const json::Value provider_value = adapters::active_profile_value(config, "model_provider");
  // Only the two ids that choose_codex_provider_id can return are accepted.
  if (!provider_value.is_string() || (provider_value.as_string() != "velq" && provider_value.as_string() != "v")) {
    return true;
  }
  const std::string& provider = provider_value.as_string();
  const json::Value f(false);
  // Every top-level setting the site profile writes must hold its value, and each one it removes
  // must be absent.
  const bool top_level = holds(config, {"web_search"}, "live") &&
                         holds(config, {"features", "standalone_web_search"}, f) &&
                         holds(config, {"features", "enable_request_compression"}, f) &&
                         holds(config, {"features", "responses_websockets"}, f) &&
                         holds(config, {"features", "responses_websockets_v2"}, f) &&
                         absent(config, {"openai_base_url"}) && holds(config, {"cli_auth_credentials_store"}, "file") &&
                         holds(config, {"forced_login_method"}, "api") &&
                         absent(config, {"forced_chatgpt_workspace_id"}) && absent(config, {"model_providers", "openai"});
  if (!top_level) return true;
  const json::Value* table = value_at(config, {"model_providers", provider});
  if (table == nullptr) return true;
  const bool provider_table = holds(*table, {"name"}, "Velquor") && holds(*table, {"requires_openai_auth"}, f) &&
                              holds(*table, {"base_url"}, json::Value(site_api_base())) &&
                              holds(*table, {"wire_api"}, "responses") && holds(*table, {"supports_websockets"}, f) &&
                              holds(*table, {"supports_standalone_web_search"}, f) &&
                              holds(*table, {"experimental_bearer_token"}, json::Value(record.key));
  // A provider table that matches is still pending while no catalog is saved.
  if (!provider_table || !record.codex_catalog) return true;
  if (codex_catalog_pending(context, config, record)) return true;
  const json::Value* profile = config.find("profile");
  // With no profile selected, only the top level counts.
  return profile != nullptr && profile->is_string() &&
         codex_profile_table_pending(config, profile->as_string(), provider, record);
}

bool advanced_settings_pending(const ProfileContext& context, AgentId agent, const profile_store::Stored& record,
                               const std::vector<RawFile>& files) {
  // No saved settings means nothing to compare, whatever the file holds.
  if (record.advanced.empty()) return false;
  auto parsed = parse_target_at(files, 0);
  if (!parsed) return true;
  const json::Object found = adapters::advanced_setting_keys(agent, *parsed);
  for (const auto& [key, value] : record.advanced) {
    // save_profile sets this name for codex on every save, so it is not compared against the file.
    if (key == "use_official_account") continue;
    // The whitelist is compared by rebuilding the catalog. It is pending when the rebuilt text
    // differs from the saved one, or when the build fails while a catalog is saved. A failed build
    // with nothing saved is not pending.
    if (key == "custom_model_whitelist") {
      auto catalog = build_codex_catalog(context, record);
      if (catalog) {
        if (record.codex_catalog != *catalog) return true;
      } else if (record.codex_catalog) {
        return true;
      }
      continue;
    }
    const auto at = found.find(key);
    // A saved null asks for the key to be absent; counting it as a difference would leave the
    // card pending for good.
    if (value.is_null()) {
      if (at != found.end() && !at->second.is_null()) return true;
      continue;
    }
    // Any other saved name must be present in the file with an equal value.
    if (at == found.end() || !(at->second == value)) return true;
  }
  return false;
}

}  // namespace

bool has_pending_site_changes(const ProfileContext& context, AgentId agent, const profile_store::Stored& record,
                              const std::vector<RawFile>& files, const SiteConnection& connection) {
  // The cheapest check runs first and decides most cases.
  if (connection.key != record.key || connection.model != record.model) return true;
  if (agent == AgentId::deepseek_harness && harness_targets_pending(record, files)) return true;
  if (agent == AgentId::codex && codex_pending(context, record, files)) return true;
  return advanced_settings_pending(context, agent, record, files);
}

Result<std::string> choose_codex_provider_id(const std::vector<RawFile>& files,
                                             const std::optional<codex_sessions::Journal>& journal) {
  // The journal's provider wins. With no files or a first target that is not TOML, the result is
  // "velq"; a TOML config keeps "v" only when its active model_provider is "v". A parse failure
  // returns the error.
  if (journal) return journal->provider;
  if (files.empty() || format_for_path(files[0].path) != "toml") return std::string("velq");
  const json::Value config = TRY(parse_target_at(files, 0));
  const json::Value provider = adapters::active_profile_value(config, "model_provider");
  if (provider.is_string() && provider.as_string() == "v") return std::string("v");
  return std::string("velq");
}

Result<std::string> build_codex_catalog(const ProfileContext& context,
                                                       const profile_store::Stored& record) {
  // Saved text that does not parse counts as absent, so with no bundled catalog the result is
  // CODEX_CATALOG_UNAVAILABLE.
  std::optional<json::Value> source = context.bundled_codex_catalog;
  if (!source && record.codex_catalog) {
    auto parsed = json::read(*record.codex_catalog);
    if (parsed) source = std::move(*parsed);
  }
  if (!source) {
    return fail("CODEX_CATALOG_UNAVAILABLE", "无法读取 Codex 自带模型定义。请升级 Codex 后重试；原配置未修改。", true);
  }
  const json::Value* whitelist = nullptr;
  if (auto at = record.advanced.find("custom_model_whitelist"); at != record.advanced.end()) whitelist = &at->second;
  // A missing or non-string whitelist is passed on as empty text.
  const std::string whitelist_text = whitelist != nullptr && whitelist->is_string() ? whitelist->as_string() : "";
  return adapters::generate_codex_model_catalog(*source, record.model, whitelist_text);
}

}  // namespace velquor::profiles
