// Realistic files of every tool, planned for the site profile. Each plan must match its reviewed
// result file byte for byte; outside the managed keys the text must be identical (both texts with
// the managed keys taken out are compared); the result must read back as the changes say; a second
// plan must change nothing; and the revert must give back the original values. Each file is run as
// written and again with a byte-order mark and CR LF line breaks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "core/library_entry_id.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using Planner = std::function<Result<PlannedText>(std::string_view)>;

struct CorpusCase {
  const char* name;
  const char* fixture;
  const char* result;
  const char* format;
  Planner plan;
  bool rewritten_whole = false;  // WorkBuddy's file is normalised, not edited in place
  bool plans_every_member = false;  // Claude Desktop plans list every wanted member
};

Result<PlannedText> codex_site_plan(std::string_view text) {
  PlannedText first = TRY(plan_agent_config(AgentId::codex, text, "toml", "sk-velquor-test", "gpt-5", 0, "velq"));
  PlannedText second = TRY(plan_codex_config(first.text, "/home/user/.codex/velquor-models.json", "velq"));
  first.changes.insert(first.changes.end(), second.changes.begin(), second.changes.end());
  return PlannedText{std::move(second.text), std::move(first.changes)};
}

Planner agent(AgentId id, const char* format, std::uint64_t major = 1) {
  return [=](std::string_view text) { return plan_agent_config(id, text, format, "sk-velquor-test", "gpt-5", major, ""); };
}

Planner harness(bool is_credentials) {
  return [=](std::string_view text) { return patch_harness_provider(text, is_credentials, "sk-velquor-test", "gpt-5"); };
}

Planner desktop(std::string path) {
  return [=](std::string_view text) { return plan_claude_desktop_file(text, path, "sk-velquor-test", "gpt-5"); };
}

std::string with_bom_and_crlf(std::string_view text) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text with every managed key taken out (the same removals on both sides).
std::string without_managed_keys(const std::string& text, const char* format, const std::vector<FieldChange>& changes) {
  std::vector<FieldChange> removals;
  for (const FieldChange& change : changes) {
    const json::Value document = *parse_config_document(text, format);
    removals.push_back(FieldChange{change.path, std::nullopt, std::nullopt});
  }
  std::string current = text;
  for (const FieldChange& removal : removals) {
    const json::Value document = *parse_config_document(current, format);
    std::optional<json::Value> present;
    if (const json::Value* found = walk_path(document, removal.path)) present = *found;
    auto next = apply_field_changes(current, format, {FieldChange{removal.path, present, std::nullopt}}, false);
    EXPECT_TRUE(next) << (next ? "" : next.error().message);
    if (next) current = *next;
  }
  return current;
}

void check_case(const CorpusCase& c, const std::string& original, const std::string& expected_text) {
  auto planned = c.plan(original);
  ASSERT_TRUE(planned) << planned.error().message;
  EXPECT_EQ(planned->text, expected_text);

  const json::Value before = *parse_config_document(original, c.format);
  const json::Value after = *parse_config_document(planned->text, c.format);
  if (!c.rewritten_whole) {
    json::Value expected = before;
    for (const FieldChange& change : planned->changes) {
      if (std::string_view(c.format) == "yaml") {
        ASSERT_TRUE(apply_harness_change(expected, change.path, change.after));
      } else {
        ASSERT_TRUE(apply_change_to_value(expected, change.path, change.after));
      }
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(without_managed_keys(planned->text, c.format, planned->changes),
              without_managed_keys(original, c.format, planned->changes));
  }

  auto again = c.plan(planned->text);
  ASSERT_TRUE(again) << again.error().message;
  for (const FieldChange& change : again->changes) {
    EXPECT_TRUE(c.plans_every_member && change.before == change.after) << testing::compact(*change.after);
  }

  auto reverted = apply_field_changes(planned->text, c.format, planned->changes, true);
  ASSERT_TRUE(reverted) << reverted.error().message;
  EXPECT_EQ(*parse_config_document(*reverted, c.format), before);
}

class FixtureCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(FixtureCorpus, SitePlanTouchesOnlyManagedKeys) {
  const CorpusCase& c = GetParam();
  const std::string original = testing::fixture(c.fixture);
  if (std::getenv("VELQUOR_WRITE_RESULTS") != nullptr) {
    auto planned = c.plan(original);
    ASSERT_TRUE(planned);
    std::ofstream(std::string(VELQUOR_FIXTURES_DIR) + "/adapters/" + c.result, std::ios::binary) << planned->text;
  }
  const std::string expected = testing::fixture(c.result);
  {
    SCOPED_TRACE("as written");
    check_case(c, original, expected);
  }
  if (!c.rewritten_whole) {
    SCOPED_TRACE("byte-order mark and CR LF");
    check_case(c, with_bom_and_crlf(original), with_bom_and_crlf(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FixtureCorpus,
    ::testing::Values(
        CorpusCase{"codex", "codex_config.toml", "codex_config.site.toml", "toml", codex_site_plan},
        CorpusCase{"claude_code", "claude_settings.json", "claude_settings.site.json", "json",
                   agent(AgentId::claude_code, "json")},
        CorpusCase{"opencode", "opencode.jsonc", "opencode.site.jsonc", "jsonc", agent(AgentId::opencode, "jsonc")},
        CorpusCase{"workbuddy", "workbuddy_models.json", "workbuddy_models.site.json", "json",
                   agent(AgentId::workbuddy, "json"), true},
        CorpusCase{"claude_desktop_index", "claude_desktop_meta.json", "claude_desktop_meta.site.json", "json",
                   desktop("/home/user/.config/Claude-3p/configLibrary/_meta.json"), false, true},
        CorpusCase{"harness_patch", "harness_cordis.patch.yml", "harness_cordis.patch.site.yml", "yaml", harness(false)},
        CorpusCase{"harness_credentials", "harness_credentials.yaml", "harness_credentials.site.yaml", "yaml",
                   harness(true)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::adapters
