/*
 * Checks the helpers that find and prepare a launch: reading the Appx query's JSON answer into a
 * store identity, finding each agent's installed target in a fake Windows tree, joining the launch
 * PATH, and building the quoted macOS terminal command line. A WindowsTree starts empty and each
 * step adds entries, so later checks in a test depend on what earlier steps put there. L and R are
 * the local and roaming data folders, handed to the environment as LOCALAPPDATA and APPDATA.
 */
#include "infrastructure/launch/launch_targets.hpp"

#include <gtest/gtest.h>

#include "infrastructure/discovery/asar_builder.hpp"
#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::launch {
namespace {

// Shared by the environments and the expected paths below, so each expectation is the folder given
// plus a fixed tail.
const std::string L = R"(C:\Users\u\AppData\Local)";
const std::string R = R"(C:\Users\u\AppData\Roaming)";

// Per the cases, Name must match the expected package exactly, letter case included. Family must
// be that name, an underscore and a suffix without shell characters such as '&'. App must be a
// non-empty string without spaces. Bytes and spaces before the object and a trailing line break
// are tolerated. The answer is Family, then "!", then App.
TEST(ParseAppxAppId, AcceptsOnlyTheExpectedPackagesIdentity) {
  const struct {
    std::string_view output;
    std::optional<std::string> identity;
  } cases[] = {
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_2p2nqsd0c76g0","App":"App"})", "OpenAI.Codex_2p2nqsd0c76g0!App"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF {\"Name\":\"OpenAI.Codex\",\"Family\":\"OpenAI.Codex_x\",\"App\":\"App\"}\r\n",
       "OpenAI.Codex_x!App"},
      {R"({"Name":"openai.codex","Family":"OpenAI.Codex_x","App":"App"})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"Other_x","App":"App"})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codexx","App":"App"})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_x","App":"My App"})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_x","App":""})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_x&calc","App":"App"})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_x","App":1})", std::nullopt},
      {R"({"Name":"OpenAI.Codex","Family":"OpenAI.Codex_x"})", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_appx_app_id(c.output, "OpenAI.Codex"), c.identity) << c.output;
  }
  // Bounds App's length: 256 characters are refused, while 255 (long_app.substr(1)) are accepted
  // and appear whole after the "!".
  const std::string long_app(256, 'a');
  EXPECT_EQ(parse_appx_app_id(R"({"Name":"Claude","Family":"Claude_x","App":")" + long_app + "\"}", "Claude"), std::nullopt);
  EXPECT_EQ(parse_appx_app_id(R"({"Name":"Claude","Family":"Claude_x","App":")" + long_app.substr(1) + "\"}", "Claude"),
            "Claude_x!" + long_app.substr(1));
}

// Only the two Store-packaged agents have a package name, and any other agent answers nothing. The
// PowerShell script is checked only at its ends: it names the package in single quotes and
// compresses its result to JSON.
TEST(AppxQueryScript, NamesThePackageInTheQuery) {
  EXPECT_EQ(store_package_name(AgentId::codex), "OpenAI.Codex");
  EXPECT_EQ(store_package_name(AgentId::claude_desktop), "Claude");
  EXPECT_EQ(store_package_name(AgentId::opencode), std::nullopt);
  EXPECT_TRUE(appx_query_script("Claude").starts_with("$p = Get-AppxPackage -Name 'Claude' -ErrorAction Stop |"));
  EXPECT_TRUE(appx_query_script("Claude").ends_with("| ConvertTo-Json -Compress }"));
}

TEST(FindLaunchTarget, PicksEachAgentsKindOfTarget) {
  const testing::WindowsTree tree;
  const AgentEnvironment env = testing::windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", L}, {"APPDATA", R}});
  // With the tree still empty, every agent in all_agents finds nothing.
  for (AgentId agent : all_agents) EXPECT_EQ(find_launch_target(env, agent, tree), std::nullopt);

  tree.file(R + R"(\npm\codex.cmd)");
  EXPECT_EQ(find_launch_target(env, AgentId::codex, tree),
            (LaunchTarget{TargetKind::command_line_tool, R + R"(\npm\codex.cmd)"}));
  // mode() follows the kind: a command-line tool launches in cli mode, a desktop application in
  // desktop mode.
  EXPECT_EQ(find_launch_target(env, AgentId::codex, tree)->mode(), contract::LaunchMode::cli);

  // A desktop result whose path is a folder counts as not found.
  tree.folder(L + R"(\Programs\WorkBuddy\WorkBuddy.exe)");
  EXPECT_EQ(find_launch_target(env, AgentId::workbuddy, tree), std::nullopt);

  // The executable inside a versioned app folder under the local data folder is found as a desktop
  // application.
  const std::string claude = L + R"(\AnthropicClaude\app-0.9.2\claude.exe)";
  tree.file(claude);
  const auto desktop = find_launch_target(env, AgentId::claude_desktop, tree);
  ASSERT_TRUE(desktop.has_value());
  EXPECT_EQ(desktop->kind, TargetKind::desktop_application);
  EXPECT_EQ(desktop->mode(), contract::LaunchMode::desktop);

  // The Harness: its desktop application first, else the command-line tool.
  tree.file(R + R"(\npm\dsh.cmd)");
  // Only the npm command file exists yet, so the command-line tool is chosen. Once the desktop
  // executable and its resources archive are added, the desktop application wins.
  EXPECT_EQ(find_launch_target(env, AgentId::deepseek_harness, tree)->kind, TargetKind::command_line_tool);
  const std::string harness = L + R"(\Programs\DeepSeek Harness)";
  tree.file(harness + R"(\DeepSeek Harness.exe)");
  // The archive carries a package.json with the desktop package's name and version, built by
  // asar_with_package.
  tree.file(harness + R"(\resources\app.asar)",
            testing::asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop","version":"0.3.0"})"));
  EXPECT_EQ(find_launch_target(env, AgentId::deepseek_harness, tree)->kind, TargetKind::desktop_application);
}

// Expected order: the environment's PATH entries, then the tool's own folder (here a second
// C:\tools, which is kept), then the roaming npm folder, then a shims folder under home joined
// with a forward slash. An entry holding ';' is wrapped in double quotes. An entry holding a
// double quote cannot be written, so no PATH is made at all.
TEST(LaunchPath, ListsTheSnapshotThenTheToolsFolderThenNpmFolders) {
  const testing::WindowsTree tree;
  const AgentEnvironment env =
      testing::windows_env(R"(C:\Users\u)", {{"APPDATA", R}}, {R"(C:\Windows\System32)", R"(C:\tools)"});
  EXPECT_EQ(launch_path(env, R"(C:\tools\codex.exe)", tree),
            R"(C:\Windows\System32;C:\tools;C:\tools;C:\Users\u\AppData\Roaming\npm;C:\Users\u\scoop/shims)");
  const AgentEnvironment odd = testing::windows_env(std::nullopt, {}, {R"(C:\a;b)"});
  EXPECT_EQ(launch_path(odd, R"(C:\x\t.exe)", tree), R"("C:\a;b";C:\x)");
  const AgentEnvironment quoted = testing::windows_env(std::nullopt, {}, {R"(C:\a"b)"});
  EXPECT_EQ(launch_path(quoted, R"(C:\x\t.exe)", tree), std::nullopt);
}

// Each ' becomes '\'' and the whole text is wrapped in single quotes, so $, backticks and double
// quotes stay literal. Empty input gives ''.
TEST(ShellSingleQuote, QuotesForAPosixShell) {
  EXPECT_EQ(shell_single_quote("it's"), R"('it'\''s')");
  EXPECT_EQ(shell_single_quote(""), "''");
  EXPECT_EQ(shell_single_quote("$(rm -rf ~) `x` \"y\""), "'$(rm -rf ~) `x` \"y\"'");
}

// The command cds to the quoted home, then runs env with a PATH and the agent's own variable. The
// PATH holds the user's entries, the tool's folder, then the fixed system folders, so
// /opt/homebrew/bin appears twice. APPDATA is dropped. Any other OS gets no command line.
TEST(LaunchEnvironment, BuildsTheTerminalCommandLineOnMacosOnly) {
  AgentEnvironment env;
  env.os = "macos";
  env.arch = "aarch64";
  env.home = "/Users/o'neil";
  env.path = {"/Users/o'neil/bin"};
  env.vars = {{"CODEX_HOME", "/Users/o'neil/.codex"}, {"APPDATA", "ignored"}};
  EXPECT_EQ(launch_environment(env, "/opt/homebrew/bin/codex"),
            R"(cd '/Users/o'\''neil' && env 'PATH=/Users/o'\''neil/bin:/opt/homebrew/bin:/opt/homebrew/bin:)"
            R"(/usr/local/bin:/usr/bin:/bin' 'CODEX_HOME=/Users/o'\''neil/.codex' '/opt/homebrew/bin/codex')");
  env.os = "windows";
  EXPECT_EQ(launch_environment(env, "/opt/homebrew/bin/codex"), std::nullopt);
}

// A failed launch is retryable and an unsupported one is not; the not-installed message is a fixed
// text.
TEST(LaunchErrors, CarryTheirFixedTexts) {
  EXPECT_EQ(agent_launch_failed().code, "AGENT_LAUNCH_FAILED");
  EXPECT_TRUE(agent_launch_failed().retryable);
  EXPECT_EQ(agent_not_installed().message, "未找到可启动的 Agent，请先安装后重新检测。");
  EXPECT_FALSE(agent_launch_unsupported().retryable);
}

}  // namespace
}  // namespace velquor::launch
