// Realistic files of every tool, planned for the site profile. Each plan must match its reviewed
// result file byte for byte; outside the managed keys the text must be identical (worked out
// from a line comparison of the two texts, not by the editors); the result must read back as the changes say; a second
// plan must change nothing; and the revert must give back the original values. Each file is run as
// written and again with a byte-order mark and CR LF line breaks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>

#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "adapters/patches/harness_plan.hpp"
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

// The names a change manages: its path and every key and text inside its values.
void collect_names(const json::Value& value, std::set<std::string, std::less<>>& names) {
  if (value.is_string()) names.insert(value.as_string());
  if (value.is_number()) names.insert(value.number_text());
  if (value.is_array()) {
    for (const json::Value& item : value.as_array()) collect_names(item, names);
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.as_object()) {
      names.insert(key);
      collect_names(member, names);
    }
  }
}

std::set<std::string, std::less<>> managed_names(const std::vector<FieldChange>& changes) {
  std::set<std::string, std::less<>> names;
  for (const FieldChange& change : changes) {
    names.insert(change.path.begin(), change.path.end());
    if (change.before) collect_names(*change.before, names);
    if (change.after) collect_names(*change.after, names);
  }
  return names;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The line's first key or value, quoted or bare, up to a dot ("[a.b]", "a.b = 1"); empty for a
// line of punctuation and blanks only.
std::string first_word(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t\r{}[],:-\xEF\xBB\xBF");
  if (at == std::string_view::npos) return {};
  const bool quoted = line[at] == '"' || line[at] == '\'';
  if (quoted) {
    const std::size_t close = line.find(line[at], at + 1);
    return std::string(line.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1));
  }
  const std::size_t end = line.find_first_of(" \t\r.=:,\"", at);
  return std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// Worked out from the texts alone, apart from the editors under test: the lines the plan removed
// or added (outside the longest common run of lines, kept in order) each begin with a managed
// key or value, or hold only punctuation and blanks.
void expect_only_managed_lines_differ(std::string_view original, std::string_view result,
                                      const std::vector<FieldChange>& changes) {
  const auto names = managed_names(changes);
  const auto a = lines_of(original);
  const auto b = lines_of(result);
  // A comma added or dropped after a member is the list's punctuation, not the member.
  const auto same = [](std::string_view x, std::string_view y) {
    const auto strip = [](std::string_view line) {
      while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
      return line;
    };
    return strip(x) == strip(y);
  };
  std::vector<std::vector<std::size_t>> common(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      common[i][j] = same(a[i], b[j]) ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  const auto expect_managed = [&](std::string_view line, const char* side) {
    const std::string word = first_word(line);
    EXPECT_TRUE(word.empty() || names.contains(word)) << side << " a line outside the managed keys: " << line;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && same(a[i], b[j])) {
      ++i;
      ++j;
    } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
      expect_managed(b[j++], "added");
    } else {
      expect_managed(a[i++], "removed");
    }
  }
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
    expect_only_managed_lines_differ(original, planned->text, planned->changes);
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
