/*
 * Tests reading the Windows package query's JSON reply into an ExecutableInfo, and
 * find_claude_desktop_install, which sends a fixed PowerShell script through an injected runner.
 * When the reply cannot be used, the search falls back to the per-user install found in the fake
 * WindowsTree.
 */
#include "infrastructure/discovery/claude_store_install.hpp"

#include <gtest/gtest.h>

#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

using testing::windows_env;

const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", R"(C:\Users\u\AppData\Local)"}});
const std::string location = R"(C:\Program Files\WindowsApps\Claude_1.0.3218.0_x64__pzs8sxrjxfjjc)";

// Doubles each backslash so the install location stays the same after JSON unescaping.
std::string reply(std::string_view name, std::string_view version, std::string_view install_location) {
  std::string escaped;
  for (char c : install_location) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"Name":")" + std::string(name) + R"(","Version":")" + std::string(version) + R"(","InstallLocation":")" +
         escaped + "\"}";
}

TEST(ClaudeAppxInstall, PicksTheExecutableUnderTheInstallLocation) {
  const testing::WindowsTree tree;
  // A leading UTF-8 byte order mark and a trailing CRLF are accepted.
  const std::string text = "\xEF\xBB\xBF" + reply("Claude", "1.0.3218.0", location) + "\r\n";
  // With no executable in the tree, the path is the install location itself.
  EXPECT_EQ(claude_appx_install(env, text, tree), (ExecutableInfo{ExecutableStatus::found, location, "1.0.3218.0"}));
  tree.file(location + R"(\claude.exe)");
  EXPECT_EQ(claude_appx_install(env, text, tree)->path, location + R"(\claude.exe)");
  tree.file(location + R"(\app\Claude.exe)");
  // A `app\Claude.exe` takes the place of the top-level claude.exe once it exists.
  EXPECT_EQ(claude_appx_install(env, text, tree)->path, location + R"(\app/Claude.exe)");
  // Spaces around the JSON and the version are trimmed.
  EXPECT_EQ(claude_appx_install(env, "  " + reply("Claude", " 1.2.3 ", location), tree)->version, "1.2.3");
}

TEST(ClaudeAppxInstall, RefusesAnyOtherReply) {
  const testing::WindowsTree tree;
  // Refused: wrong name case, a two-part version, locations without a drive, a missing location, a
  // numeric version, an array, empty text and non-JSON.
  for (const std::string& text : {reply("claude", "1.0.0.0", location), reply("Claude", "1.0", location),
                                  reply("Claude", "1.0.0.0", "Claude"), reply("Claude", "1.0.0.0", R"(\WindowsApps\x)"),
                                  std::string(R"({"Name":"Claude","Version":"1.0.0.0"})"),
                                  std::string(R"({"Name":"Claude","Version":1,"InstallLocation":"C:\\x"})"),
                                  std::string(R"(["Claude"])"), std::string(""), std::string("garbage")}) {
    EXPECT_EQ(claude_appx_install(env, text, tree), std::nullopt) << text;
  }
}

TEST(FindClaudeDesktopInstall, TheStoreQueryComesFirstAndAnyFailureFallsBack) {
  const testing::WindowsTree tree;
  tree.file(R"(C:\Users\u\AppData\Local\AnthropicClaude\app-0.9.0\claude.exe)");
  const ExecutableInfo classic{ExecutableStatus::found, R"(C:\Users\u\AppData\Local\AnthropicClaude\app-0.9.0\claude.exe)",
                               "0.9.0"};
  std::string seen_script;
  // Captures seen_script by reference so the sent script can be checked, and the answer by value
  // so each runner owns its reply.
  const auto answering = [&](std::string answer) -> PowerShellRunner {
    return [&seen_script, answer](std::string_view script) -> Result<std::string> {
      seen_script = std::string(script);
      return answer;
    };
  };
  EXPECT_EQ(find_claude_desktop_install(env, answering(reply("Claude", "1.0.3218.0", location)), tree),
            (ExecutableInfo{ExecutableStatus::found, location, "1.0.3218.0"}));
  EXPECT_EQ(seen_script, claude_store_query_script);
  // An empty reply falls back to the per-user install, whose version comes from its `app-0.9.0`
  // folder.
  EXPECT_EQ(find_claude_desktop_install(env, answering(""), tree), classic);
  const PowerShellRunner failing = [](std::string_view) -> Result<std::string> {
    return fail("VERSION_FAILED", "已找到桌面应用，但无法读取安装包版本。", true);
  };
  // A runner error falls back the same way instead of being passed on.
  EXPECT_EQ(find_claude_desktop_install(env, failing, tree), classic);
}

}  // namespace
}  // namespace velquor::discovery
