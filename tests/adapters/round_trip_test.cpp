// Switching to the site profile and back by field changes, again and again: the way back takes
// back what the way forward added (blank lines, line breaks, emptied objects), so a file the
// user did not otherwise change comes back byte for byte, and any number of cycles leaves a file
// as one cycle does.

#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

Result<PlannedText> site_plan(AgentId agent, std::string_view text, std::string_view format) {
  PlannedText first = TRY(plan_agent_config(agent, text, format, "sk-velquor-test", "gpt-5", 1, "velq"));
  if (agent != AgentId::codex) return first;
  PlannedText second = TRY(plan_codex_config(first.text, "/home/user/.codex/velquor-models.json", "velq"));
  first.changes.insert(first.changes.end(), second.changes.begin(), second.changes.end());
  return PlannedText{std::move(second.text), std::move(first.changes)};
}

// One switch to the site profile and back through the recorded field changes.
std::string cycle(AgentId agent, const std::string& text, const char* extension_format) {
  const std::string format = agent_file_format(agent, extension_format);
  auto planned = site_plan(agent, text, format);
  EXPECT_TRUE(planned) << planned.error().message;
  if (!planned) return text;
  const json::Value original = *parse_config_document(text, format);
  auto back = apply_field_changes(planned->text, format, planned->changes, true, &original);
  EXPECT_TRUE(back) << back.error().message;
  if (!back) return text;
  EXPECT_EQ(*parse_config_document(*back, format), original);
  return *back;
}

struct Case {
  const char* name;
  AgentId agent;
  const char* format;
  std::string text;
};

// Files the plan only adds to or changes: the way back gives their bytes again.
TEST(SwitchRoundTrip, UnchangedFileComesBackByteForByte) {
  const Case cases[] = {
      {"codex trust entries only", AgentId::codex, "toml",
       "[projects.\"/home/user/code/app\"]\ntrust_level = \"trusted\"\n\n[projects.\"/srv/x\"]\ntrust_level = \"trusted\"\n"},
      {"codex comment above the first header", AgentId::codex, "toml",
       "# my settings\n\n[projects.\"/p\"]\ntrust_level = \"trusted\"\n"},
      {"codex without a final line break", AgentId::codex, "toml", "model = \"o3\"\napproval_policy = \"never\""},
      {"codex section without a final line break", AgentId::codex, "toml", "[projects.\"/p\"]\ntrust_level = \"trusted\""},
      {"codex empty features table", AgentId::codex, "toml", "model = \"o3\"\n\n[features]\n\n[projects.\"/p\"]\nx = 1\n"},
      {"codex empty inline features", AgentId::codex, "toml", "model = \"o3\"\nfeatures = {}\n"},
      {"codex empty file", AgentId::codex, "toml", ""},
      {"claude empty env", AgentId::claude_code, "json", "{\n  \"env\": {},\n  \"theme\": \"dark\"\n}\n"},
      {"claude empty root", AgentId::claude_code, "json", "{}"},
      {"claude one line", AgentId::claude_code, "json", "{\"permissions\": {\"allow\": []}}"},
      {"claude env with members", AgentId::claude_code, "json", "{\n  \"env\": {\n    \"DEBUG\": \"1\"\n  }\n}\n"},
      {"opencode comments after the last members", AgentId::opencode, "json",
       "{\n  // mine\n  \"theme\": \"x\", // the theme\n  \"provider\": {\n    \"a\": {} // first\n    /* end */\n  }\n}"},
      {"opencode trailing commas", AgentId::opencode, "jsonc",
       "{\n  \"theme\": \"x\", // the theme\n  \"provider\": {\n    \"ollama\": {},\n  },\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string current = c.text;
    for (int round = 0; round < 3; ++round) current = cycle(c.agent, current, c.format);
    EXPECT_EQ(current, c.text);
  }
}

// Files the plan removes something from (a provider table, a helper, a listed provider): the way
// back gives the values again, and more cycles change nothing further.
TEST(SwitchRoundTrip, CyclesSettleAfterTheFirst) {
  const Case cases[] = {
      {"codex fixture", AgentId::codex, "toml", testing::fixture("codex_config.toml")},
      {"codex openai table before trust entries", AgentId::codex, "toml",
       "[model_providers.openai]\nname = \"OpenAI\"\nretry_backoff = 1.5\n\n# trusted\n[projects.\"/p\"]\n"
       "trust_level = \"trusted\"\n"},
      {"claude fixture", AgentId::claude_code, "json", testing::fixture("claude_settings.json")},
      {"opencode fixture", AgentId::opencode, "jsonc", testing::fixture("opencode.jsonc")},
      {"claude helper", AgentId::claude_code, "json",
       "{\n  \"apiKeyHelper\": \"/bin/key\",\n  \"model\": \"opus\",\n  \"env\": {\"ANTHROPIC_API_KEY\": \"k\"}\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = cycle(c.agent, c.text, c.format);
    std::string current = once;
    for (int round = 0; round < 3; ++round) current = cycle(c.agent, current, c.format);
    EXPECT_EQ(current, once);
  }
}

// Through the switch's own entry: an OpenCode opencode.json with comments is planned and reverted
// as JSON with comments, and an emptied-then-reverted object comes back; a Codex file that the user
// changed elsewhere reverts by field changes to its original layout, without a blank line more.
TEST(SwitchRoundTrip, ThroughTargetPlanningAndRevert) {
  struct Target {
    AgentId agent;
    std::string path;
    std::string text;
    std::string user_edit;  // appended to the written file before the way back
    std::string expected;
  } targets[] = {
      {AgentId::opencode, "/home/u/.config/opencode/opencode.json", "{\n  // mine\n  \"provider\": {},\n}\n", "",
       "{\n  // mine\n  \"provider\": {},\n}\n"},
      {AgentId::codex, "/home/u/.codex/config.toml", "[projects.\"/p\"]\ntrust_level = \"trusted\"\n",
       "\n[projects.\"/q\"]\ntrust_level = \"trusted\"\n",
       "[projects.\"/p\"]\ntrust_level = \"trusted\"\n\n[projects.\"/q\"]\ntrust_level = \"trusted\"\n"},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.path);
    const std::vector<RawFile> files = {RawFile{t.path, t.text, "stamp"}};
    const std::optional<CodexCatalogContext> catalog =
        t.agent == AgentId::codex ? std::optional<CodexCatalogContext>(CodexCatalogContext{"/c/models.json", "velq"})
                                  : std::nullopt;
    auto plan = plan_profile_targets(t.agent, files, "sk-velquor-test", "gpt-5", 1, catalog, json::Object{});
    ASSERT_TRUE(plan) << plan.error().message;
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ((*plan)[0].format, t.agent == AgentId::opencode ? "jsonc" : "toml");
    std::string written = *(*plan)[0].after.text;
    // A change elsewhere in the file makes the way back go through the field changes.
    if (t.user_edit.empty()) {
      written.insert(written.find("// mine"), "// theirs\n  ");
    } else {
      written += t.user_edit;
    }
    auto back = revert_applied_files(t.agent, {RawFile{t.path, written, "now"}}, *plan, false);
    ASSERT_TRUE(back) << back.error().message;
    std::string expected = t.expected;
    if (t.user_edit.empty()) expected.insert(expected.find("// mine"), "// theirs\n  ");
    EXPECT_EQ(*(*back)[0].text, expected);
  }
}

}  // namespace
}  // namespace velquor::adapters
