/*
 * Builds the profile cards shown for each agent: which profile is active, a summary of the
 * configuration before Velquor, whether applying is possible, cached usage and the revision. Each
 * summary reader parses the agent's target files and takes name, base URL, model and login mode
 * from agent-specific fields, with fixed fallback names when a field is missing. load_profile_card
 * loads the state under the store lock first. list_profile_cards turns a failed agent into a
 * fallback card, so the list holds one card per agent.
 */
#include "application/profiles/profile_card.hpp"

#include <algorithm>

#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"
#include "application/profiles/agent_state.hpp"
#include "application/profiles/site_connection.hpp"
#include "application/profiles/site_profile.hpp"
#include "core/mask_secret.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/profile_store/profile_revision.hpp"
#include "core/sha256_hex.hpp"

namespace velquor::profiles {

namespace {

using contract::OriginalSummary;

// Non-string values count as missing, the same as null.
std::optional<std::string> string_of(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->as_string();
}

std::optional<std::string> host_of(const std::optional<std::string>& address) {
  return address ? url_host(*address) : std::nullopt;
}

Result<OriginalSummary> codex_summary(const std::vector<RawFile>& files) {
  const json::Value config = TRY(parse_target_at(files, 0));
  // The auth file is optional; without a second target it reads as an empty object.
  const json::Value auth = files.size() > 1 ? TRY(parse_target_at(files, 1)) : json::Value(json::Object{});
  const json::Value provider_value = adapters::active_profile_value(config, "model_provider");
  // The active profile's model_provider, or "openai" when it is not a string.
  const std::string provider = provider_value.is_string() ? provider_value.as_string() : "openai";
  const json::Value* entry = value_at(config, {"model_providers", provider});
  const std::optional<std::string> entry_name = entry != nullptr ? string_of(entry->find("name")) : std::nullopt;
  const json::Value* tokens = auth.find("tokens");
  // ChatGPT login is either auth_mode "chatgpt" or a tokens object, whatever the mode says.
  const bool chatgpt = string_of(auth.find("auth_mode")) == std::optional<std::string>("chatgpt") ||
                       (tokens != nullptr && tokens->is_object());
  std::string lower = provider;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  OriginalSummary summary;
  // The official-login name needs ChatGPT login plus either the provider "openai" in any letter
  // case or an entry named exactly "OpenAI". Otherwise the entry's name is used, or the provider
  // id. Example: provider "OpenAI" with tokens gives the official name.
  if (chatgpt && (lower == "openai" || entry_name == std::optional<std::string>("OpenAI"))) {
    summary.name = "ChatGPT 官方登录";
  } else {
    summary.name = entry_name.value_or(provider);
  }
  // The comparison here is exact and case-sensitive, unlike the lowercase check above. Only
  // "openai" reads openai_base_url; others read their entry's base_url.
  if (provider == "openai") {
    const json::Value base = adapters::active_profile_value(config, "openai_base_url");
    summary.base_url = string_of(&base);
  } else if (entry != nullptr) {
    summary.base_url = string_of(entry->find("base_url"));
  }
  const json::Value model = adapters::active_profile_value(config, "model");
  summary.model = string_of(&model);
  // ChatGPT login wins over an API key present in the same file.
  if (chatgpt) {
    summary.login_mode = "ChatGPT 登录";
  } else if (string_of(auth.find("OPENAI_API_KEY"))) {
    summary.login_mode = "API Key";
  } else {
    summary.login_mode = "原生认证";
  }
  return summary;
}

Result<OriginalSummary> claude_code_summary(const std::vector<RawFile>& files) {
  const json::Value settings = TRY(parse_target_at(files, 0));
  const json::Value* env = settings.find("env");
  const json::Value empty = json::Object{};
  // An env that is missing or not an object reads as empty.
  const json::Value& variables = env != nullptr && env->is_object() ? *env : empty;
  OriginalSummary summary;
  summary.base_url = string_of(variables.find("ANTHROPIC_BASE_URL"));
  summary.name = host_of(summary.base_url).value_or("Claude 官方登录");
  const json::Value* model = variables.find("ANTHROPIC_MODEL");
  // The env model wins over the top-level model field.
  summary.model = string_of(model != nullptr ? model : settings.find("model"));
  // Either variable being present counts as a key, whatever its value.
  const bool key = variables.find("ANTHROPIC_AUTH_TOKEN") != nullptr || variables.find("ANTHROPIC_API_KEY") != nullptr;
  summary.login_mode = key ? "API Key" : "原生认证";
  return summary;
}

Result<OriginalSummary> opencode_summary(const std::vector<RawFile>& files) {
  const json::Value config = TRY(parse_target_at(files, 0));
  const std::optional<std::string> model = string_of(config.find("model"));
  // The provider id is the model text before the first "/", or the whole model without a slash, or
  // empty without a model. Example: "anthropic/claude" gives "anthropic".
  const std::string id = model ? model->substr(0, std::min(model->find('/'), model->size())) : std::string();
  const json::Value* entry = value_at(config, {"providers", id});
  // "providers" is tried before "provider", and "settings" before "options".
  if (entry == nullptr) entry = value_at(config, {"provider", id});
  const json::Value* settings = entry != nullptr ? entry->find("settings") : nullptr;
  if (settings == nullptr && entry != nullptr) settings = entry->find("options");
  OriginalSummary summary;
  summary.base_url = settings != nullptr ? string_of(settings->find("baseURL")) : std::nullopt;
  const std::optional<std::string> entry_name = entry != nullptr ? string_of(entry->find("name")) : std::nullopt;
  // The entry's name wins, then the base URL's host, then a fixed label.
  summary.name = entry_name ? *entry_name : host_of(summary.base_url).value_or("原有 OpenCode 配置");
  summary.model = model;
  summary.login_mode = settings != nullptr && string_of(settings->find("apiKey")) ? "API Key" : "原生认证";
  return summary;
}

Result<OriginalSummary> harness_summary(const std::vector<RawFile>& files) {
  const json::Value config = TRY(parse_target_at(files, 0));
  // The base URL comes from the llm-deepseek item and the model from the agent-default-model item,
  // each read from its config object.
  const json::Value* deepseek = adapters::find_harness_item(config, "llm-deepseek");
  const json::Value* defaults = adapters::find_harness_item(config, "agent-default-model");
  OriginalSummary summary;
  summary.base_url = deepseek != nullptr ? string_at(*deepseek, {"config", "baseURL"}) : std::nullopt;
  summary.name = host_of(summary.base_url).value_or("原有 Harness 配置");
  summary.model = defaults != nullptr ? string_at(*defaults, {"config", "model"}) : std::nullopt;
  summary.login_mode = "Harness 原生认证";
  return summary;
}

Result<OriginalSummary> workbuddy_summary(const std::vector<RawFile>& files) {
  const json::Value document = TRY(parse_target_at(files, 0));
  OriginalSummary summary;
  auto models = adapters::validate_workbuddy_models(document);
  // The first list entry is used whichever it is. An invalid list is ignored, leaving the fixed
  // name.
  if (models && !models->empty()) {
    summary.base_url = string_of(models->front().find("url"));
    summary.model = string_of(models->front().find("id"));
  }
  summary.name = host_of(summary.base_url).value_or("WorkBuddy 官方模型");
  summary.login_mode = "WorkBuddy 原生登录";
  return summary;
}

Result<OriginalSummary> claude_desktop_summary(const std::vector<RawFile>& files) {
  const DesktopRoles roles = desktop_roles(files);
  const json::Value claude = TRY(parse_role(files, roles.claude_config));
  const json::Value index = TRY(parse_role(files, roles.index));
  const json::Value applied = TRY(parse_role(files, roles.applied_entry));
  OriginalSummary summary;
  // Only deploymentMode "3p" counts as a third-party setup; anything else reads as the official
  // login.
  const bool third_party = string_of(claude.find("deploymentMode")) == std::optional<std::string>("3p");
  if (third_party) {
    summary.name = "Claude Desktop 原有第三方配置";
    const json::Value* entries = index.find("entries");
    if (entries != nullptr && entries->is_array()) {
      const json::Value* applied_id = index.find("appliedId");
      const json::Value wanted = applied_id != nullptr ? *applied_id : json::Value(nullptr);
      for (const json::Value& entry : entries->as_array()) {
        const json::Value* id = entry.find("id");
        // A missing id compares as null, so an entry without an id matches when appliedId is
        // missing too. The first match wins.
        if ((id != nullptr ? *id : json::Value(nullptr)) == wanted) {
          if (auto name = string_of(entry.find("name"))) summary.name = *name;
          break;
        }
      }
    }
    summary.login_mode = "Claude Desktop 原生认证";
  } else {
    summary.name = "Claude 官方登录";
    summary.login_mode = "Claude 官方登录";
  }
  // Base URL and model come from the applied entry in both modes.
  summary.base_url = string_of(applied.find("inferenceGatewayBaseUrl"));
  summary.model = adapters::claude_desktop_model(applied);
  return summary;
}

bool any_file_exists(const std::vector<RawFile>& files) {
  return std::any_of(files.begin(), files.end(), [](const RawFile& file) { return file.text.has_value(); });
}

}  // namespace

Result<OriginalSummary> describe_login_mode(AgentId agent, const std::vector<RawFile>& files, bool backed_up) {
  OriginalSummary summary;
  switch (agent) {
    case AgentId::codex:
      summary = TRY(codex_summary(files));
      break;
    case AgentId::claude_code:
      summary = TRY(claude_code_summary(files));
      break;
    case AgentId::opencode:
      summary = TRY(opencode_summary(files));
      break;
    case AgentId::deepseek_harness:
      summary = TRY(harness_summary(files));
      break;
    case AgentId::workbuddy:
      summary = TRY(workbuddy_summary(files));
      break;
    case AgentId::claude_desktop:
      summary = TRY(claude_desktop_summary(files));
      break;
  }
  // With none of the files present, the name is replaced whatever the reader found.
  if (!any_file_exists(files)) summary.name = "接入前未配置";
  summary.backed_up = backed_up;
  return summary;
}

Result<contract::ProfileCard> build_profile_card(const ProfileContext& context, AgentId agent, const Stored& record,
                                                 const std::vector<RawFile>& files) {
  const std::optional<SiteConnection> connection = TRY(read_site_connection(agent, files));
  contract::ProfileCard card;
  card.agent_id = agent;
  // The order of checks decides the state. A site connection makes it site. An applied switch
  // whose connection is no longer found is external. Otherwise existing files mean original, and
  // none otherwise.
  if (connection) {
    card.active = contract::active_profile::site;
  } else if (record.applied) {
    card.active = contract::active_profile::external;
  } else if (any_file_exists(files)) {
    card.active = contract::active_profile::original;
  } else {
    card.active = contract::active_profile::none;
  }
  // The backed-up originals win. Current files are summarized only when not connected and at least
  // one exists.
  if (record.original) {
    card.original = TRY(describe_login_mode(agent, *record.original, true));
  } else if (!connection && any_file_exists(files)) {
    card.original = TRY(describe_login_mode(agent, files, false));
  }
  const bool not_installed =
      discovery::find_agent_executable(context.environment, agent, *context.file_system).status ==
      ExecutableStatus::not_found;
  // The first blocking reason is kept: a pending migration, then a missing executable, then an
  // OpenCode major other than 1 or 2, including 0 when unknown.
  card.requires_migration = TRY(profile_store::backup_state(context.store, agent));
  if (card.requires_migration) {
    card.apply_unavailable = "请先迁移旧版备份，再保存或切换；当前配置可直接查看。";
  } else if (not_installed) {
    card.apply_unavailable = "请先安装此 Agent，再启用配置。";
  } else if (agent == AgentId::opencode && context.opencode_major != 1 && context.opencode_major != 2) {
    card.apply_unavailable = "当前 OpenCode 版本尚不支持写入，请检测版本后重试。";
  }
  // Cached usage is shown only when it was queried for the current key's hash, so changing the key
  // hides the old figures.
  if (auto entry = context.usage_cache.find(agent);
      entry != context.usage_cache.end() && entry->second.key_hash == sha256_hex(record.key)) {
    card.usage = entry->second.usage;
    card.usage_error = entry->second.usage_error;
    card.token_usage = entry->second.token_usage;
    card.token_usage_error = entry->second.token_usage_error;
  }
  card.revision = profile_store::compute_revision(record, files);
  card.model = record.model;
  card.has_key = !record.key.empty();
  if (card.has_key) card.masked_key = mask_secret(record.key);
  card.site_note = record.site_note;
  card.original_note = record.original_note;
  for (const RawFile& file : files) card.files.push_back(text::make_valid_utf8(file.path));
  // Derived from apply_unavailable, so both always agree.
  card.can_apply = !card.apply_unavailable.has_value();
  card.can_restore = record.applied.has_value();
  // Pending site changes are looked for only while connected.
  card.pending_changes = connection && has_pending_site_changes(context, agent, record, files, *connection);
  return card;
}

Result<contract::ProfileCard> load_profile_card(ProfileContext& context, AgentId agent) {
  // The lock is held across both loading and building the card.
  const profile_store::StoreLock lock = TRY(profile_store::acquire_store_lock(context.store));
  const LoadedAgentState state = TRY(load_agent_state(context, agent));
  return build_profile_card(context, agent, state.record, state.files);
}

std::vector<contract::ProfileCard> list_profile_cards(ProfileContext& context) {
  std::vector<contract::ProfileCard> cards;
  for (AgentId agent : all_agents) {
    auto card = load_profile_card(context, agent);
    if (card) {
      cards.push_back(std::move(*card));
      continue;
    }
    // The error message is read into apply_unavailable before the error itself is moved out.
    contract::ProfileCard fallback;
    fallback.agent_id = agent;
    fallback.model = "gpt-6-astra";
    fallback.active = "unknown";
    fallback.apply_unavailable = card.error().message;
    fallback.error = std::move(card.error());
    cards.push_back(std::move(fallback));
  }
  return cards;
}

}  // namespace velquor::profiles
