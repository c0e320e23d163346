/*
 * Covers planning and reverting profile switches. plan wraps plan_profile_targets with a fixed key
 * and model, taking RawFile snapshots from missing and file. It returns one AppliedFile per target
 * with the before and after files, format and field changes. written turns a planned file into
 * what disk would hold after the switch. revert_applied_files and revert_applied_file compare that
 * current state with the plan to produce the files to restore.
 */
#include "adapters/targets/profile_targets.hpp"

#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "core/library_entry_id.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::value_of;

// Fixed conflict text that several revert tests expect verbatim.
constexpr std::string_view changed_message = "本地配置或卡片已变化，请刷新后重新操作。未覆盖新的改动。";
// Written into planned files, so the auth document test can look for it.
constexpr std::string_view key = "sk-velquor-test-key";
// Default for plan's advanced settings; it lives at namespace scope so the default reference has
// an object to bind to.
const json::Object no_advanced;

// The catalog context is optional, and only the codex order test passes one.
Result<std::vector<AppliedFile>> plan(AgentId agent, const std::vector<RawFile>& targets,
                                      const json::Object& advanced = no_advanced,
                                      std::optional<CodexCatalogContext> catalog = std::nullopt) {
  return plan_profile_targets(agent, targets, key, "gpt-5", 2, catalog, advanced);
}

// A missing file has no text and the stamp "absent". file() stamps each text with its path, so
// tests can tell which snapshot a result came from.
RawFile missing(std::string path) { return RawFile{std::move(path), std::nullopt, "absent"}; }
RawFile file(const std::string& path, std::string text) { return RawFile{path, std::move(text), "stamp:" + path}; }

// The file as it stands after the switch wrote it.
RawFile written(const AppliedFile& applied) { return RawFile{applied.after.path, applied.after.text, "written"}; }

TEST(TargetPlan, CodexAuthFileIsWrittenWhole) {
  auto planned = plan(AgentId::codex, {file("/h/.codex/config.toml", "model = \"o3\"\n"),
                                       file("/h/.codex/auth.json", R"({"tokens":{"id_token":"t"},"OPENAI_API_KEY":"old"})")});
  ASSERT_TRUE(planned) << planned.error().message;
  ASSERT_EQ(planned->size(), 2u);
  const AppliedFile& auth = (*planned)[1];
  // The auth file is replaced whole: the old tokens and old key are gone, leaving only the new key
  // and auth_mode, so no field changes are listed.
  EXPECT_EQ(auth.after.text, "{\n  \"OPENAI_API_KEY\": \"sk-velquor-test-key\",\n  \"auth_mode\": \"apikey\"\n}\n");
  EXPECT_TRUE(auth.changes.empty());
  EXPECT_EQ(auth.format, "json");
  // The after stamp is empty while before keeps the snapshot's stamp.
  EXPECT_EQ(auth.after.stamp, "");
  EXPECT_EQ(auth.before.stamp, "stamp:/h/.codex/auth.json");
  EXPECT_EQ(codex_auth_document("a\"b\\"), "{\n  \"OPENAI_API_KEY\": \"a\\\"b\\\\\",\n  \"auth_mode\": \"apikey\"\n}\n");
}

// For each agent, a missing target yields a fresh document in that agent's format. Every change
// has no before value, and the result parses with parse_config_document.
TEST(TargetPlan, MissingFilesStartFromTheirAgentsText) {
  struct Start {
    AgentId agent;
    const char* path;
    const char* format;
  };
  const Start starts[] = {
      {AgentId::codex, "/h/.codex/config.toml", "toml"},
      {AgentId::claude_code, "/h/.claude/settings.json", "json"},
      {AgentId::opencode, "/h/.config/opencode/opencode.jsonc", "jsonc"},
      {AgentId::workbuddy, "/h/.workbuddy/models.json", "json"},
  };
  for (const Start& s : starts) {
    auto planned = plan(s.agent, {missing(s.path)});
    ASSERT_TRUE(planned) << s.path << ": " << planned.error().message;
    const AppliedFile& applied = planned->front();
    EXPECT_FALSE(applied.before.text);
    ASSERT_TRUE(applied.after.text);
    EXPECT_EQ(applied.format, s.format);
    EXPECT_FALSE(applied.changes.empty());
    for (const FieldChange& change : applied.changes) EXPECT_FALSE(change.before) << s.path;
    EXPECT_TRUE(parse_config_document(*applied.after.text, s.format)) << *applied.after.text;
  }
  auto workbuddy = plan(AgentId::workbuddy, {missing("/h/.workbuddy/models.json")});
  // The workbuddy document starts as an array, not an object.
  EXPECT_EQ(workbuddy->front().after.text->front(), '[');
}

TEST(TargetPlan, ClaudeDesktopCarriesItsFifthTargetUnchanged) {
  const std::string library = "/h/.config/Claude-3p/configLibrary/";
  auto planned = plan(AgentId::claude_desktop,
                      {missing(library + "_meta.json"), missing("/h/.config/Claude-3p/claude_desktop_config.json"),
                       missing("/h/.config/Claude/claude_desktop_config.json"),
                       missing(library + std::string(LIBRARY_ENTRY_ID) + ".json"), file(library + "other.json", "{ \"x\": 1 }"),
                       missing(library + "gone.json")});
  ASSERT_TRUE(planned) << planned.error().message;
  // Indices 0 and 3 get two and nine changes. Indices 4 and 5 are another library file and a
  // missing one, carried as json with before equal to after and no changes.
  ASSERT_EQ(planned->size(), 6u);
  EXPECT_EQ((*planned)[0].changes.size(), 2u);
  EXPECT_EQ((*planned)[3].changes.size(), 9u);
  for (std::size_t i : {4u, 5u}) {
    const AppliedFile& carried = (*planned)[i];
    EXPECT_EQ(carried.format, "json");
    EXPECT_TRUE(carried.changes.empty());
    EXPECT_EQ(carried.after, carried.before);
  }

  // Back: the fifth keeps its state now, and one that disappeared comes back as recorded.
  std::vector<RawFile> current;
  for (const AppliedFile& applied : *planned) current.push_back(written(applied));
  // After the switch the carried file is edited. gone.json's plan is rewritten to record an
  // existing "{}" that is now missing.
  current[4] = file(library + "other.json", "{\"x\": 2}");
  current[5] = missing(library + "gone.json");
  (*planned)[5].before = file(library + "gone.json", "{}");
  (*planned)[5].after = (*planned)[5].before;
  current[5] = missing(library + "gone.json");
  // The first four targets started missing, so they revert to no text. The carried file keeps its
  // current edit, while gone.json comes back as recorded.
  auto reverted = revert_applied_files(AgentId::claude_desktop, current, *planned, false);
  ASSERT_TRUE(reverted) << reverted.error().message;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE((*reverted)[i].text) << i;
  EXPECT_EQ((*reverted)[4], current[4]);
  EXPECT_EQ((*reverted)[5], (*planned)[5].before);
}

TEST(TargetPlan, TheFirstErrorEndsThePlan) {
  // The first target alone would plan fine, but the unparseable second one fails the whole plan
  // with CONFIG_PARSE_ERROR.
  auto planned = plan(AgentId::claude_code, {missing("/h/.claude/settings.json"), file("/h/.claude/settings.local.json", "{")});
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().code, "CONFIG_PARSE_ERROR");

  json::Object advanced;
  // A context window of 5 on opencode is refused with the fixed advanced-settings message, while
  // the codex test below accepts 400000.
  advanced.emplace("model_context_window", json::Value::from_u64(5));
  auto refused = plan(AgentId::opencode, {missing("/h/opencode.json")}, advanced);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "高级设置的字段或值无效。");
}

TEST(TargetPlan, CodexStepsRunInOrder) {
  json::Object advanced;
  advanced.emplace("model_context_window", json::Value::from_u64(400000));
  // The catalog context supplies the provider name and the catalog path that end up in the config.
  auto planned = plan(AgentId::codex, {file("/h/.codex/config.toml", "# mine\nmodel = \"o3\"\n")}, advanced,
                      CodexCatalogContext{"/h/.codex/velquor-catalog-ab12.json", "v"});
  ASSERT_TRUE(planned) << planned.error().message;
  const AppliedFile& config = planned->front();
  const json::Value document = *parse_config_document(*config.after.text, "toml");
  EXPECT_EQ(*document.find("model_provider"), json::Value("v"));
  EXPECT_EQ(*document.find("model_catalog_json"), json::Value("/h/.codex/velquor-catalog-ab12.json"));
  EXPECT_EQ(document.find("model_context_window")->number_text(), "400000");
  // The advanced setting is the last change, after the provider and catalog steps.
  EXPECT_EQ(config.changes.back().path, KeyPath{"model_context_window"});
  // The user's leading comment survives the edits.
  EXPECT_EQ(config.after.text->substr(0, 7), "# mine\n");
}

TEST(TargetRevert, ConflictsWhenTheFileIsNotTheWrittenOne) {
  auto planned = plan(AgentId::claude_code, {file("/h/.claude/settings.json", "{\"model\": \"a\"}")});
  ASSERT_TRUE(planned);
  const AppError conflict = make_app_error("PROFILE_CONFLICT", changed_message, true);
  // A current list with another path, a missing file or no files at all each yields the conflict
  // error.
  EXPECT_EQ(revert_applied_files(AgentId::claude_code, {file("/h/.claude/other.json", "{}")}, *planned, false).error(), conflict);
  EXPECT_EQ(revert_applied_files(AgentId::claude_code, {missing("/h/.claude/settings.json")}, *planned, false).error(), conflict);
  EXPECT_EQ(revert_applied_files(AgentId::claude_code, {}, *planned, false).error(), conflict);
  // Two spellings of the same path compare equal.
  auto same = revert_applied_files(AgentId::claude_code, {RawFile{"/h//.claude/settings.json/", planned->front().after.text, "s"}},
                                   *planned, false);
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(same->front().text, "{\"model\": \"a\"}");
}

TEST(TargetRevert, AuthFileComesBackOnlyWhileItHoldsTheWrittenContent) {
  auto planned = plan(AgentId::codex, {missing("/h/.codex/config.toml"), missing("/h/.codex/auth.json")});
  ASSERT_TRUE(planned);
  const std::vector<RawFile> as_written = {written((*planned)[0]), written((*planned)[1])};
  // Both files started missing, so both revert to no text. The stamp comes from the current file,
  // not the plan.
  auto reverted = revert_applied_files(AgentId::codex, as_written, *planned, false);
  ASSERT_TRUE(reverted) << reverted.error().message;
  EXPECT_FALSE((*reverted)[0].text);
  EXPECT_FALSE((*reverted)[1].text);
  EXPECT_EQ((*reverted)[1].stamp, "written");

  std::vector<RawFile> reindented = as_written;
  // Member order and spacing differ, but the content is what was written, so revert accepts it.
  reindented[1].text = R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-velquor-test-key"})";
  EXPECT_TRUE(revert_applied_files(AgentId::codex, reindented, *planned, false));

  std::vector<RawFile> signed_in = as_written;
  // Different members mean the file no longer holds the written content, so revert refuses with
  // the conflict message.
  signed_in[1].text = R"({"auth_mode":"chatgpt","tokens":{}})";
  EXPECT_EQ(revert_applied_files(AgentId::codex, signed_in, *planned, false).error().message, changed_message);
}

TEST(TargetRevert, ModelPickedInsideCodexGivesWayToTheOriginal) {
  const std::string original = "# my config\nmodel = \"o3\"\nprofile = \"work\"\n\n[profiles.work]\nmodel = \"o4\"\n";
  auto planned = plan(AgentId::codex, {file("/h/.codex/config.toml", original)});
  ASSERT_TRUE(planned) << planned.error().message;
  RawFile current = written(planned->front());
  json::Value document = *parse_config_document(*current.text, "toml");
  // Simulates picking another model after the switch by changing model through
  // apply_field_changes.
  std::vector<FieldChange> user_pick{FieldChange{{"model"}, *document.find("model"), json::Value("gpt-5-mini")}};
  current.text = *apply_field_changes(*current.text, "toml", user_pick, false);

  // With the last argument false, the changed model blocks the revert with its own message.
  auto blocked = revert_applied_files(AgentId::codex, {current}, *planned, false);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "调用配置已被其他程序修改，请先查看当前原文。已保留原备份，没有覆盖这些改动。");

  // With it true, the user's model is overwritten and the document equals the original again,
  // comment first.
  auto reverted = revert_applied_files(AgentId::codex, {current}, *planned, true);
  ASSERT_TRUE(reverted) << reverted.error().message;
  const json::Value back = *parse_config_document(*reverted->front().text, "toml");
  EXPECT_EQ(back, *parse_config_document(original, "toml"));
  EXPECT_EQ(reverted->front().text->substr(0, 12), "# my config\n");
}

TEST(TargetRevert, ModelTakeoverAddsAChangeForAModelThePlanDidNotList) {
  // The site plan left the profile's model alone (its value was not managed); the user changed it.
  AppliedFile applied{file("/h/.codex/config.toml", "model = \"gpt-5\"\n"),
                      RawFile{"/h/.codex/config.toml", std::string("model = \"gpt-5\"\nmodel_provider = \"velq\"\n"), ""},
                      "toml",
                      {FieldChange{{"model_provider"}, std::nullopt, json::Value("velq")}}};
  RawFile current = file("/h/.codex/config.toml", "model = \"gpt-5.1\"\nmodel_provider = \"velq\"\n");
  // The plan lists only model_provider. With the last argument true, revert also puts model back
  // from the before text and drops the provider, leaving "model = \"gpt-5\"\n".
  auto reverted = revert_applied_file(AgentId::codex, current, applied, 0, true);
  ASSERT_TRUE(reverted) << reverted.error().message;
  EXPECT_EQ(reverted->text, "model = \"gpt-5\"\n");
  // The result keeps the current file's stamp.
  EXPECT_EQ(reverted->stamp, current.stamp);
}

TEST(TargetRevert, UntouchedFileKeepsItsCurrentState) {
  AppliedFile applied{file("/h/a.json", "{}"), RawFile{"/h/a.json", std::string("{}"), ""}, "json", {}};
  RawFile current = file("/h/a.json", "{\"changed\": true}");
  // With no changes recorded, revert hands back the current file as is, although it differs from
  // the written text.
  auto reverted = revert_applied_file(AgentId::claude_code, current, applied, 0, false);
  ASSERT_TRUE(reverted);
  EXPECT_EQ(*reverted, current);
}

}  // namespace
}  // namespace velquor::adapters
