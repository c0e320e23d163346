/*
 * Checks detect_agent_version on fake installs. OwnHome makes a temporary home and a single PATH
 * folder that holds FakeProgram executables. quick() supplies ProbeServices with a 2 s version
 * limit and a PowerShell hook that fails any test off Windows that reaches it. VersionFlags holds
 * one busy flag per agent: a probe is refused while its flag is set, and the tests check that a
 * finished probe leaves it clear. WindowsProbe reads files from a mapped Windows tree through
 * services.fs and logs each PowerShell script and file argument, replying through whichever answer
 * function the test set.
 */
#include "infrastructure/versions/version_probe.hpp"

#include <gtest/gtest.h>

#include "infrastructure/discovery/asar_builder.hpp"
#include "infrastructure/discovery/windows_tree.hpp"
#include "platform/build_target.hpp"
#include "platform/process/fake_program.hpp"

namespace velquor::versions {
namespace {

using contract::AgentEdition;
using contract::VersionProbeStatus;
using testing::FakeProgram;
using testing::TempFolder;

// A snapshot of this system whose only PATH folder holds the fake programs, with an empty home.
struct OwnHome {
  TempFolder folder;
  AgentEnvironment env;
  OwnHome() {
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(folder / "bin");
    env.home = (folder / "home").string();
    env.path = {(folder / "bin").string()};
    // The build OS is used so that program lookup follows the host platform.
    env.os = std::string(platform::build_os);
    env.arch = "x86_64";
  }
  // Writes the fake program into the PATH folder and returns its full path, which tests compare
  // with the reported path.
  std::string tool(std::string_view name, const FakeProgram& program) { return program.write(folder / "bin" / name); }
};

ProbeServices quick() {
  ProbeServices services;
  services.version_limits = version_limits(std::chrono::milliseconds(2000));
  // Only Windows probes may run PowerShell; any call made here records a test failure and returns
  // a retryable VERSION_FAILED.
  services.powershell = [](std::string_view, const std::optional<std::string>&) -> Result<std::string> {
    ADD_FAILURE() << "no PowerShell off Windows";
    return fail("VERSION_FAILED", "", true);
  };
  return services;
}

// The call itself must succeed, because probe failures are reported inside the status. value_or
// hands back an empty status so the test can go on to its other checks.
contract::AgentVersionStatus probe(VersionFlags& flags, const AgentEnvironment& env, AgentId agent,
                                   const ProbeServices& services = quick()) {
  auto status = detect_agent_version(flags, env, agent, services);
  EXPECT_TRUE(status.has_value());
  return status.value_or(contract::AgentVersionStatus{});
}

// Even with PATH empty, the fixed system folders are still searched. The result must be
// not_installed with the cli edition, and the agent's flag must be left clear.
TEST(DetectAgentVersion, NothingInstalledStartsNothing) {
  OwnHome home;
  home.env.path.clear();  // the fixed system folders still hold no such tools
  VersionFlags flags{};
  const auto status = probe(flags, home.env, AgentId::opencode);
  EXPECT_EQ(status.agent_id, AgentId::opencode);
  EXPECT_EQ(status.status, VersionProbeStatus::not_installed);
  EXPECT_EQ(status.path, std::nullopt);
  EXPECT_EQ(status.version, std::nullopt);
  EXPECT_EQ(status.edition, AgentEdition::cli);
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_TRUE(status.checked_at.ends_with("+00:00")) << status.checked_at;
  EXPECT_FALSE(flags[agent_index(AgentId::opencode)]);
}

TEST(DetectAgentVersion, AsksACommandLineAgentForItsVersion) {
  OwnHome home;
  // The fake prints only when its first argument is --version and NO_COLOR is 1, so success proves
  // the probe passes both. The version is then cut out of "codex-cli 0.46.0".
  const std::string codex =
      home.tool("codex", FakeProgram().if_argument(1, "--version").if_variable("NO_COLOR", "1").print("codex-cli 0.46.0\n"));
  // Exit code 3 fails the probe with VERSION_EXIT_FAILED even though the output holds a usable
  // version.
  home.tool("claude", FakeProgram().print("2.0.14 (Claude Code)\n").exit_with(3));
  VersionFlags flags{};
  const auto status = probe(flags, home.env, AgentId::codex);
  EXPECT_EQ(status.status, VersionProbeStatus::success);
  EXPECT_EQ(status.version, "0.46.0");
  EXPECT_EQ(status.path, codex);
  EXPECT_EQ(status.edition, AgentEdition::cli);

  const auto failed = probe(flags, home.env, AgentId::claude_code);
  EXPECT_EQ(failed.status, VersionProbeStatus::failed);
  EXPECT_EQ(failed.version, std::nullopt);
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(failed.error->code, "VERSION_EXIT_FAILED");
  for (const auto& flag : flags) EXPECT_FALSE(flag);
}

// A flag the probe did not set stays set after a refusal, and other agents can still be probed.
// Once the flag is cleared, the same agent probes normally.
TEST(DetectAgentVersion, ASecondProbeOfTheSameAgentIsRefusedAndChangesNothing) {
  OwnHome home;
  home.tool("opencode", FakeProgram().print("opencode 1.0.3\n"));
  home.tool("codex", FakeProgram().print("0.46.0\n"));
  VersionFlags flags{};
  flags[agent_index(AgentId::opencode)] = true;  // a probe of opencode under way
  const auto refused = detect_agent_version(flags, home.env, AgentId::opencode, quick());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "VERSION_BUSY");
  EXPECT_EQ(refused.error().message, "该 Agent 正在检测版本，请稍候。");
  EXPECT_TRUE(refused.error().retryable);
  EXPECT_TRUE(flags[agent_index(AgentId::opencode)]);
  EXPECT_EQ(probe(flags, home.env, AgentId::codex).version, "0.46.0");
  flags[agent_index(AgentId::opencode)] = false;
  EXPECT_EQ(probe(flags, home.env, AgentId::opencode).version, "1.0.3");
}

TEST(DetectAgentVersion, AHungVersionCommandFailsTheProbeAndLeavesNothingRunning) {
  OwnHome home;
  const auto pid_file = home.folder / "grandchild.pid";
  // The fake hangs and starts a child that writes its pid. After the 300 ms limit, the timeout
  // must also end that grandchild and clear the busy flag.
  home.tool("dsh", FakeProgram().hang_with_child(pid_file));
  VersionFlags flags{};
  ProbeServices services = quick();
  services.version_limits = version_limits(std::chrono::milliseconds(300));
  const auto status = probe(flags, home.env, AgentId::deepseek_harness, services);
  EXPECT_EQ(status.status, VersionProbeStatus::failed);
  ASSERT_TRUE(status.error.has_value());
  EXPECT_EQ(status.error->code, "VERSION_TIMEOUT");
  EXPECT_EQ(status.desktop_version, std::nullopt);
  EXPECT_TRUE(testing::process_gone(testing::wait_for_pid_file(pid_file)));
  EXPECT_FALSE(flags[agent_index(AgentId::deepseek_harness)]);
}

// Windows installations, on a mapped tree, with a stand-in for Windows PowerShell.
class WindowsProbe : public ::testing::Test {
 protected:
  const std::string L = R"(C:\Users\u\AppData\Local)";
  const std::string R = R"(C:\Users\u\AppData\Roaming)";
  const AgentEnvironment env =
      testing::windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", L}, {"APPDATA", R}, {"ProgramFiles", R"(C:\Program Files)"}});
  testing::WindowsTree tree;
  std::vector<std::string> scripts;
  std::vector<std::optional<std::string>> files;
  std::function<Result<std::string>(std::string_view)> answer;

  // File lookups read the mapped tree. The PowerShell hook logs the script and file before it
  // delegates to answer, so tests can count calls and inspect what was passed.
  ProbeServices services() {
    ProbeServices services = quick();
    services.fs = &tree;
    services.powershell = [this](std::string_view script, const std::optional<std::string>& file) {
      scripts.emplace_back(script);
      files.push_back(file);
      return answer(script);
    };
    return services;
  }
  contract::AgentVersionStatus run(AgentId agent) {
    VersionFlags flags{};
    return probe(flags, env, agent, services());
  }
};

// The package query's JSON already holds the Version, so it is the only script run.
TEST_F(WindowsProbe, ClaudeDesktopFromTheStoreNeedsNoFurtherScript) {
  tree.file(R"(C:\Program Files\WindowsApps\Claude_1.0.3218.0_x64__abc\app\Claude.exe)");
  answer = [](std::string_view) -> Result<std::string> {
    return std::string(
        R"({"Name":"Claude","Version":"1.0.3218.0","InstallLocation":"C:\\Program Files\\WindowsApps\\Claude_1.0.3218.0_x64__abc"})");
  };
  const auto status = run(AgentId::claude_desktop);
  EXPECT_EQ(status.status, VersionProbeStatus::success);
  EXPECT_EQ(status.version, "1.0.3218.0");
  EXPECT_EQ(status.edition, AgentEdition::desktop);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("$p = Get-AppxPackage -Name Claude"));
}

// The package query fails, so the probe falls back to file_version_script, passing the exe path as
// the second file argument. Trailing spaces and CRLF are trimmed, and so are the leading bytes in
// the second case. A two-part or blank reply gives installed_unknown with no error.
TEST_F(WindowsProbe, ClaudeDesktopsFileVersionIsReadThroughItsVariable) {
  const std::string exe = L + R"(\Programs\Claude\Claude.exe)";
  tree.file(exe);
  const struct {
    std::string output;
    VersionProbeStatus status;
    std::optional<std::string> version;
  } cases[] = {
      {"0.13.64 \r\n", VersionProbeStatus::success, "0.13.64"},
      {"\xEF\xBB\xBF" "0.13.64\r\n", VersionProbeStatus::success, "0.13.64"},
      {"0.13\r\n", VersionProbeStatus::installed_unknown, std::nullopt},
      {"  \r\n", VersionProbeStatus::installed_unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    scripts.clear();
    files.clear();
    answer = [&c](std::string_view script) -> Result<std::string> {
      if (script == file_version_script) return c.output;
      return fail("VERSION_FAILED", "x", true);  // no Store package
    };
    const auto status = run(AgentId::claude_desktop);
    EXPECT_EQ(status.status, c.status);
    EXPECT_EQ(status.version, c.version);
    EXPECT_EQ(status.error, std::nullopt);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], L + R"(\Programs/Claude\Claude.exe)");
  }
}

// Only the package folder exists and the query returns nothing, so the install is known but its
// version is not.
TEST_F(WindowsProbe, ClaudeDesktopAsAStorePackageFolderOnlyIsInstalledUnknown) {
  tree.folder(L + R"(\Packages\Claude_pzs8sxrjxfjjc)");
  answer = [](std::string_view) -> Result<std::string> { return std::string(); };
  const auto status = run(AgentId::claude_desktop);
  EXPECT_EQ(status.status, VersionProbeStatus::installed_unknown);
  EXPECT_EQ(scripts.size(), 1u);
}

// With the exe present but no version source, the probe fails with VERSION_FAILED and runs no
// PowerShell script.
TEST_F(WindowsProbe, WorkBuddyWithoutAVersionFailsWithoutAProcess) {
  tree.file(L + R"(\Programs\WorkBuddy\WorkBuddy.exe)");
  const auto status = run(AgentId::workbuddy);
  EXPECT_EQ(status.status, VersionProbeStatus::failed);
  ASSERT_TRUE(status.error.has_value());
  EXPECT_EQ(status.error->code, "VERSION_FAILED");
  EXPECT_EQ(status.edition, AgentEdition::desktop);
  EXPECT_TRUE(scripts.empty());
}

// The .cmd launcher cannot run, so the version is read from the package.json in node_modules.
TEST_F(WindowsProbe, CodexInstalledByNpmFallsBackToItsPackageFile) {
  // The launcher cannot run here (as when Node.js is missing), so the version run fails.
  tree.file(R + R"(\npm\codex.cmd)", "@echo off\r\n");
  tree.file(R + R"(\npm\node_modules\@openai\codex\package.json)", R"({"name":"@openai/codex","version":"0.47.0"})");
  const auto status = run(AgentId::codex);
  EXPECT_EQ(status.status, VersionProbeStatus::success);
  EXPECT_EQ(status.version, "0.47.0");
  EXPECT_EQ(status.error, std::nullopt);

  // "latest" is not a version, so the fallback is refused and the run error is reported instead.
  tree.file(R + R"(\npm\node_modules\@openai\codex\package.json)", R"({"version":"latest"})");
  const auto latest = run(AgentId::codex);
  EXPECT_EQ(latest.status, VersionProbeStatus::failed);
  ASSERT_TRUE(latest.error.has_value());
  // On Windows cmd.exe starts and ends with an error code for the missing batch file.
  EXPECT_EQ(latest.error->code, platform::build_os == "windows" ? "VERSION_EXIT_FAILED" : "VERSION_START_FAILED");

  // A package file padded past 64 KiB is not used, so the probe fails.
  tree.file(R + R"(\npm\node_modules\@openai\codex\package.json)",
            R"({"version":"0.47.0","pad":")" + std::string(65536, 'x') + "\"}");
  EXPECT_EQ(run(AgentId::codex).status, VersionProbeStatus::failed);
}

// The desktop version comes from the package inside app.asar. With only the desktop install
// present, the edition is desktop and the version equals desktop_version.
TEST_F(WindowsProbe, HarnessReportsItsDesktopVersionBesideTheCommandLineOne) {
  const std::string folder = L + R"(\Programs\DeepSeek Harness)";
  tree.file(folder + R"(\DeepSeek Harness.exe)");
  tree.file(folder + R"(\resources\app.asar)",
            testing::asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop","version":"0.3.0"})"));
  const auto desktop = run(AgentId::deepseek_harness);
  EXPECT_EQ(desktop.status, VersionProbeStatus::success);
  EXPECT_EQ(desktop.edition, AgentEdition::desktop);
  EXPECT_EQ(desktop.version, "0.3.0");
  EXPECT_EQ(desktop.desktop_version, "0.3.0");

  // Once the cli launcher is found it is preferred, so its failed run sets the status, while
  // desktop_version is still reported.
  tree.file(R + R"(\npm\dsh.cmd)");  // found first, but cannot run here
  const auto cli = run(AgentId::deepseek_harness);
  EXPECT_EQ(cli.edition, AgentEdition::cli);
  EXPECT_EQ(cli.status, VersionProbeStatus::failed);
  EXPECT_EQ(cli.desktop_version, "0.3.0");
}

}  // namespace
}  // namespace velquor::versions
