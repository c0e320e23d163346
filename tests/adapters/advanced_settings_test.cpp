/*
 * Tests the advanced-settings adapter. validate_advanced_settings checks each key against a
 * per-agent table of allowed keys and values, and plan_advanced_settings turns accepted settings
 * into edited config text plus a list of changes. advanced_setting_keys reads an agent's current
 * values back, and validate_model_whitelist splits a whitelist into model names. Invalid input is
 * expected to give INPUT_INVALID with one of the fixed messages declared at the top, and the cases
 * pin the edge rules: numeric ranges, JSON types, null as removal, and the preservation of
 * comments, byte-order marks and untouched keys.
 */
#include "adapters/targets/advanced_settings.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::value_of;

constexpr std::string_view settings_invalid = "高级设置的字段或值无效。";
constexpr std::string_view threshold_invalid = "压缩阈值必须小于上下文窗口。";

// Test inputs are written as JSON text and parsed here into the object the adapter API takes.
json::Object settings(std::string_view text) { return value_of(text).as_object(); }

// One row: the agent, its settings as JSON text, and whether validation should pass.
struct ValidationCase {
  AgentId agent;
  const char* settings;
  bool valid;
};

// Each row is validated on its own, and every failing row must give exactly INPUT_INVALID with
// settings_invalid, whatever the reason. For claude_code, attribution.commit passes only as "" or
// null and attribution.sessionUrl only as false; env values must be strings from each key's own
// set, e.g. "1" passes but the number 1 does not, "TRUE" fails where "auto" passes, and a key
// outside the table such as env.OTHER fails.
TEST(AdvancedSettings, ValidatesEveryKeyAgainstItsTable) {
  const std::string long_whitelist(21001, 'a');
  // For codex, model_context_window must be a JSON integer from 1 to 10000000, so 0, 10000001,
  // 1.5, 1.0, 1e3, -5 and "200000" all fail. A key outside the agent's table fails even as null
  // (workbuddy), while a listed key may be null (codex's model_auto_compact_token_limit).
  // custom_model_whitelist must be a string of whitespace-free lines, and use_official_account
  // must be a real boolean.
  const ValidationCase cases[] = {
      {AgentId::opencode, "{}", true},
      {AgentId::claude_desktop, "{}", true},
      {AgentId::opencode, R"({"model_context_window":1})", false},
      {AgentId::deepseek_harness, R"({"x":null})", false},
      {AgentId::workbuddy, R"({"model_context_window":null})", false},
      {AgentId::claude_desktop, R"({"attribution.pr":""})", false},
      {AgentId::codex, R"({"model_context_window":1})", true},
      {AgentId::codex, R"({"model_context_window":10000000})", true},
      {AgentId::codex, R"({"model_context_window":0})", false},
      {AgentId::codex, R"({"model_context_window":10000001})", false},
      {AgentId::codex, R"({"model_context_window":1.5})", false},
      {AgentId::codex, R"({"model_context_window":1.0})", false},
      {AgentId::codex, R"({"model_context_window":1e3})", false},
      {AgentId::codex, R"({"model_context_window":-5})", false},
      {AgentId::codex, R"({"model_context_window":"200000"})", false},
      {AgentId::codex, R"({"model_auto_compact_token_limit":null})", true},
      {AgentId::codex, R"({"use_official_account":true})", true},
      {AgentId::codex, R"({"use_official_account":"true"})", false},
      {AgentId::codex, R"({"custom_model_whitelist":"a\nb"})", true},
      {AgentId::codex, R"({"custom_model_whitelist":"model a"})", false},
      {AgentId::codex, R"({"custom_model_whitelist":1})", false},
      {AgentId::codex, R"({"attribution.commit":""})", false},
      {AgentId::claude_code, R"({"attribution.commit":""})", true},
      {AgentId::claude_code, R"({"attribution.commit":"x"})", false},
      {AgentId::claude_code, R"({"attribution.commit":null})", true},
      {AgentId::claude_code, R"({"attribution.sessionUrl":true})", false},
      {AgentId::claude_code, R"({"attribution.sessionUrl":false})", true},
      {AgentId::claude_code, R"({"env.ENABLE_TOOL_SEARCH":"TRUE"})", false},
      {AgentId::claude_code, R"({"env.ENABLE_TOOL_SEARCH":"auto"})", true},
      {AgentId::claude_code, R"({"env.CLAUDE_CODE_EFFORT_LEVEL":"xhigh"})", true},
      {AgentId::claude_code, R"({"env.CLAUDE_CODE_EFFORT_LEVEL":"extreme"})", false},
      {AgentId::claude_code, R"({"env.DISABLE_AUTOUPDATER":1})", false},
      {AgentId::claude_code, R"({"env.DISABLE_AUTOUPDATER":"1"})", true},
      {AgentId::claude_code, R"({"env.CLAUDE_CODE_DISABLE_ARTIFACT":"2"})", false},
      {AgentId::claude_code, R"({"env.CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS":"0"})", true},
      {AgentId::claude_code, R"({"env.OTHER":"1"})", false},
      {AgentId::claude_code, R"({"model_context_window":1})", false},
  };
  for (const ValidationCase& c : cases) {
    auto result = validate_advanced_settings(c.agent, settings(c.settings));
    // On failure the settings text is printed, so the broken row can be found in the test log.
    EXPECT_EQ(result.has_value(), c.valid) << c.settings;
    if (!result) {
      EXPECT_EQ(result.error(), make_app_error("INPUT_INVALID", settings_invalid, false)) << c.settings;
    }
  }
  // A 21001-byte whitelist of one long line; codex accepts the key, so the failure comes from the
  // value alone, and only the message is compared.
  json::Object too_long;
  too_long.emplace("custom_model_whitelist", json::Value(long_whitelist));
  EXPECT_EQ(validate_advanced_settings(AgentId::codex, too_long).error().message, settings_invalid);
}

// Codex's compaction limit is compared with the context window the file will have after the
// change: the file's own 200000 when the request sets none, or the request's value when it does.
TEST(AdvancedSettings, PlansCodexLimitsAgainstTheFileAsItWillBe) {
  const std::string text = "model = \"gpt-5\" # mine\nmodel_context_window = 200000\n";
  // 300000 against the file's 200000 is too high.
  auto limit_too_high = plan_advanced_settings(AgentId::codex, text, "toml", settings(R"({"model_auto_compact_token_limit":300000})"));
  ASSERT_FALSE(limit_too_high);
  EXPECT_EQ(limit_too_high.error(), make_app_error("INPUT_INVALID", threshold_invalid, false));

  // Equal values fail as well, 5 against 5 in an empty file, so the limit must be strictly
  // smaller.
  auto equal = plan_advanced_settings(AgentId::codex, "",
                                      "toml", settings(R"({"model_auto_compact_token_limit":5,"model_context_window":5})"));
  ASSERT_FALSE(equal);
  EXPECT_EQ(equal.error().message, threshold_invalid);

  // 150000 is below 200000 and passes: the key is appended after the existing lines, their comment
  // kept, and the one change has no before value because the key was absent.
  auto below = plan_advanced_settings(AgentId::codex, text, "toml", settings(R"({"model_auto_compact_token_limit":150000})"));
  ASSERT_TRUE(below) << below.error().message;
  EXPECT_EQ(below->text, text + "model_auto_compact_token_limit = 150000\n");
  ASSERT_EQ(below->changes.size(), 1u);
  EXPECT_FALSE(below->changes[0].before);

  // Removing the window while a threshold stays is fine: there is nothing to compare with.
  auto removed = plan_advanced_settings(AgentId::codex, "model_context_window = 10\nmodel_auto_compact_token_limit = 20\n",
                                        "toml", settings(R"({"model_context_window":null})"));
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->text, "model_auto_compact_token_limit = 20\n");

  // Profile-only keys never reach the file.
  auto profile_only = plan_advanced_settings(AgentId::codex, text, "toml",
                                             settings(R"({"custom_model_whitelist":"m1","use_official_account":true})"));
  ASSERT_TRUE(profile_only);
  EXPECT_EQ(profile_only->text, text);
  EXPECT_TRUE(profile_only->changes.empty());
}

TEST(AdvancedSettings, PlansClaudeCodeKeysInPlace) {
  // The comment and the sibling env key must survive the edit.
  const std::string text = "{\n  // user settings\n  \"attribution\": {\"commit\": \"\"},\n  \"env\": {\"A\": \"1\"}\n}\n";
  // Only keys whose value differs are planned: attribution.commit is already "", so it gives no
  // change, while attribution.pr and env.DISABLE_AUTOUPDATER give two, in that order, as dotted
  // keys split into paths.
  auto planned = plan_advanced_settings(
      AgentId::claude_code, "\xEF\xBB\xBF" + text, "jsonc",
      settings(R"({"attribution.commit":"","attribution.pr":"","env.DISABLE_AUTOUPDATER":"1"})"));
  ASSERT_TRUE(planned) << planned.error().message;
  ASSERT_EQ(planned->changes.size(), 2u);
  EXPECT_EQ(planned->changes[0].path, (KeyPath{"attribution", "pr"}));
  EXPECT_EQ(planned->changes[1].path, (KeyPath{"env", "DISABLE_AUTOUPDATER"}));
  // The byte-order mark stays at the front of the planned text.
  EXPECT_EQ(planned->text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(planned->text.find("// user settings"), std::string::npos);
  EXPECT_NE(planned->text.find("\"A\": \"1\""), std::string::npos);

  // An empty settings object plans nothing and returns the text untouched, spacing included.
  auto nothing = plan_advanced_settings(AgentId::opencode, "{ }", "jsonc", {});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->text, "{ }");
}

TEST(AdvancedSettings, RemovesAKeySetToNull) {
  // Removing attribution.sessionUrl empties attribution, and the expected text shows the parent
  // going with it while the other key keeps its spacing.
  auto planned = plan_advanced_settings(AgentId::claude_code, R"({"attribution": {"sessionUrl": false}, "model": "m"})",
                                        "json", settings(R"({"attribution.sessionUrl":null})"));
  ASSERT_TRUE(planned) << planned.error().message;
  EXPECT_EQ(planned->text, R"({"model": "m"})");
}

TEST(AdvancedSettings, ReadsTheFilesCurrentValues) {
  // Every key of the agent's table comes back, eight for claude_code, whether or not the file sets
  // it; unset keys read as null, even when env is not an object.
  const json::Object claude = advanced_setting_keys(AgentId::claude_code, value_of(R"({"attribution":{"pr":""},"env":3})"));
  EXPECT_EQ(claude.size(), 8u);
  EXPECT_EQ(claude.at("attribution.pr"), json::Value(""));
  EXPECT_EQ(claude.at("attribution.commit"), json::Value(nullptr));
  EXPECT_EQ(claude.at("env.DISABLE_AUTOUPDATER"), json::Value(nullptr));

  // The profile-only codex keys are not taken from the file: custom_model_whitelist and
  // use_official_account come back as "" and false though the file holds "x" and true.
  const json::Object codex = advanced_setting_keys(
      AgentId::codex, value_of(R"({"model_context_window":5,"use_official_account":true,"custom_model_whitelist":"x"})"));
  EXPECT_EQ(testing::compact(json::Value(codex)),
            R"({"custom_model_whitelist":"","model_auto_compact_token_limit":null,"model_context_window":5,"use_official_account":false})");
  // An agent with no advanced keys, such as workbuddy, gets an empty object.
  EXPECT_TRUE(advanced_setting_keys(AgentId::workbuddy, value_of("{}")).empty());
}

TEST(ModelWhitelist, SplitsTrimsAndDeduplicates) {
  auto names = validate_model_whitelist("  model-a  \r\n\nmodel-b\n\u3000model-a\u00A0\nlast");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"model-a", "model-b", "last"}));

  const std::string line_error = "白名单每行填写一个完整模型名称，不能包含空白，最多 200 字节。";
  // Whitespace or a control character inside a name, or a line over 200 bytes, fails with
  // line_error; exactly 200 bytes passes.
  EXPECT_EQ(validate_model_whitelist("ok\nmodel a\n").error(), make_app_error("INPUT_INVALID", line_error, false));
  EXPECT_EQ(validate_model_whitelist("tab\there").error().message, line_error);
  EXPECT_EQ(validate_model_whitelist("bell\x07").error().message, line_error);
  EXPECT_EQ(validate_model_whitelist(std::string(201, 'm')).error().message, line_error);
  EXPECT_TRUE(validate_model_whitelist(std::string(200, 'm')));

  std::string hundred;
  // The 150 lines cycle through m0 to m99, so after deduplication exactly 100 names remain; adding
  // m100 makes 101 and fails with the count message.
  for (int i = 0; i < 150; ++i) hundred += "m" + std::to_string(i % 100) + "\n";
  ASSERT_TRUE(validate_model_whitelist(hundred));
  EXPECT_EQ(validate_model_whitelist(hundred)->size(), 100u);
  EXPECT_EQ(validate_model_whitelist(hundred + "m100").error(), make_app_error("INPUT_INVALID", "模型白名单最多 100 项。", false));
  // An empty whitelist is valid and yields no names.
  EXPECT_TRUE(validate_model_whitelist("")->empty());
}

}  // namespace
}  // namespace velquor::adapters
