// Switching to the site profile and back by field changes, again and again: the way back takes
// back what the way forward added (blank lines, line breaks, emptied objects), so a file the
// user did not otherwise change comes back byte for byte, and any number of cycles leaves a file
// as one cycle does.

#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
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
  const std::string_view format = agent_file_format(agent, extension_format);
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

}  // namespace
}  // namespace velquor::adapters
