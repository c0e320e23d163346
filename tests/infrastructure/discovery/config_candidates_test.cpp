/*
 * Tests config_candidates, which lists for an agent the config file paths to look at: paths from
 * its environment variables first, then defaults under the home folder, each listed once. Most
 * cases use windows_env with an empty fake tree. The last test uses a Linux environment and the
 * call without a tree.
 */
#include "infrastructure/discovery/config_candidates.hpp"

#include <gtest/gtest.h>

#include "core/library_entry_id.hpp"
#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

using testing::windows_env;
using Paths = std::vector<std::string>;

TEST(ConfigCandidates, VariablesComeFirstAndHomeDefaultsFollow) {
  const testing::WindowsTree tree;
  const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"CODEX_HOME", R"(D:\codex)"},
                                                             {"CLAUDE_CONFIG_DIR", "D:/claude"},
                                                             {"OPENCODE_CONFIG", R"(D:\oc\my.json)"},
                                                             {"XDG_CONFIG_HOME", R"(D:\xdg)"}});
  // Variable paths are joined with a backslash, home defaults with forward slashes.
  EXPECT_EQ(config_candidates(env, AgentId::codex, tree),
            (Paths{R"(D:\codex\config.toml)", R"(D:\codex\auth.json)", R"(C:\Users\u\.codex/config.toml)",
                   R"(C:\Users\u\.codex/auth.json)"}));
  // A forward slash inside a variable's value is kept as given.
  EXPECT_EQ(config_candidates(env, AgentId::claude_code, tree),
            (Paths{R"(D:/claude\settings.json)", R"(C:\Users\u\.claude/settings.json)"}));
  // OPENCODE_CONFIG names a file and is used as it stands; XDG_CONFIG_HOME and the home folder
  // each add a .json and a .jsonc.
  EXPECT_EQ(config_candidates(env, AgentId::opencode, tree),
            (Paths{R"(D:\oc\my.json)", R"(D:\xdg\opencode/opencode.json)", R"(D:\xdg\opencode/opencode.jsonc)",
                   R"(C:\Users\u\.config/opencode/opencode.json)", R"(C:\Users\u\.config/opencode/opencode.jsonc)"}));
}

TEST(ConfigCandidates, HarnessAndWorkbuddyVariablesReplaceTheHomeDefault) {
  const testing::WindowsTree tree;
  const AgentEnvironment moved = windows_env(R"(C:\Users\u)", {{"DSH_HOME", R"(E:\dsh)"}, {"WORKBUDDY_CONFIG_DIR", R"(E:\wb)"}});
  // These variables replace the home default: no home path follows them.
  EXPECT_EQ(config_candidates(moved, AgentId::deepseek_harness, tree),
            (Paths{R"(E:\dsh\cordis.patch.yml)", R"(E:\dsh\.credentials.yaml)"}));
  EXPECT_EQ(config_candidates(moved, AgentId::workbuddy, tree), (Paths{R"(E:\wb\models.json)"}));

  const AgentEnvironment plain = windows_env(R"(C:\Users\u)", {{"DSH_HOME", "dsh"}});
  // A relative DSH_HOME is ignored and the home default is used.
  EXPECT_EQ(config_candidates(plain, AgentId::deepseek_harness, tree),
            (Paths{R"(C:\Users\u\.dsh\cordis.patch.yml)", R"(C:\Users\u\.dsh\.credentials.yaml)"}));
  EXPECT_EQ(config_candidates(plain, AgentId::workbuddy, tree), (Paths{R"(C:\Users\u\.workbuddy\models.json)"}));
}

TEST(ConfigCandidates, EqualPathsAreListedOnce) {
  const testing::WindowsTree tree;
  // `\config.toml` from the variable and `/config.toml` from the home default count as equal, and
  // the first form is kept.
  EXPECT_EQ(config_candidates(windows_env(R"(C:\Users\u)", {{"CODEX_HOME", R"(C:\Users\u\.codex)"}}), AgentId::codex, tree),
            (Paths{R"(C:\Users\u\.codex\config.toml)", R"(C:\Users\u\.codex\auth.json)"}));
  // Letter case counts in names.
  EXPECT_EQ(config_candidates(windows_env(R"(C:\Users\u)", {{"CODEX_HOME", R"(C:\users\u\.codex)"}}), AgentId::codex, tree)
                .size(),
            4u);
}

TEST(ConfigCandidates, UnusableVariablesAndNoHome) {
  const testing::WindowsTree tree;
  // A relative CODEX_HOME is ignored.
  EXPECT_EQ(config_candidates(windows_env(R"(C:\Users\u)", {{"CODEX_HOME", "codex-home"}}), AgentId::codex, tree),
            (Paths{R"(C:\Users\u\.codex/config.toml)", R"(C:\Users\u\.codex/auth.json)"}));
  for (AgentId agent : {AgentId::codex, AgentId::claude_code, AgentId::opencode, AgentId::deepseek_harness,
                        AgentId::workbuddy, AgentId::claude_desktop}) {
    // Without a home folder every agent gets nothing, even with APPDATA set.
    EXPECT_TRUE(config_candidates(windows_env(std::nullopt, {{"APPDATA", R"(C:\Roaming)"}}), agent, tree).empty())
        << record::enum_text(agent);
  }
  // An empty home folder gives relative candidates.
  EXPECT_EQ(config_candidates(windows_env(""), AgentId::codex, tree), (Paths{".codex/config.toml", ".codex/auth.json"}));
  // An absolute OPENCODE_CONFIG is still listed without a home folder.
  EXPECT_EQ(config_candidates(windows_env(std::nullopt, {{"OPENCODE_CONFIG", R"(D:\oc.json)"}}), AgentId::opencode, tree),
            (Paths{R"(D:\oc.json)"}));
}

TEST(ConfigCandidates, ClaudeDesktopTakesTheCurrentFileGroup) {
  const testing::WindowsTree tree;
  const std::string entry = std::string(LIBRARY_ENTRY_ID) + ".json";
  // The desktop app takes the group built by its own location lookup, here with the AppData
  // folders derived from the home folder.
  EXPECT_EQ(config_candidates(windows_env(R"(C:\Users\u)"), AgentId::claude_desktop, tree),
            (Paths{R"(C:\Users\u\AppData/Local\Claude-3p\configLibrary\)" + entry,
                   R"(C:\Users\u\AppData/Roaming\Claude\claude_desktop_config.json)",
                   R"(C:\Users\u\AppData/Local\Claude-3p\claude_desktop_config.json)",
                   R"(C:\Users\u\AppData/Local\Claude-3p\configLibrary/_meta.json)"}));
}

TEST(ConfigCandidates, PosixJoinsWithSlashes) {
  AgentEnvironment env;
  env.os = "linux";
  env.arch = "x86_64";
  env.home = "/home/u";
  env.vars = {{"CODEX_HOME", "/srv/codex/"}, {"XDG_CONFIG_HOME", "rel"}};
  // The trailing slash of CODEX_HOME is not doubled.
  EXPECT_EQ(config_candidates(env, AgentId::codex),
            (Paths{"/srv/codex/config.toml", "/srv/codex/auth.json", "/home/u/.codex/config.toml", "/home/u/.codex/auth.json"}));
  // A relative XDG_CONFIG_HOME is ignored, so the home's .config folder is used.
  EXPECT_EQ(config_candidates(env, AgentId::claude_desktop)[1], "/home/u/.config/Claude/claude_desktop_config.json");
}

}  // namespace
}  // namespace velquor::discovery
