/*
 * Checks the Codex planners, which take TOML config text and return the edited text together with
 * the FieldChange list behind it. plan_agent_config and plan_codex_site_config write the provider,
 * key and model. plan_codex_config sets a catalog path and re-points the active profile.
 * retarget_codex_provider moves the active provider's definition to a new id. The tests compare
 * the order of changes, the written text and the values read back, and check that byte-order marks
 * and CR LF survive each of these steps.
 */
#include <gtest/gtest.h>

#include <functional>

#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::compact;
using testing::value_of;

// Plans with the fixed key sk-key and model gpt-x. A failed plan is recorded as a non-fatal
// failure and returns an empty PlannedText, so the calling test keeps running and its later checks
// fail.
PlannedText codex_plan(std::string_view text, std::string_view id = "") {
  auto plan = plan_agent_config(AgentId::codex, text, "toml", "sk-key", "gpt-x", 0, id);
  EXPECT_TRUE(plan) << (plan ? "" : plan.error().message);
  return plan ? *plan : PlannedText{};
}

// Joins each path with dots, with no dot before the first segment, so {model_providers, velq,
// name} becomes model_providers.velq.name.
std::vector<std::string> joined_paths(const std::vector<FieldChange>& changes) {
  std::vector<std::string> out;
  for (const FieldChange& change : changes) {
    std::string joined;
    for (const std::string& segment : change.path) joined += (joined.empty() ? "" : ".") + segment;
    out.push_back(joined);
  }
  return out;
}

// Changes come in a fixed order: top-level keys, then the velq provider keys, then web_search,
// then the features keys. In the text, every top-level key including web_search precedes the first
// header, and each table follows a blank line.
TEST(CodexPlan, EmptyFileGetsEveryWantedValue) {
  const PlannedText plan = codex_plan("");
  EXPECT_EQ(joined_paths(plan.changes),
            (std::vector<std::string>{
                "model", "model_provider", "cli_auth_credentials_store", "forced_login_method",
                "model_providers.velq.name", "model_providers.velq.base_url", "model_providers.velq.wire_api",
                "model_providers.velq.supports_websockets", "model_providers.velq.supports_standalone_web_search",
                "model_providers.velq.requires_openai_auth", "model_providers.velq.experimental_bearer_token",
                "web_search", "features.standalone_web_search", "features.enable_request_compression",
                "features.responses_websockets", "features.responses_websockets_v2"}));
  const std::string origin(product_api_origin);
  EXPECT_EQ(plan.text,
            "model = \"gpt-x\"\nmodel_provider = \"velq\"\ncli_auth_credentials_store = \"file\"\n"
            "forced_login_method = \"api\"\nweb_search = \"live\"\n\n[model_providers.velq]\nname = \"Velquor\"\n"
            "base_url = \"" + origin + "/v1\"\nwire_api = \"responses\"\nsupports_websockets = false\n"
            "supports_standalone_web_search = false\nrequires_openai_auth = false\n"
            "experimental_bearer_token = \"sk-key\"\n\n[features]\nstandalone_web_search = false\n"
            "enable_request_compression = false\nresponses_websockets = false\nresponses_websockets_v2 = false\n");
  // Its own output needs nothing more.
  EXPECT_TRUE(codex_plan(plan.text).changes.empty());
}

// Competing settings are removed: openai_base_url, the openai provider and velq's env_key. Of the
// headers, only Authorization goes, in either case, so X-Other stays, while env_http_headers,
// which held only authorization, is gone entirely.
TEST(CodexPlan, RemovesCompetingSettingsAndOnlyAuthorizationHeaders) {
  const PlannedText plan = codex_plan(
      "openai_base_url = \"https://x\"\n[model_providers.openai]\nname = \"o\"\n[model_providers.velq]\nenv_key = \"K\"\n"
      "[model_providers.velq.http_headers]\nAuthorization = \"b\"\nX-Other = \"1\"\n"
      "[model_providers.velq.env_http_headers]\nauthorization = \"E\"\n");
  const json::Value result = *parse_config_text(plan.text, "toml");
  EXPECT_EQ(result.find("openai_base_url"), nullptr);
  const json::Value* velq = walk_path(result, {"model_providers", "velq"});
  ASSERT_NE(velq, nullptr);
  EXPECT_EQ(compact(*velq->find("http_headers")), R"({"X-Other":"1"})");
  EXPECT_EQ(velq->find("env_http_headers"), nullptr);
  EXPECT_EQ(velq->find("env_key"), nullptr);
  EXPECT_EQ(walk_path(result, {"model_providers", "openai"}), nullptr);
}

// The plan edits the text after its byte-order mark, whether or not its line breaks are CR LF,
// and hands each back as it found it: both steps, and the re-pointing at another provider.
TEST(CodexPlan, ByteOrderMarkAndLineBreaksAsFound) {
  // The input holds comments, a profile, an inline table, an array of tables with a multi-line
  // array carrying a comment, and two providers, so each edit has surrounding text to keep.
  const std::string text =
      "# mine\nmodel = \"o3\"  # default\nprofile = \"p\"\ntools = { web_search = true }\n\n"
      "[profiles.p]\nmodel = 'x'\n\n[[mcp.s]]\nargs = [\n  \"--port\", # the port\n]\n"
      "[model_providers.mine]\nwire_api = \"responses\"\n[model_providers.cc-switch]\nname = \"a\"\n";
  auto crlf = [](std::string lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // site plans with key sk, model m, provider velq and catalog cat.json; the plain results are the
  // reference each form is compared against.
  auto site = [](std::string_view input) { return plan_codex_site_config(input, "sk", "m", "velq", "cat.json"); };
  auto plain = site(text);
  ASSERT_TRUE(plain) << plain.error().message;
  auto plain_catalog = plan_codex_config(text, "cat.json", "velq");
  // Retargeting needs an active provider, so a model_provider line selecting mine is placed before
  // the text.
  auto plain_retarget = retarget_codex_provider("model_provider = \"mine\"\n" + text, "velq");
  ASSERT_TRUE(plain_catalog && plain_retarget);
  // Each form is applied to both the input and the plain output, and the two must match; the
  // change lists must be identical, since the recorded values do not depend on the text's form.
  const std::pair<std::function<std::string(const std::string&)>, const char*> forms[] = {
      {[&](const std::string& s) { return bom + s; }, "BOM"},
      {crlf, "CR LF"},
      {[&](const std::string& s) { return bom + crlf(s); }, "BOM, CR LF"}};
  for (const auto& [form, name] : forms) {
    auto planned = site(form(text));
    ASSERT_TRUE(planned) << name << ": " << planned.error().message;
    EXPECT_EQ(planned->text, form(plain->text)) << name;
    EXPECT_EQ(planned->changes, plain->changes) << name;
    auto catalog = plan_codex_config(form(text), "cat.json", "velq");
    ASSERT_TRUE(catalog) << name;
    EXPECT_EQ(catalog->text, form(plain_catalog->text)) << name;
    auto retarget = retarget_codex_provider(form("model_provider = \"mine\"\n" + text), "velq");
    ASSERT_TRUE(retarget) << name;
    EXPECT_EQ(*retarget, form(*plain_retarget)) << name;
  }
}

// A features value that is a string rather than a table stops the plan instead of being replaced.
TEST(CodexPlan, FeaturesThatAreNoTableAreRefused) {
  auto plan = plan_agent_config(AgentId::codex, "features = \"x\"\n", "toml", "k", "m", 0, "");
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message, "待修改的 TOML 配置段不是表。");
}

// Only the active profile work is re-pointed at velq and given the top-level model gpt-x.
// cc-switch, which it used, is removed, and so is proxy, whose token is PROXY_MANAGED.
// cc-switch-kept, used by the other profile, remains, and so does mine.
TEST(CodexConfig, ActiveProfileAndOtherToolsProviders) {
  const std::string text =
      "model = \"gpt-x\"\nprofile = \"work\"\n"
      "[profiles.work]\nmodel = \"old\"\nmodel_provider = \"cc-switch\"\n"
      "[profiles.other]\nmodel_provider = \"cc-switch-kept\"\n"
      "[model_providers.cc-switch]\nname = \"a\"\n[model_providers.cc-switch-kept]\nname = \"b\"\n"
      "[model_providers.proxy]\nexperimental_bearer_token = \"PROXY_MANAGED\"\n[model_providers.mine]\nname = \"c\"\n";
  auto plan = plan_codex_config(text, "/c/catalog.json", "velq");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(joined_paths(plan->changes),
            (std::vector<std::string>{"model_catalog_json", "profiles.work.model_provider", "profiles.work.model",
                                      "model_providers.cc-switch", "model_providers.proxy"}));
  const json::Value result = *parse_config_text(plan->text, "toml");
  EXPECT_EQ(compact(*walk_path(result, {"profiles", "work"})), R"({"model":"gpt-x","model_provider":"velq"})");
  EXPECT_NE(walk_path(result, {"model_providers", "cc-switch-kept"}), nullptr);
  EXPECT_NE(walk_path(result, {"model_providers", "mine"}), nullptr);
}

// Settings inside the active profile are rewritten too: web_search becomes live,
// forced_chatgpt_workspace_id is removed, and the inline features table gets all four flags set to
// false.
TEST(CodexConfig, ProfileFeatures) {
  auto plan = plan_codex_config(
      "profile = \"p\"\n[profiles.p]\nweb_search = \"off\"\nforced_chatgpt_workspace_id = \"w\"\n"
      "features = { standalone_web_search = true }\n",
      "cat.json", "velq");
  ASSERT_TRUE(plan);
  const json::Value result = *parse_config_text(plan->text, "toml");
  EXPECT_EQ(compact(*walk_path(result, {"profiles", "p"})),
            R"({"features":{"enable_request_compression":false,"responses_websockets":false,)"
            R"("responses_websockets_v2":false,"standalone_web_search":false},"web_search":"live"})");
}

TEST(RetargetCodexProvider, KeepsTheDefinitionUnderTheNewId) {
  // With no model_provider set, the openai definition shown below is written under velq and made
  // active.
  auto openai = retarget_codex_provider("", "velq");
  ASSERT_TRUE(openai) << openai.error().message;
  EXPECT_EQ(compact(*parse_config_text(*openai, "toml")),
            R"({"model_provider":"velq","model_providers":{"velq":{"env_http_headers":{"OpenAI-Organization":)"
            R"("OPENAI_ORGANIZATION","OpenAI-Project":"OPENAI_PROJECT"},"include_internal_metadata":true,)"
            R"("name":"OpenAI","requires_openai_auth":true,"supports_standalone_web_search":true,)"
            R"("supports_websockets":false,"wire_api":"responses"}}})");

  // The file's own provider mine is copied under velq with supports_websockets false added, and
  // its date is kept as a datetime marker; profile p is pointed at velq.
  auto own = retarget_codex_provider(
      "profile = \"p\"\nmodel_provider = \"mine\"\n[model_providers.mine]\nwire_api = \"responses\"\n"
      "since = 2024-01-02\n",
      "velq");
  ASSERT_TRUE(own) << own.error().message;
  const json::Value result = *parse_config_text(*own, "toml");
  EXPECT_EQ(compact(*walk_path(result, {"profiles"})), R"({"p":{"model_provider":"velq"}})");
  EXPECT_EQ(compact(*walk_path(result, {"model_providers", "velq"})),
            R"({"since":{"$__toml_private_datetime":"2024-01-02"},"supports_websockets":false,"wire_api":"responses"})");

  // A provider whose wire_api is chat, or a model_provider with no definition, is refused with the
  // same message.
  for (const char* refused : {"model_provider = \"chat\"\n[model_providers.chat]\nwire_api = \"chat\"\n",
                              "model_provider = \"undefined\"\n"}) {
    auto result_text = retarget_codex_provider(refused, "velq");
    ASSERT_FALSE(result_text);
    EXPECT_EQ(result_text.error().message, "原配置的 provider 不支持 Responses，配置与历史未切换。");
  }
}

}  // namespace
}  // namespace velquor::adapters
