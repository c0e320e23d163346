/*
 * Checks redacted_summary, which reads one agent's config text in a given format. It returns a
 * schema family, a summary of provider, base URL, model and credential source, plus warnings and a
 * preview text. summary_cases drives the main table test. Other tests pin the exact preview
 * layout, the fixed refusal errors, the workbuddy product entry shown first, redact_url on its
 * own, and that a planted key never reaches the preview or warnings.
 */
#include "adapters/targets/redacted_summary.hpp"

#include <gtest/gtest.h>

#include "adapters/lib/secret_detection.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

// One table row: none for provider, base_url or model means the summary must leave that member
// empty, and warnings default to none.
struct SummaryCase {
  const char* name;
  AgentId agent;
  const char* format;
  std::string text;
  const char* family;
  std::optional<std::string> provider;
  std::optional<std::string> base_url;
  std::optional<std::string> model;
  std::string credential;
  std::vector<std::string> warnings = {};
};

// Shorthand for an expected empty member in the rows below.
std::optional<std::string> none = std::nullopt;

// Built once in a function-local static on first call, so each test can share the table.
const std::vector<SummaryCase>& summary_cases() {
  // In codex rows, URLs lose user info, query and fragment, the active profile's openai_base_url
  // beats the top-level one, and requires_openai_auth true beats api_key. Any auth_command, even
  // the number 3, counts as a helper, and a leading byte order mark is skipped. In claude_code
  // rows a helper outranks keys, keys count by presence whatever their value, and
  // env.ANTHROPIC_MODEL overrides model with a warning. An opencode file holding both provider and
  // providers is ambiguous.
  static const std::vector<SummaryCase> cases = {
      {"codex_custom_env_key", AgentId::codex, "toml",
       "model_provider = \"custom\"\nmodel = \"m1\"\n[model_providers.custom]\n"
       "base_url = \"https://user:pw@api.example.com/v1?x=1#frag\"\nenv_key = \"MY_KEY\"\n",
       "codex_toml", "custom", "https://api.example.com/v1", "m1", "env_key: MY_KEY（未读取变量值）"},
      {"codex_openai_profile", AgentId::codex, "toml",
       "profile = \"work\"\nopenai_base_url = \"https://top.example.com\"\n[profiles.work]\n"
       "openai_base_url = \"https://work.example.com/base\"\nmodel = \"gpt-5\"\n",
       "codex_toml", "openai", "https://work.example.com/base", "gpt-5", "Codex 原生认证"},
      {"codex_requires_auth_wins", AgentId::codex, "toml",
       "model_provider = \"p\"\n[model_providers.p]\nrequires_openai_auth = true\napi_key = \"k-12345\"\n", "codex_toml", "p", none,
       none, "Codex 原生认证"},
      {"codex_api_key", AgentId::codex, "toml",
       "model_provider = \"p\"\n[model_providers.p]\nrequires_openai_auth = false\napi_key = \"x\"\n", "codex_toml", "p", none,
       none, "原生配置字段（值已隐藏）"},
      {"codex_helper", AgentId::codex, "toml", "model_provider = \"p\"\n[model_providers.p]\nauth_command = 3\nenv_key = \"K\"\n",
       "codex_toml", "p", none, none, "provider helper（未执行）"},
      {"codex_bom", AgentId::codex, "toml", "\xEF\xBB\xBFmodel = \"m\"\n", "codex_toml", "openai", none, "m", "Codex 原生认证"},
      {"claude_both_and_helper", AgentId::claude_code, "json",
       R"({"apiKeyHelper":"/bin/k","model":"top","env":{"ANTHROPIC_API_KEY":"a1","ANTHROPIC_AUTH_TOKEN":"t1","ANTHROPIC_MODEL":"envm","ANTHROPIC_BASE_URL":"https://gw.example.com"}})",
       "claude_settings", "Anthropic compatible", "https://gw.example.com/", "envm", "外部凭据 helper（未执行）",
       {"同时发现 ANTHROPIC_API_KEY 与 ANTHROPIC_AUTH_TOKEN，未推断认证优先级。",
        "本文件中的 env.ANTHROPIC_MODEL 优先于 model；摘要展示该覆盖值，未推断其他作用域。"}},
      {"claude_both", AgentId::claude_code, "json", R"({"env":{"ANTHROPIC_API_KEY":1,"ANTHROPIC_AUTH_TOKEN":null}})",
       "claude_settings", "Anthropic compatible", none, none, "env: ANTHROPIC_API_KEY + ANTHROPIC_AUTH_TOKEN（值已隐藏）",
       {"同时发现 ANTHROPIC_API_KEY 与 ANTHROPIC_AUTH_TOKEN，未推断认证优先级。"}},
      {"claude_api_key", AgentId::claude_code, "json", R"({"env":{"ANTHROPIC_API_KEY":"k"},"model":"top"})",
       "claude_settings", "Anthropic compatible", none, "top", "env: ANTHROPIC_API_KEY（值已隐藏）"},
      {"claude_helper_only", AgentId::claude_code, "json", R"({"apiKeyHelper":null,"env":[]})", "claude_settings",
       "Anthropic compatible", none, none, "外部凭据 helper（未执行）"},
      {"claude_token", AgentId::claude_code, "json", R"({"env":{"ANTHROPIC_AUTH_TOKEN":"t-12345"}})", "claude_settings",
       "Anthropic compatible", none, none, "env: ANTHROPIC_AUTH_TOKEN（值已隐藏）"},
      {"claude_none", AgentId::claude_code, "json", "{}", "claude_settings", "Anthropic compatible", none, none,
       "未观测 / 原生登录"},
      {"opencode_ambiguous", AgentId::opencode, "json",
       R"({"model":"velquor/m","provider":{"velquor":{"options":{"apiKey":"k","baseURL":"https://a.example.com"}}},"providers":{}})",
       "ambiguous", "velquor", none, "velquor/m", "未观测 / 原生认证（未读取认证文件）",
       {"OpenCode schema family 不明确；未合并两种结构，不支持写入。"}},
      {"opencode_v2_env", AgentId::opencode, "jsonc",
       "{\n  // mine\n  \"model\": \"velquor/some-model\",\n  \"providers\": {\"velquor\": {\"settings\": {\"apiKey\": \"{env:MY_VAR}\", \"baseURL\": \"{env:BASE}\"}}},\n}\n",
       "opencode_v2", "velquor", "[环境引用，未展开]", "velquor/some-model", "环境引用（未展开）"},
      {"opencode_v1_file", AgentId::opencode, "json",
       R"({"model":"p/m","provider":{"p":{"options":{"apiKey":"{file:~/k}","baseURL":"{file:~/u}"}}}})", "opencode_v1", "p",
       "[文件引用，未读取]", "p/m", "文件引用（未读取）"},
      {"opencode_v1_short_key", AgentId::opencode, "json",
       R"({"model":"p/m","provider":{"p":{"options":{"apiKey":"abcd","baseURL":"ftp://files.example.com/x"}}}})",
       "opencode_v1", "p", "[不支持展示的 URL]", "p/m", "provider 配置字段（值已隐藏；未验证 package 支持）"},
      {"opencode_no_slash", AgentId::opencode, "json", R"({"model":"plain","provider":{"plain":{"options":{"apiKey":3}}}})",
       "opencode_v1", none, none, "plain", "未观测 / 原生认证（未读取认证文件）"},
      {"opencode_not_a_url", AgentId::opencode, "json",
       R"({"model":"p/m","provider":{"p":{"options":{"baseURL":"not a url"}}}})", "opencode_v1", "p",
       "[无效或未展开的 URL]", "p/m", "未观测 / 原生认证（未读取认证文件）"},
      {"workbuddy_first_entry", AgentId::workbuddy, "json",
       R"([{"id":"first","url":"https://x.example.com/v1/chat/completions"},{"id":"second"}])", "workbuddy_models",
       "WorkBuddy custom models", "https://x.example.com/v1/chat/completions", "first", "models.json"},
      {"workbuddy_empty", AgentId::workbuddy, "json", R"({"models":[]})", "workbuddy_models", "WorkBuddy custom models",
       none, none, "models.json"},
      {"desktop_models", AgentId::claude_desktop, "json",
       R"({"inferenceProvider":"gateway","inferenceGatewayBaseUrl":"https://gw.example.com/a%2Fb","inferenceModels":[{"name":"m1"},"m2"]})",
       "claude_desktop_gateway", "gateway", "https://gw.example.com/[REDACTED]", "m1", "Claude Desktop configLibrary"},
      {"harness_default_model", AgentId::deepseek_harness, "yaml",
       "- id: agent-default-model\n  config:\n    model: deepseek-chat\n- id: agent-default-model\n  config:\n    model: later\n",
       "deepseek_harness_yaml", none, none, "deepseek-chat", "Harness 原生认证"},
      {"harness_object_root", AgentId::deepseek_harness, "yaml", "version: 1\n", "deepseek_harness_yaml", none, none, none,
       "Harness 原生认证"},
      {"harness_number_model", AgentId::deepseek_harness, "yaml", "- id: agent-default-model\n  config: {model: 5}\n",
       "deepseek_harness_yaml", none, none, none, "Harness 原生认证"},
      {"desktop_string_model", AgentId::claude_desktop, "json", R"({"inferenceModels":["m2",{"name":"m1"}]})",
       "claude_desktop_gateway", none, none, "m2", "Claude Desktop configLibrary"},
  };
  // The later rows cover several more cases: reference values stay unexpanded, a non-http scheme
  // shows as unsupported, and a model without a slash gives no provider. The first workbuddy and
  // harness entries win, a non-string harness model is ignored, and the first inferenceModels item
  // counts whether string or object.
  return cases;
}

// SCOPED_TRACE names the failing row. Every member is compared, so an empty expectation also fails
// when a value appears.
TEST(RedactedSummary, FactsOfEverySchemaFamily) {
  for (const SummaryCase& c : summary_cases()) {
    SCOPED_TRACE(c.name);
    auto summary = redacted_summary(c.agent, c.text, c.format);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->schema_family, c.family);
    EXPECT_EQ(summary->summary.provider, c.provider);
    EXPECT_EQ(summary->summary.base_url, c.base_url);
    EXPECT_EQ(summary->summary.model, c.model);
    EXPECT_EQ(summary->summary.credential_source, c.credential);
    EXPECT_EQ(summary->warnings, c.warnings);
  }
}

// Members come out in sorted key order with two-space indentation, missing values as null and no
// final line feed.
TEST(RedactedSummary, ProjectionIsPrettyWithAllFourMembers) {
  auto summary = redacted_summary(AgentId::claude_code, "{}", "json");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->preview_text,
            "{\n"
            "  \"omitted\": \"Credentials, unknown fields, comments, commands and headers are omitted. References are never "
            "expanded.\",\n"
            "  \"previewKind\": \"redacted_summary_projection\",\n"
            "  \"schemaFamily\": \"claude_settings\",\n"
            "  \"summary\": {\n"
            "    \"baseUrl\": null,\n"
            "    \"credentialSource\": \"未观测 / 原生登录\",\n"
            "    \"model\": null,\n"
            "    \"provider\": \"Anthropic compatible\"\n"
            "  }\n"
            "}");
}

// Each input must fail with exactly this code and message. Duplicate keys are refused even with a
// comment between them in jsonc, and comments and trailing commas are refused under the json
// format. claude_code, claude_desktop and opencode need an object root.
TEST(RedactedSummary, RefusalsCarryFixedTexts) {
  struct Refusal {
    AgentId agent;
    const char* format;
    const char* text;
    const char* code;
    const char* message;
  };
  const Refusal refusals[] = {
      {AgentId::codex, "toml", "model = ", "CONFIG_PARSE_ERROR", "TOML 配置格式无效；为保护敏感信息，未返回原始行。"},
      {AgentId::claude_code, "json", "{\"a\":1,\"a\":2}", "CONFIG_PARSE_ERROR", "JSON 包含重复字段，存在歧义；已拒绝读取摘要。"},
      {AgentId::claude_code, "json", "{// c\n}", "CONFIG_PARSE_ERROR", "JSON 配置格式无效；为保护敏感信息，未返回原始行。"},
      {AgentId::claude_code, "json", "[1]", "CONFIG_PARSE_ERROR", "配置根节点必须是对象。"},
      {AgentId::claude_desktop, "json", "\"s\"", "CONFIG_PARSE_ERROR", "配置根节点必须是对象。"},
      {AgentId::opencode, "jsonc", "{\"a\":1, /* c */ \"a\":2}", "CONFIG_PARSE_ERROR",
       "JSON 包含重复字段，存在歧义；已拒绝读取摘要。"},
      {AgentId::opencode, "jsonc", "[1,]", "CONFIG_PARSE_ERROR", "配置根节点必须是对象。"},
      {AgentId::opencode, "json", "{\"model\": 1,}", "CONFIG_PARSE_ERROR", "JSON 配置格式无效；为保护敏感信息，未返回原始行。"},
      {AgentId::deepseek_harness, "yaml", "a: 1\na: 2\n", "HARNESS_CONFIG_UNSUPPORTED",
       "Harness YAML 配置无效或包含无法安全修改的结构，请检查配置原文。"},
      {AgentId::workbuddy, "json", "[{\"id\":\"a\"},{\"id\":\"a\"}]", "WORKBUDDY_CONFIG_INVALID",
       "WorkBuddy 模型配置无效或模型 ID 重复，请检查 models.json。"},
  };
  for (const Refusal& r : refusals) {
    auto summary = redacted_summary(r.agent, r.text, r.format);
    ASSERT_FALSE(summary) << r.text;
    EXPECT_EQ(summary.error(), make_app_error(r.code, r.message, false)) << r.text;
  }
}

TEST(RedactedSummary, ShowsTheWorkBuddyProductEntryFirst) {
  // The entry marked norrow with the product URL is summarised ahead of the user's entry that
  // comes first in the file.
  const std::string text = R"([{"id":"user"},{"id":"m","norrow":true,"url":")" + workbuddy_product_url() + R"("}])";
  auto summary = redacted_summary(AgentId::workbuddy, text, "json");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->summary.model, "m");
}

TEST(RedactUrl, CleansAndNotes) {
  // One value that must be hidden wherever it appears in a URL.
  const std::vector<std::string> secrets = {"s3cr3tvalue"};
  // A secret, a percent escape or an sk- style token in the path replaces the whole path with
  // [REDACTED]. A secret in the host replaces the whole URL, and scheme and host are lowercased,
  // with a bare host given "/". Only http and https are shown; text without a scheme, or holding a
  // reference, gets a fixed marker.
  const std::pair<const char*, const char*> cases[] = {
      {"https://u:p@api.example.com:8443/v1?key=x#f", "https://api.example.com:8443/v1"},
      {"HTTP://Example.COM", "http://example.com/"},
      {"https://api.example.com/a%20b", "https://api.example.com/[REDACTED]"},
      {"https://api.example.com/s3cr3tvalue/v1", "https://api.example.com/[REDACTED]"},
      {"https://s3cr3tvalue.example.com/v1", "[REDACTED]"},
      {"https://api.example.com/sk-abcdefghijklmnop", "https://api.example.com/[REDACTED]"},
      {"ftp://files.example.com/", "[不支持展示的 URL]"},
      {"mailto:someone@example.com", "[不支持展示的 URL]"},
      {"file:///etc/passwd", "[不支持展示的 URL]"},
      {"api.example.com/v1", "[无效或未展开的 URL]"},
      {"{env:BASE_URL}", "[环境引用，未展开]"},
      {"{file:/tmp/u}", "[文件引用，未读取]"},
  };
  for (const auto& [input, shown] : cases) EXPECT_EQ(redact_url(input, secrets), shown) << input;
}

// The planted key must never be shown, whatever shape the file gives it.
TEST(RedactedSummary, APlantedSecretNeverAppears) {
  // The key is planted in model and provider names, headers, queries, user info, comments, YAML
  // anchors, environment tables and fragments.
  const std::string key = "plantedKEYvalue9";
  struct Plant {
    AgentId agent;
    const char* format;
    std::string text;
  };
  // Several plants sit in displayed fields such as model, provider or base URL, not only in
  // credential fields.
  const Plant plants[] = {
      {AgentId::codex, "toml",
       "model = \"" + key + "\"\nmodel_provider = \"p\"\n[model_providers.p]\nexperimental_bearer_token = \"" + key + "\"\n"},
      {AgentId::codex, "toml", "model_provider = \"" + key + "\"\n[model_providers.x]\napi_key = \"" + key + "\"\n"},
      {AgentId::codex, "toml",
       "model_provider = \"p\"\n[model_providers.p]\nbase_url = \"https://api.example.com/" + key +
           "\"\n[model_providers.p.http_headers]\nAuthorization = \"Bearer " + key + "\"\n"},
      {AgentId::codex, "toml", "model_provider = \"p\"\n[model_providers.p]\nbase_url = \"https://api.example.com/v1?key=" + key + "\"\n"},
      {AgentId::codex, "toml",
       "model_provider = \"p\"\n[model_providers.p]\nenv_key = \"" + key + "\"\n[shell_environment_policy.set]\nMY_TOKEN = \"" +
           key + "\"\n"},
      {AgentId::claude_code, "json",
       R"({"model":"x-)" + key + R"(","env":{"ANTHROPIC_AUTH_TOKEN":")" + key + R"(","ANTHROPIC_BASE_URL":"https://)" + key +
           R"(:x@gw.example.com/p"}})"},
      {AgentId::claude_code, "json",
       R"({"env":{"ANTHROPIC_MODEL":"m%20)" + key + R"(","ANTHROPIC_API_KEY":"m )" + key + R"("}})"},
      {AgentId::claude_code, "json", R"({"model":"https://gw.example.com/?sig=)" + key + R"(","other":"https://h.example.com/?sig=)" + key + R"("})"},
      {AgentId::claude_code, "json", R"({"model":"u\u0000)" + key + R"("})"},
      {AgentId::opencode, "json",
       R"({"model":")" + key + R"(/m","provider":{")" + key + R"(":{"options":{"apiKey":")" + key + R"("}}}})"},
      {AgentId::opencode, "jsonc",
       "{\"model\": \"p/" + key + "\", /* " + key + " */ \"provider\": {\"p\": {\"options\": {\"headers\": {\"x-api-key\": \"" +
           key + "\"}, \"baseURL\": \"https://" + key + "@gw.example.com\"}}}}"},
      {AgentId::deepseek_harness, "yaml",
       "- id: llm-deepseek\n  config:\n    apiKey: &k " + key + "\n- id: agent-default-model\n  config:\n    model: *k\n"},
      {AgentId::deepseek_harness, "yaml",
       "- id: agent-default-model\n  config:\n    model: \"plan\\x74ed\\u004bEYvalue9\"\n- id: x\n  token: '" + key + "'\n"},
      {AgentId::deepseek_harness, "yaml",
       "- id: agent-default-model\n  config: {model: \"https://h.example.com/?sig=" + key + "\"}\n"},
      {AgentId::workbuddy, "json", R"([{"id":")" + key + R"(","apiKey":")" + key + R"(","url":"https://gw.example.com/)" + key + R"("}])"},
      {AgentId::claude_desktop, "json",
       R"({"inferenceProvider":")" + key + R"(","inferenceGatewayApiKey":")" + key + R"(","inferenceModels":[{"name":")" + key + R"("}]})"},
      {AgentId::claude_desktop, "json",
       R"({"inferenceGatewayBaseUrl":"https://gw.example.com/#)" + key + R"(","inferenceModels":["https://x.example.com/#)" + key + R"("]})"},
  };
  for (const Plant& plant : plants) {
    auto summary = redacted_summary(plant.agent, plant.text, plant.format);
    ASSERT_TRUE(summary) << plant.text << ": " << summary.error().message;
    // Searches the whole preview, not just the summary members, so a leak through any part of the
    // projection fails.
    EXPECT_EQ(summary->preview_text.find(key), std::string::npos) << plant.text << "\n" << summary->preview_text;
    // Warnings are checked on their own because they are returned apart from the preview text.
    for (const std::string& warning : summary->warnings) EXPECT_EQ(warning.find(key), std::string::npos);
  }
}

}  // namespace
}  // namespace velquor::adapters
