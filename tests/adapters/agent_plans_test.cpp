/*
 * Tests how agent configuration files are planned. plan_agent_config rewrites an agent's config to
 * point at the product's API origin with the given key and model, while plan_workbuddy_models and
 * apply_workbuddy_models plan and revert entries in the workbuddy models file.
 * plan_claude_desktop_file edits the claude_desktop configuration library, chosen by file path.
 * Each plan yields new text plus a list of changes with paths and before/after values. The tests
 * parse the result and check its structure, check that re-planning the output changes nothing,
 * that comments, byte-order marks and line breaks survive, and that each refused input gives its
 * fixed error.
 */
#include <gtest/gtest.h>

#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"
#include "core/library_entry_id.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::compact;
using testing::value_of;

// Every plan here uses the key sk-key and the model m1; the last argument is always passed empty.
Result<PlannedText> plan(AgentId agent, std::string_view text, std::string_view format = "json", std::uint64_t major = 1) {
  return plan_agent_config(agent, text, format, "sk-key", "m1", major, "");
}

// The product's API origin as a string, for building expected URLs.
const std::string origin(product_api_origin);

// The plan drops apiKeyHelper and env.ANTHROPIC_API_KEY, writes the key as ANTHROPIC_AUTH_TOKEN
// with the origin as ANTHROPIC_BASE_URL, and keeps unrelated keys such as theme and env.KEEP.
TEST(ClaudeCodePlan, ReplacesCredentialsKeepsTheRest) {
  const std::string text = "{\n  \"apiKeyHelper\": \"h\",\n  \"env\": {\n    \"ANTHROPIC_API_KEY\": \"old\",\n"
                           "    \"KEEP\": \"1\"\n  },\n  \"theme\": \"dark\"\n}\n";
  auto planned = plan(AgentId::claude_code, text);
  ASSERT_TRUE(planned) << planned.error().message;
  const json::Value result = *parse_config_text(planned->text, "json");
  EXPECT_EQ(result.find("apiKeyHelper"), nullptr);
  EXPECT_EQ(compact(*result.find("theme")), "\"dark\"");
  const json::Value& env = *result.find("env");
  EXPECT_EQ(env.find("ANTHROPIC_API_KEY"), nullptr);
  EXPECT_EQ(compact(*env.find("ANTHROPIC_AUTH_TOKEN")), "\"sk-key\"");
  EXPECT_EQ(compact(*env.find("ANTHROPIC_BASE_URL")), "\"" + origin + "\"");
  EXPECT_EQ(compact(*env.find("KEEP")), "\"1\"");
  // Planning the already planned text must find nothing to change and return it byte for byte, so
  // applying twice gives the same file.
  auto again = plan(AgentId::claude_code, planned->text);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->changes.empty());
  EXPECT_EQ(again->text, planned->text);
}

TEST(ClaudeCodePlan, EnvThatIsNoObjectIsRefused) {
  // env must be an object to be edited; a number there is refused rather than overwritten.
  auto planned = plan(AgentId::claude_code, "{\"env\": 1}");
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().message, "待修改字段的结构不是对象，请先检查配置原文。");
}

TEST(OpenCodePlan, EntryByMajorVersion) {
  // major selects the layout: version 1 writes provider.velquor with the @ai-sdk/openai package
  // and baseURL set to origin + /v1, keeping the jsonc comment; version 2 writes
  // providers.velquor.package and sets the top-level model to velquor/m1.
  auto v1 = plan(AgentId::opencode, "{\n  // mine\n  \"theme\": \"x\",\n}\n", "jsonc", 1);
  ASSERT_TRUE(v1) << v1.error().message;
  EXPECT_EQ(compact(*walk_path(*parse_config_text(v1->text, "jsonc"), {"provider", "velquor"})),
            R"({"models":{"m1":{"name":"m1"}},"name":"Velquor","npm":"@ai-sdk/openai","options":{"apiKey":"sk-key","baseURL":")" +
                origin + R"(/v1"}})");
  EXPECT_NE(v1->text.find("// mine"), std::string::npos);
  auto v2 = plan(AgentId::opencode, "{\"provider\": {}}", "json", 2);
  ASSERT_TRUE(v2);
  EXPECT_EQ(compact(*walk_path(*parse_config_text(v2->text, "json"), {"providers", "velquor", "package"})),
            "\"@opencode/ai/providers/openai/responses\"");
  EXPECT_EQ(compact(*walk_path(*parse_config_text(v2->text, "json"), {"model"})), "\"velquor/m1\"");
}

// The plan edits the text after its byte-order mark, whether or not its line breaks are CR LF,
// and hands each back as it found it.
TEST(OpenCodePlan, ByteOrderMarkAndLineBreaksAsFound) {
  const std::string text = "{\n  // mine\n  \"model\": \"a/b\", /* old */\n  \"enabled_providers\": [\"x\"],\n}\n";
  // Turns every LF into CR LF, so each case feeds the same content with the other line breaks.
  auto crlf = [](std::string lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  auto plain = plan(AgentId::opencode, text, "jsonc", 1);
  ASSERT_TRUE(plain) << plain.error().message;
  // Each variant must come out as the plain plan's text wrapped the same way, with an equal change
  // list, so neither the mark nor the line breaks reach the changes.
  const std::pair<std::string, std::string> cases[] = {
      {bom + text, bom + plain->text}, {crlf(text), crlf(plain->text)}, {bom + crlf(text), bom + crlf(plain->text)}};
  for (const auto& [input, expected] : cases) {
    auto planned = plan(AgentId::opencode, input, "jsonc", 1);
    ASSERT_TRUE(planned) << planned.error().message;
    EXPECT_EQ(planned->text, expected);
    EXPECT_EQ(planned->changes, plain->changes);
  }
}

// OpenCode reads opencode.json as tolerantly as opencode.jsonc; Claude Code's reader is strict.
TEST(OpenCodePlan, JsonFileReadAsJsonWithComments) {
  const std::string text = "{\n  // mine\n  \"theme\": \"x\",\n}\n";
  // For opencode a .json file is parsed as jsonc, so the trailing comma and // comment in text
  // pass; claude_code keeps strict json and refuses the same text with the parse message.
  EXPECT_EQ(agent_file_format(AgentId::opencode, "json"), "jsonc");
  EXPECT_EQ(agent_file_format(AgentId::claude_code, "json"), "json");
  EXPECT_EQ(agent_file_format(AgentId::codex, "toml"), "toml");
  auto planned = plan(AgentId::opencode, text, "json", 1);
  ASSERT_TRUE(planned) << planned.error().message;
  EXPECT_NE(planned->text.find("// mine"), std::string::npos);
  EXPECT_EQ(compact(*walk_path(*parse_config_text(planned->text, "jsonc"), {"model"})), "\"velquor/m1\"");
  auto strict = plan(AgentId::claude_code, text, "json", 1);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "JSON 配置格式无效；为保护敏感信息，未返回原始行。");
}

TEST(OpenCodePlan, ProviderLists) {
  // enabled_providers loses its duplicate velquor entries and gets one at the end;
  // disabled_providers loses velquor altogether.
  auto planned = plan(AgentId::opencode,
                      R"({"enabled_providers":["a","velquor","b","velquor"],"disabled_providers":["velquor","c"]})", "json", 1);
  ASSERT_TRUE(planned);
  const json::Value result = *parse_config_text(planned->text, "json");
  EXPECT_EQ(compact(*result.find("enabled_providers")), R"(["a","b","velquor"])");
  EXPECT_EQ(compact(*result.find("disabled_providers")), R"(["c"])");
  // An empty enabled list gets velquor added, but a file with no enabled_providers is not given
  // one.
  auto empty = plan(AgentId::opencode, R"({"enabled_providers":[]})", "json", 2);
  ASSERT_TRUE(empty);
  EXPECT_EQ(compact(*parse_config_text(empty->text, "json")->find("enabled_providers")), R"(["velquor"])");
  auto none = plan(AgentId::opencode, "{}", "json", 2);
  ASSERT_TRUE(none);
  EXPECT_EQ(parse_config_text(none->text, "json")->find("enabled_providers"), nullptr);
}

// Refusals by agent and version: a V2 providers key under major 1, majors 0 and 3, and agents with
// adapters of their own. Text that does not parse fails with the parse message before any agent or
// version check, e.g. opencode at major 0. Every refusal must be non-retryable.
TEST(AgentPlan, Refusals) {
  struct Case {
    AgentId agent;
    const char* text;
    std::uint64_t major;
    const char* message;
  } cases[] = {
      {AgentId::opencode, R"({"providers":{}})", 1, "检测到 OpenCode V2 配置，请先升级 OpenCode。"},
      {AgentId::opencode, "{}", 0, "当前 OpenCode 版本尚不支持写入，请检测版本后重试。"},
      {AgentId::opencode, "{}", 3, "当前 OpenCode 版本尚不支持写入，请检测版本后重试。"},
      {AgentId::deepseek_harness, "{}", 1, "Harness 使用 YAML 配置适配器。"},
      {AgentId::claude_desktop, "{}", 1, "Claude Desktop 使用独立的多文件配置适配器。"},
      // The parse comes first, for every agent.
      {AgentId::opencode, "{", 0, "JSON 配置格式无效；为保护敏感信息，未返回原始行。"},
      {AgentId::claude_desktop, "{", 1, "JSON 配置格式无效；为保护敏感信息，未返回原始行。"},
  };
  for (const Case& c : cases) {
    auto planned = plan(c.agent, c.text, "json", c.major);
    ASSERT_FALSE(planned) << c.text;
    EXPECT_EQ(planned.error().message, c.message);
    EXPECT_FALSE(planned.error().retryable);
  }
}

TEST(WorkbuddyPlan, MissingFileGetsOneEntry) {
  // An empty array root gets one entry keyed by its id m1, with no before value; the expected text
  // fixes key order and two-space indentation.
  auto planned = plan_workbuddy_models("[]", "sk-key", "m1");
  ASSERT_TRUE(planned) << planned.error().message;
  ASSERT_EQ(planned->changes.size(), 1u);
  EXPECT_EQ(planned->changes[0].path, KeyPath{"m1"});
  EXPECT_FALSE(planned->changes[0].before);
  EXPECT_EQ(planned->text, "[\n  {\n    \"apiKey\": \"sk-key\",\n    \"disabled\": false,\n    \"id\": \"m1\",\n"
                           "    \"name\": \"Velquor \xC2\xB7 m1\",\n    \"norrow\": true,\n    \"supportsToolCall\": true,\n"
                           "    \"url\": \"" + origin + "/v1/chat/completions\"\n  }\n]");
  // Re-planning the output finds its own entry already correct and changes nothing, and
  // workbuddy_own_entry recognises it.
  auto again = plan_workbuddy_models(planned->text, "sk-key", "m1");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->changes.empty());
  EXPECT_TRUE(workbuddy_own_entry(*parse_config_text(planned->text, "json")));
}

TEST(WorkbuddyPlan, SwitchingModelsAndTakingOverAUsersEntry) {
  // An object root holding a user's B entry with an extra field; A is planned first, then the plan
  // switches to B.
  auto first = plan_workbuddy_models(R"({"availableModels":["x"],"models":[{"id":"x"},{"id":"B","extra":1}]})", "k", "A");
  ASSERT_TRUE(first);
  auto second = plan_workbuddy_models(first->text, "k", "B");
  ASSERT_TRUE(second) << second.error().message;
  // Switching gives three changes, the first removing models.A; availableModels keeps x and A and
  // appends B, and the user's B entry keeps its extra field when taken over.
  ASSERT_EQ(second->changes.size(), 3u);
  EXPECT_EQ(second->changes[0].path, (KeyPath{"models", "A"}));
  EXPECT_FALSE(second->changes[0].after);
  const json::Value result = *parse_config_text(second->text, "json");
  EXPECT_EQ(compact(*result.find("availableModels")), R"(["x","A","B"])");
  EXPECT_EQ(compact(*walk_path(result, {"models", "B", "extra"})), "1");
  // Reverting gives the user's entry back as it was.
  auto back = apply_workbuddy_models(second->text, second->changes, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(*parse_config_text(*back, "json"), *parse_config_text(first->text, "json"));
  auto edited = plan_workbuddy_models(second->text, "k", "B");
  ASSERT_TRUE(edited);
  std::string changed = second->text;
  // Replaces the 12 bytes of "Velquor \xC2\xB7 B" (7 + 1 + 2 + 1 + 1) with mine, as another
  // program's edit to the entry.
  changed.replace(changed.find("Velquor \xC2\xB7 B"), 12, "mine");
  // Revert refuses a file that no longer matches what the plan wrote, with PROFILE_CONFLICT.
  auto conflict = apply_workbuddy_models(changed, second->changes, true);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "PROFILE_CONFLICT");
  EXPECT_EQ(conflict.error().message, "WorkBuddy 模型已被其他程序修改，原备份已保留。");
}

TEST(WorkbuddyPlan, ObjectRootWithoutModels) {
  // An object root without models gets a single change that adds the whole models key.
  auto planned = plan_workbuddy_models("{\"other\": 1}", "k", "A");
  ASSERT_TRUE(planned);
  ASSERT_EQ(planned->changes.size(), 1u);
  EXPECT_EQ(planned->changes[0].path, KeyPath{"models"});
}

TEST(WorkbuddyPlan, InvalidFiles) {
  // Structural faults give WORKBUDDY_CONFIG_INVALID: a duplicate id, a missing or empty id, models
  // as an object, and a non-string in availableModels.
  for (const char* text : {R"([{"id":"a"},{"id":"a"}])", R"([{"name":"x"}])", R"([{"id":""}])", R"({"models":{}})",
                           R"({"models":[],"availableModels":[1]})"}) {
    auto planned = plan_workbuddy_models(text, "k", "A");
    ASSERT_FALSE(planned) << text;
    EXPECT_EQ(planned.error().code, "WORKBUDDY_CONFIG_INVALID");
  }
  // A trailing comment makes the file unparsable, which gives the parse error code instead: this
  // file is read as strict json.
  EXPECT_EQ(plan_workbuddy_models("[] // c", "k", "A").error().code, "CONFIG_PARSE_ERROR");
  // An entry with norrow but a URL away from the product origin is not recognised as the product's
  // own.
  const json::Value elsewhere = value_of(R"([{"id":"a","norrow":true,"url":"https://other"}])");
  EXPECT_FALSE(workbuddy_own_entry(elsewhere));
}

TEST(ClaudeDesktopPlan, IndexEntryAndConfigFiles) {
  // The library entry id as a string, used for the entry's file name and the expected index
  // contents.
  const std::string id(LIBRARY_ENTRY_ID);
  // _meta.json is the library index: an empty one gets two changes, the second adding entries with
  // one item for the product's id and name.
  auto index = plan_claude_desktop_file("{}", "/lib/configLibrary/_meta.json", "k", "m1");
  ASSERT_TRUE(index) << index.error().message;
  ASSERT_EQ(index->changes.size(), 2u);
  EXPECT_EQ(compact(*index->changes[1].after), R"([{"id":")" + id + R"(","name":"Velquor"}])");

  // An existing entry with that id is renamed in place, keeping its extra field and its neighbour;
  // a path with backslashes is recognised as the index too.
  auto renamed = plan_claude_desktop_file(R"({"appliedId":"other","entries":[{"id":"other"},{"id":")" + id +
                                              R"(","name":"Old","x":1}]})",
                                          "C:\\lib\\_meta.json", "k", "m1");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(compact(*renamed->changes[1].after),
            R"([{"id":"other"},{"id":")" + id + R"(","name":"Velquor","x":1}])");

  // The entry file named after the id gets nine changes; inferenceModels holds the model, which
  // claude_desktop_model reads back.
  auto entry = plan_claude_desktop_file(R"({"keep":true})", "/lib/" + id + ".json", "k", "claude-sonnet-5");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->changes.size(), 9u);
  const json::Value written = *parse_config_text(entry->text, "json");
  EXPECT_EQ(compact(*written.find("inferenceModels")), R"([{"name":"claude-sonnet-5"}])");
  EXPECT_EQ(claude_desktop_model(written), "claude-sonnet-5");
  // Re-planning still lists nine changes, but the first now has before equal to after.
  auto same = plan_claude_desktop_file(entry->text, "/lib/" + id + ".json", "k", "claude-sonnet-5");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->changes.size(), 9u);
  EXPECT_EQ(same->changes[0].before, same->changes[0].after);

  // claude_desktop_config.json only gains deploymentMode 3p, with its other keys kept.
  auto config = plan_claude_desktop_file("{\"a\": 1}", "/x/claude_desktop_config.json", "k", "m");
  ASSERT_TRUE(config);
  EXPECT_EQ(compact(*parse_config_text(config->text, "json")), R"({"a":1,"deploymentMode":"3p"})");
}

TEST(ClaudeDesktopPlan, Refusals) {
  const std::string id(LIBRARY_ENTRY_ID);
  // Each pair is refused with one message: a file that is neither index nor entry, a directory
  // path, a non-object root, entries that are not an array, an id that is not a string, and a
  // duplicated product id.
  for (auto [text, path] : std::vector<std::pair<std::string, std::string>>{
           {"{}", "/lib/other.json"},
           {"[]", "/lib/_meta.json"},
           {"{}", "/lib/"},
           {R"({"entries":{}})", "/lib/_meta.json"},
           {R"({"entries":[{"id":1}]})", "/lib/_meta.json"},
           {R"({"entries":[{"id":")" + id + R"("},{"id":")" + id + R"("}]})", "/lib/_meta.json"}}) {
    auto planned = plan_claude_desktop_file(text, path, "k", "m");
    ASSERT_FALSE(planned) << text << " " << path;
    EXPECT_EQ(planned.error().message, "Claude Desktop 配置库格式无效，请先检查配置原文。");
  }
  // claude_desktop_model returns nothing here, where the first inferenceModels item has no name
  // and the next is not an object.
  EXPECT_FALSE(claude_desktop_model(value_of(R"({"inferenceModels":[{"id":"x"},"later"]})")));
}

}  // namespace
}  // namespace velquor::adapters
