/*
 * Builds a display-only summary of an agent's configuration file: provider, model, base URL and a
 * description of where credentials come from, plus warnings and a pretty-printed JSON projection.
 * redacted_summary parses the text with the agent's reader, collects the secret values the
 * document holds, and lets the agent's facts function pick the fields. It then masks every field
 * that looks like one of those secrets and strips the base URL to scheme, host and path. The
 * credential source names the origin of credentials, such as an env variable's name, rather than
 * their values.
 */
#include "adapters/targets/redacted_summary.hpp"

#include <optional>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/jsonc/jsonc_tree.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/lib/secret_detection.hpp"
#include "adapters/toml/toml_reader.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"
#include "core/json/writer.hpp"
#include "core/url/url.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view redacted = "[REDACTED]";
constexpr std::string_view omitted_note =
    "Credentials, unknown fields, comments, commands and headers are omitted. References are never expanded.";
constexpr std::string_view both_keys_warning = "同时发现 ANTHROPIC_API_KEY 与 ANTHROPIC_AUTH_TOKEN，未推断认证优先级。";
constexpr std::string_view model_override_warning =
    "本文件中的 env.ANTHROPIC_MODEL 优先于 model；摘要展示该覆盖值，未推断其他作用域。";
constexpr std::string_view ambiguous_warning = "OpenCode schema family 不明确；未合并两种结构，不支持写入。";

AppError parse_error(std::string_view message) { return make_app_error(config_parse_error, message, false); }

// A prefix longer than the text fails, because substr clamps to the text's length.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Objects only: a member of a value that is not an object is absent.
const json::Value* member(const json::Value* value, std::string_view key) {
  // Null in gives null out, so calls chain: member(member(&d, "a"), "b") is null when any step is
  // missing or not an object.
  return value != nullptr && value->is_object() ? value->find(key) : nullptr;
}

std::optional<std::string> string_member(const json::Value* value, std::string_view key) {
  const json::Value* found = member(value, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->as_string();
}

std::optional<std::string> string_of(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return value.as_string();
}

// family becomes schemaFamily in the projection; the warnings are returned beside the summary
// unchanged.
struct Facts {
  std::string family;
  contract::SourceSummary summary;
  std::vector<std::string> warnings;
};

// Each agent's text is parsed in its own format; Claude Code, WorkBuddy and Claude Desktop read
// strict JSON, and the trailing return covers a value outside the listed cases.
Result<json::Value> read_document(AgentId agent, std::string_view text, std::string_view format) {
  switch (agent) {
    case AgentId::codex: {
      auto value = read_toml_value(text);
      if (!value) return fail(parse_error("TOML 配置格式无效；为保护敏感信息，未返回原始行。"));
      return std::move(*value);
    }
    case AgentId::opencode:
      // The text with comments blanked must first pass strict JSON parsing. Only then is the value
      // read from the JSONC tree, where an empty input gets its own message.
      if (format == "jsonc") {
        TRY(strict_json_parse(blank_jsonc_comments(text)));
        auto tree = jsonc::parse_tree(text);
        if (!tree) {
          if (tree.error() == jsonc::TreeError::empty) return fail(parse_error("配置必须包含一个 JSON 对象。"));
          return fail(parse_error("JSONC 配置格式无效；未返回原始行。"));
        }
        return jsonc::node_value(*tree, tree->root);
      }
      return strict_json_parse(text);
    case AgentId::deepseek_harness:
      return parse_harness_yaml(text);
    case AgentId::claude_code:
    case AgentId::workbuddy:
    case AgentId::claude_desktop:
      return strict_json_parse(text);
  }
  return strict_json_parse(text);
}

Facts codex_facts(const json::Value& document) {
  Facts facts{"codex_toml", {}, {}};
  // A non-string or absent model_provider falls back to openai, whose model_providers entry is
  // looked up like any other.
  const json::Value provider_value = active_profile_value(document, "model_provider");
  const std::string provider = provider_value.is_string() ? provider_value.as_string() : "openai";
  const json::Value* entry = member(member(&document, "model_providers"), provider);
  const json::Value* requires_auth = member(entry, "requires_openai_auth");
  // The first match wins: requires_openai_auth true, then an auth helper, then env_key, then an
  // inline token or api_key. With none of them, or no provider entry at all, native authentication
  // is reported.
  if (requires_auth != nullptr && requires_auth->is_bool() && requires_auth->as_bool()) {
    facts.summary.credential_source = "Codex 原生认证";
  } else if (member(entry, "auth") != nullptr || member(entry, "auth_command") != nullptr) {
    facts.summary.credential_source = "provider helper（未执行）";
  } else if (auto env_key = string_member(entry, "env_key")) {
    facts.summary.credential_source = "env_key: " + *env_key + "（未读取变量值）";
  } else if (member(entry, "experimental_bearer_token") != nullptr || member(entry, "api_key") != nullptr) {
    facts.summary.credential_source = "原生配置字段（值已隐藏）";
  } else {
    facts.summary.credential_source = "Codex 原生认证";
  }
  // For openai the base URL comes from openai_base_url through the active profile; other providers
  // use their entry's base_url.
  facts.summary.base_url =
      provider == "openai" ? string_of(active_profile_value(document, "openai_base_url")) : string_member(entry, "base_url");
  facts.summary.model = string_of(active_profile_value(document, "model"));
  facts.summary.provider = provider;
  return facts;
}

Facts claude_code_facts(const json::Value& document) {
  Facts facts{"claude_settings", {}, {}};
  // A missing or non-object env reads as an empty object, so every env lookup below is absent.
  static const json::Value no_env = json::Value(json::Object{});
  const json::Value* env = member(&document, "env");
  if (env == nullptr || !env->is_object()) env = &no_env;
  const bool api_key = member(env, "ANTHROPIC_API_KEY") != nullptr;
  const bool auth_token = member(env, "ANTHROPIC_AUTH_TOKEN") != nullptr;
  const bool helper = member(&document, "apiKeyHelper") != nullptr;
  std::string& credential = facts.summary.credential_source;
  // When apiKeyHelper is present it is named in every branch. The branches differ only in what is
  // shown without it, and both keys together also add a warning.
  if (api_key && auth_token) {
    facts.warnings.emplace_back(both_keys_warning);
    credential = helper ? "外部凭据 helper（未执行）" : "env: ANTHROPIC_API_KEY + ANTHROPIC_AUTH_TOKEN（值已隐藏）";
  } else if (api_key) {
    credential = helper ? "外部凭据 helper（未执行）" : "env: ANTHROPIC_API_KEY（值已隐藏）";
  } else if (helper) {
    credential = "外部凭据 helper（未执行）";
  } else if (auth_token) {
    credential = "env: ANTHROPIC_AUTH_TOKEN（值已隐藏）";
  } else {
    credential = "未观测 / 原生登录";
  }
  if (member(env, "ANTHROPIC_MODEL") != nullptr) facts.warnings.emplace_back(model_override_warning);
  facts.summary.provider = "Anthropic compatible";
  facts.summary.base_url = string_member(env, "ANTHROPIC_BASE_URL");
  // env.ANTHROPIC_MODEL wins over the top-level model, which the override warning above reports.
  facts.summary.model = string_member(env, "ANTHROPIC_MODEL");
  if (!facts.summary.model) facts.summary.model = string_member(&document, "model");
  return facts;
}

Facts opencode_facts(const json::Value& document) {
  Facts facts;
  const json::Value* v1 = member(&document, "provider");
  const json::Value* v2 = member(&document, "providers");
  const json::Value* providers = nullptr;
  const char* options_name = nullptr;
  // provider alone as an object is v1 with options, and providers alone is v2 with settings. Both,
  // neither or a non-object leaves the family ambiguous and providers null, so no options are
  // read.
  if (v1 != nullptr && v2 == nullptr && v1->is_object()) {
    facts.family = "opencode_v1";
    providers = v1;
    options_name = "options";
  } else if (v2 != nullptr && v1 == nullptr && v2->is_object()) {
    facts.family = "opencode_v2";
    providers = v2;
    options_name = "settings";
  } else {
    facts.family = "ambiguous";
    facts.warnings.emplace_back(ambiguous_warning);
  }
  facts.summary.model = string_member(&document, "model");
  std::optional<std::string> provider_id;
  // The provider id is the model's text before its first slash, so "acme/big-1" gives acme. A
  // model without a slash leaves provider, options and base URL empty.
  if (facts.summary.model) {
    const std::size_t slash = facts.summary.model->find('/');
    if (slash != std::string::npos) provider_id = facts.summary.model->substr(0, slash);
  }
  const json::Value* options = nullptr;
  if (providers != nullptr && provider_id) options = member(member(providers, *provider_id), options_name);
  const json::Value* api_key = member(options, "apiKey");
  // A missing apiKey, including when no options were found, reads as native auth. References are
  // told apart by prefix only and never resolved.
  if (api_key == nullptr) {
    facts.summary.credential_source = "未观测 / 原生认证（未读取认证文件）";
  } else if (api_key->is_string() && starts_with(api_key->as_string(), "{env:")) {
    facts.summary.credential_source = "环境引用（未展开）";
  } else if (api_key->is_string() && starts_with(api_key->as_string(), "{file:")) {
    facts.summary.credential_source = "文件引用（未读取）";
  } else {
    facts.summary.credential_source = "provider 配置字段（值已隐藏；未验证 package 支持）";
  }
  facts.summary.base_url = string_member(options, "baseURL");
  facts.summary.provider = provider_id;
  return facts;
}

Facts harness_facts(const json::Value& document) {
  Facts facts{"deepseek_harness_yaml", {}, {}};
  // Only an array document is searched, for the first element whose id is agent-default-model;
  // provider and base URL stay empty.
  if (document.is_array()) {
    for (const json::Value& element : document.as_array()) {
      const std::optional<std::string> id = string_member(&element, "id");
      if (id && *id == "agent-default-model") {
        facts.summary.model = string_member(member(&element, "config"), "model");
        break;
      }
    }
  }
  facts.summary.credential_source = "Harness 原生认证";
  return facts;
}

Result<Facts> workbuddy_facts(const json::Value& document) {
  // A failed model validation fails the summary. The own entry is preferred, and without it the
  // first model's url and id are shown; an empty list shows neither.
  const json::Array models = TRY(validate_workbuddy_models(document));
  Facts facts{"workbuddy_models", {}, {}};
  std::optional<json::Value> entry = workbuddy_own_entry(document);
  if (!entry && !models.empty()) entry = models.front();
  if (entry) {
    facts.summary.base_url = string_member(&*entry, "url");
    facts.summary.model = string_member(&*entry, "id");
  }
  facts.summary.provider = "WorkBuddy custom models";
  facts.summary.credential_source = "models.json";
  return facts;
}

Facts claude_desktop_facts(const json::Value& document) {
  Facts facts{"claude_desktop_gateway", {}, {}};
  facts.summary.provider = string_member(&document, "inferenceProvider");
  facts.summary.base_url = string_member(&document, "inferenceGatewayBaseUrl");
  const json::Value* models = member(&document, "inferenceModels");
  // Entries may be plain strings or objects with a name; only the first entry is shown.
  if (models != nullptr && models->is_array() && !models->as_array().empty()) {
    const json::Value& first = models->as_array().front();
    facts.summary.model = first.is_string() ? std::optional<std::string>(first.as_string()) : string_member(&first, "name");
  }
  facts.summary.credential_source = "Claude Desktop configLibrary";
  return facts;
}

// The whole text is replaced by the marker when it looks like one of the document's secrets; none
// stays none.
void display(std::optional<std::string>& text, const std::vector<std::string>& secrets) {
  if (text && looks_like_secret_value(*text, secrets)) text = std::string(redacted);
}

}  // namespace

// Absent fields become JSON null rather than being left out, so all four keys are present in each
// projection.
json::Value source_summary_value(const contract::SourceSummary& summary) {
  auto text = [](const std::optional<std::string>& value) { return value ? json::Value(*value) : json::Value(nullptr); };
  json::Object object;
  object.emplace("baseUrl", text(summary.base_url));
  object.emplace("credentialSource", json::Value(summary.credential_source));
  object.emplace("model", text(summary.model));
  object.emplace("provider", text(summary.provider));
  return json::Value(std::move(object));
}

std::string redact_url(std::string_view found, const std::vector<std::string>& secret_values) {
  if (starts_with(found, "{env:")) return "[环境引用，未展开]";
  if (starts_with(found, "{file:")) return "[文件引用，未读取]";
  std::optional<url::Url> parsed = url::parse_absolute(found);
  if (!parsed) return "[无效或未展开的 URL]";
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty()) {
    return "[不支持展示的 URL]";
  }
  parsed->username.clear();
  parsed->password.clear();
  parsed->query.reset();
  parsed->fragment.reset();
  std::string path;
  // The segments are joined with slashes only to test them. A percent escape or a secret collapses
  // the path to one redacted segment.
  for (const std::string& segment : parsed->path) path += "/" + segment;
  if (path.find('%') != std::string::npos || looks_like_secret_value(path, secret_values)) {
    parsed->path = {std::string(redacted)};
  }
  std::string shown = parsed->href();
  // A secret may also sit in the host, so the whole rebuilt URL is tested once more.
  if (looks_like_secret_value(shown, secret_values)) return std::string(redacted);
  return shown;
}

Result<RedactedSummary> redacted_summary(AgentId agent, std::string_view text, std::string_view format) {
  // A byte-order mark is no part of the configuration; every other reader of these files skips it.
  const json::Value document = TRY(read_document(agent, skip_byte_order_marks(text), format));
  // Harness and WorkBuddy documents may be arrays; every other agent's root must be an object.
  if (agent != AgentId::deepseek_harness && agent != AgentId::workbuddy && !document.is_object()) {
    return fail(parse_error("配置根节点必须是对象。"));
  }
  // Secrets are collected from the whole document before any field is picked, so a value is masked
  // even when it appears under another field.
  const std::vector<std::string> secrets = collect_secret_values(document);
  Facts facts;
  switch (agent) {
    case AgentId::codex:
      facts = codex_facts(document);
      break;
    case AgentId::claude_code:
      facts = claude_code_facts(document);
      break;
    case AgentId::opencode:
      facts = opencode_facts(document);
      break;
    case AgentId::deepseek_harness:
      facts = harness_facts(document);
      break;
    case AgentId::workbuddy:
      facts = TRY(workbuddy_facts(document));
      break;
    case AgentId::claude_desktop:
      facts = claude_desktop_facts(document);
      break;
  }
  // Every agent's summary passes the same masking. The credential source is checked too, since
  // names like env_key are copied from the file.
  contract::SourceSummary& summary = facts.summary;
  display(summary.provider, secrets);
  display(summary.model, secrets);
  if (summary.base_url) summary.base_url = redact_url(*summary.base_url, secrets);
  if (looks_like_secret_value(summary.credential_source, secrets)) summary.credential_source = std::string(redacted);

  // The projection holds the fixed note, kind, family and the masked summary, and never any part
  // of the raw document.
  json::Object projection;
  projection.emplace("omitted", json::Value(omitted_note));
  projection.emplace("previewKind", json::Value("redacted_summary_projection"));
  projection.emplace("schemaFamily", json::Value(facts.family));
  projection.emplace("summary", source_summary_value(summary));
  return RedactedSummary{std::move(facts.family), std::move(summary), std::move(facts.warnings),
                         json::to_pretty(json::Value(std::move(projection)))};
}

}  // namespace velquor::adapters
