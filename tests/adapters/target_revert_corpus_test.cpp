// Every agent's targets planned for the site profile, written, edited by another program outside
// the managed keys, and switched back: each file must hold the original values plus the outside
// edit (or its original text byte for byte where nothing else changed). Run as written and with a
// byte-order mark and CR LF line breaks.

#include <gtest/gtest.h>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "core/library_entry_id.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

struct Target {
  std::string path;
  std::optional<std::string> fixture;  // none: the file does not exist
  bool outside_edit = true;            // another program adds a key of its own after the switch
};

struct RevertCase {
  const char* name;
  AgentId agent;
  std::vector<Target> targets;
};

std::string with_bom_and_crlf(std::string_view text) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const json::Value outside_value("added by another program");

// The document with the outside key as a program that edits the file as a value would add it
// (to a sequence root, the value comes as a new item).
json::Value with_outside_key(json::Value document, const std::string& key) {
  if (document.is_array()) {
    document.as_array().push_back(outside_value);
  } else {
    document.as_object().insert_or_assign(key, outside_value);
  }
  return document;
}

// What planning starts from when the file does not exist.
std::string starting_text(AgentId agent, const std::string& path, const std::string& format) {
  if (format == "toml") return "";
  if (agent == AgentId::workbuddy) return "[]";
  if (agent == AgentId::deepseek_harness) return path.ends_with("/.credentials.yaml") ? "{}" : "[]";
  return "{}";
}

std::string outside_key_for(const std::string& format) { return format == "toml" ? "outside_edit" : "outsideEdit"; }

void run(const RevertCase& c, bool bom_and_crlf) {
  std::vector<RawFile> originals;
  for (const Target& t : c.targets) {
    std::optional<std::string> text;
    if (t.fixture) text = bom_and_crlf ? with_bom_and_crlf(testing::fixture(*t.fixture)) : testing::fixture(*t.fixture);
    originals.push_back(RawFile{t.path, text, text ? "read:" + t.path : "absent"});
  }
  json::Object advanced;
  if (c.agent == AgentId::codex) advanced.emplace("model_context_window", json::Value::from_u64(272000));
  if (c.agent == AgentId::claude_code) advanced.emplace("env.DISABLE_AUTOUPDATER", json::Value("1"));
  auto planned = plan_profile_targets(c.agent, originals, "sk-velquor-test", "gpt-5", 2, std::nullopt, advanced);
  ASSERT_TRUE(planned) << planned.error().message;

  std::vector<RawFile> current;
  for (std::size_t i = 0; i < planned->size(); ++i) {
    const AppliedFile& applied = (*planned)[i];
    RawFile now{applied.after.path, applied.after.text, "written"};
    if (c.targets[i].outside_edit && now.text) {
      const std::string key = outside_key_for(applied.format);
      auto edited = apply_field_changes(*now.text, applied.format, {FieldChange{{key}, std::nullopt, outside_value}}, false);
      ASSERT_TRUE(edited) << edited.error().message;
      now.text = *edited;
    }
    current.push_back(std::move(now));
  }

  auto reverted = revert_applied_files(c.agent, current, *planned, false);
  ASSERT_TRUE(reverted) << reverted.error().message;
  ASSERT_EQ(reverted->size(), originals.size());
  for (std::size_t i = 0; i < originals.size(); ++i) {
    SCOPED_TRACE(originals[i].path);
    const AppliedFile& applied = (*planned)[i];
    const RawFile& back = (*reverted)[i];
    EXPECT_EQ(back.path, originals[i].path);
    const bool edited = c.targets[i].outside_edit && applied.after.text && applied.before.text != applied.after.text;
    if (!edited) {
      // Untouched since the switch: the original bytes, or the file left as it is now.
      EXPECT_EQ(back.text, applied.before.text == applied.after.text ? current[i].text : originals[i].text);
      continue;
    }
    ASSERT_TRUE(back.text);
    const std::string original_text =
        originals[i].text ? *originals[i].text : starting_text(c.agent, originals[i].path, applied.format);
    const json::Value original = *parse_config_document(original_text, applied.format);
    EXPECT_EQ(*parse_config_document(*back.text, applied.format),
              with_outside_key(original, outside_key_for(applied.format)));
    if (bom_and_crlf && originals[i].text && c.agent != AgentId::workbuddy) {  // WorkBuddy's file is written whole
      EXPECT_EQ(back.text->substr(0, 3), "\xEF\xBB\xBF");
      EXPECT_EQ(back.text->find("\n"), back.text->find("\r\n") + 1);
    }
  }
}

class TargetRevertCorpus : public ::testing::TestWithParam<RevertCase> {};

TEST_P(TargetRevertCorpus, RevertKeepsTheOutsideEdit) {
  {
    SCOPED_TRACE("as written");
    run(GetParam(), false);
  }
  {
    SCOPED_TRACE("byte-order mark and CR LF");
    run(GetParam(), true);
  }
}

const std::string library = "/home/user/.config/Claude-3p/configLibrary/";

INSTANTIATE_TEST_SUITE_P(
    Agents, TargetRevertCorpus,
    ::testing::Values(
        RevertCase{"codex",
                   AgentId::codex,
                   {{"/home/user/.codex/config.toml", "codex_config.toml"},
                    {"/home/user/.codex/auth.json", "codex_auth.json", false}}},
        RevertCase{"codex_missing_files",
                   AgentId::codex,
                   {{"/home/user/.codex/config.toml", std::nullopt}, {"/home/user/.codex/auth.json", std::nullopt, false}}},
        RevertCase{"deepseek_harness",
                   AgentId::deepseek_harness,
                   {{"/home/user/.deepseek/cordis.patch.yml", "harness_cordis.patch.yml"},
                    {"/home/user/.deepseek/.credentials.yaml", "harness_credentials.yaml"}}},
        RevertCase{"deepseek_harness_missing_files",
                   AgentId::deepseek_harness,
                   {{"/home/user/.deepseek/cordis.patch.yml", std::nullopt},
                    {"/home/user/.deepseek/.credentials.yaml", std::nullopt}}},
        RevertCase{"claude_code", AgentId::claude_code, {{"/home/user/.claude/settings.json", "claude_settings.json"}}},
        RevertCase{"opencode", AgentId::opencode, {{"/home/user/.config/opencode/opencode.jsonc", "opencode.jsonc"}}},
        RevertCase{"workbuddy", AgentId::workbuddy, {{"/home/user/.workbuddy/models.json", "workbuddy_models.json"}}},
        RevertCase{"claude_desktop",
                   AgentId::claude_desktop,
                   {{library + "_meta.json", "claude_desktop_meta.json"},
                    {"/home/user/.config/Claude-3p/claude_desktop_config.json", std::nullopt},
                    {"/home/user/.config/Claude/claude_desktop_config.json", "claude_settings.json", false},
                    {library + std::string(LIBRARY_ENTRY_ID) + ".json", std::nullopt},
                    {library + "0b9f3c1e-1111-4222-8333-944445555666.json", "claude_desktop_meta.json", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::adapters
