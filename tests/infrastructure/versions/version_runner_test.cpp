/*
 * Tests the version runner: reading a version from an agent's output, building the command and
 * environment an agent is started with, running that command under output and time limits, and the
 * hidden PowerShell command. The helpers build a Linux snapshot and an environment reader over a
 * fixed map. The VersionRun fixture writes a FakeProgram into a temp folder, starts it through
 * agent_command with none of the test's own variables, and passes a pid file as the second
 * argument. The hang test uses that pid file to check that the grandchild has ended too.
 */
#include "infrastructure/versions/version_runner.hpp"

#include <gtest/gtest.h>

#include <map>

#include "infrastructure/versions/agent_command.hpp"
#include "platform/build_target.hpp"
#include "platform/process/fake_program.hpp"

namespace velquor::versions {
namespace {

using testing::FakeProgram;
using testing::TempFolder;

// Gives a Linux x86_64 snapshot with the given PATH entries; the tests overwrite os or vars where
// they need another platform.
AgentEnvironment linux_env(std::vector<std::string> path = {}) {
  AgentEnvironment env;
  env.path = std::move(path);
  env.os = "linux";
  env.arch = "x86_64";
  return env;
}

// The lambda owns the map, and std::less<> lets find take the string_view without building a
// string. A name that is absent gives nullopt, while a name set to "" (LANG below) gives an empty
// string, so the two cases stay distinct.
EnvironmentReader reader(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

std::optional<std::string> parsed(AgentId agent, std::string_view out, std::string_view err = {}) {
  return parse_version_output(agent, out, err);
}

// The cases fix the rules. Codex takes a "codex-cli " or "codex " marker, or a bare version on a
// line after a banner. Claude Code needs "(Claude Code)" with that exact case. Two or four parts,
// a capital V and a leading zero are refused. stdout wins over stderr, and stderr is read only
// when stdout has no version. An invalid UTF-8 line before the version is skipped, but an invalid
// byte on the version line refuses it. WorkBuddy has no rule, so it gets nothing.
TEST(ParseVersionOutput, FindsTheFirstVersionLineByTheAgentsRules) {
  const struct {
    AgentId agent;
    std::string_view out;
    std::string_view err;
    // nullopt means that no version is accepted for this output.
    std::optional<std::string> version;
  } cases[] = {
      {AgentId::codex, "codex-cli 0.46.0\n", "", "0.46.0"},
      {AgentId::codex, "codex 0.40.0", "", "0.40.0"},
      {AgentId::claude_code, "2.0.14 (Claude Code)\r\n", "", "2.0.14"},
      {AgentId::claude_code, "2.0.1 (claude code)", "", std::nullopt},
      {AgentId::opencode, "opencode v1.0.3", "", "1.0.3"},
      {AgentId::deepseek_harness, "dsh 0.3.0-rc.1", "", "0.3.0-rc.1"},
      {AgentId::codex, "Welcome to Codex!\n\n  0.9.1  \n", "", "0.9.1"},
      {AgentId::codex, "1.2\n1.2.3.4\nV1.2.3\n01.2.3", "", std::nullopt},
      {AgentId::codex, "vv1.2.3-beta.1+abc", "", "1.2.3-beta.1+abc"},
      {AgentId::opencode, "", "warning: old node\nv2.1.0\n", "2.1.0"},
      {AgentId::opencode, "3.0.0", "2.1.0", "3.0.0"},
      {AgentId::codex, "\xFF\xFE\n2.0.0\n", "", "2.0.0"},
      {AgentId::codex, "2.0.0\xFF", "", std::nullopt},
      {AgentId::workbuddy, "codex-cli 1.0.0", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Joins stdout and stderr with "|" so a failing case can be told apart in the log.
    SCOPED_TRACE(std::string(c.out) + "|" + std::string(c.err));
    EXPECT_EQ(parsed(c.agent, c.out, c.err), c.version);
  }
  // "1.2.3-" is 6 bytes, plus 74 'a' makes exactly 80. That length is accepted, and one more byte
  // is refused.
  const std::string eighty = "1.2.3-" + std::string(74, 'a');
  ASSERT_EQ(eighty.size(), 80u);
  EXPECT_EQ(parsed(AgentId::codex, eighty), eighty);
  EXPECT_EQ(parsed(AgentId::codex, eighty + "a"), std::nullopt);
  // The marker does not count towards the 80 bytes.
  EXPECT_EQ(parsed(AgentId::codex, "codex-cli " + eighty), eighty);
}

// The child gets none of Velquor's variables unless they are listed. HOME and LANG, including
// LANG's empty value, pass through, while SECRET_TOKEN and Velquor's own PATH do not.
TEST(AgentCommand, BuildsTheChildsEnvironmentFromNothing) {
  AgentEnvironment env = linux_env({"/usr/local/bin", "/opt/tools"});
  env.vars = {{"CODEX_HOME", "/home/me/.codex"}, {"XDG_CONFIG_HOME", "/home/me/.config"}};
  const auto own = reader({{"HOME", "/home/me"}, {"LANG", ""}, {"SECRET_TOKEN", "x"}, {"PATH", "/evil"}});
  const platform::ProcessSpec spec = agent_command("/home/me/.npm-global/bin/codex", env, own);
  EXPECT_EQ(spec.program, "/home/me/.npm-global/bin/codex");
  EXPECT_TRUE(spec.arguments.empty());
  ASSERT_TRUE(spec.working_directory.has_value());
  // PATH puts the program's own folder first, then the snapshot's entries, then fixed POSIX
  // folders. /usr/local/bin appears twice because the snapshot and the fixed list both hold it.
  // The auto-update and colour switches are always added.
  const platform::EnvironmentBlock expected = {
      {"HOME", "/home/me"},
      {"LANG", ""},
      {"CODEX_HOME", "/home/me/.codex"},
      {"XDG_CONFIG_HOME", "/home/me/.config"},
      {"PATHEXT", ".COM;.EXE;.BAT;.CMD"},
      {"PATH", "/home/me/.npm-global/bin:/usr/local/bin:/opt/tools:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
      {"NO_COLOR", "1"},
      {"DISABLE_AUTOUPDATER", "1"},
      {"OPENCODE_DISABLE_AUTOUPDATE", "true"},
      {"OPENCODE_DISABLE_MODELS_FETCH", "true"},
  };
  EXPECT_EQ(spec.environment, expected);
}

TEST(AgentCommand, FollowsWindowsRulesForAWindowsSnapshot) {
  // The ';' inside the second entry is what forces quoting in the joined Path below.
  AgentEnvironment env = linux_env({"C:\\Program Files\\nodejs", "C:\\odd;folder"});
  env.os = "windows";
  env.vars = {{"APPDATA", "C:\\Users\\me\\AppData\\Roaming"}};
  const auto own = reader({{"USERPROFILE", "C:\\Users\\me"}, {"PATHEXT", ".EXE"}, {"SystemRoot", "C:\\Windows"}});
  // A Windows-style ChildEnvironment looks names up without regard to case, so "pathext" and
  // "Path" find whatever spelling agent_command used.
  ChildEnvironment child(paths::PathStyle::windows);
  const platform::ProcessSpec spec = agent_command("C:\\Users\\me\\AppData\\Roaming\\npm\\codex.cmd", env, own);
  ASSERT_TRUE(spec.environment.has_value());
  for (const auto& [name, value] : *spec.environment) child.set(name, value);
  EXPECT_EQ(*child.find("pathext"), ".EXE");  // Velquor's own is kept when set
  // Entries are joined with ';'. The entry holding ';' is wrapped in double quotes, and the
  // program's folder appears both first and last.
  EXPECT_EQ(*child.find("Path"),
            "C:\\Users\\me\\AppData\\Roaming\\npm;C:\\Program Files\\nodejs;\"C:\\odd;folder\";"
            "C:\\Users\\me\\AppData\\Roaming\\npm");

  // An entry holding a double quote cannot be quoted. PATH is then left out entirely rather than
  // joined wrongly, and PATHEXT falls back to the default because the empty reader has none.
  env.path.push_back("C:\\bad\"folder");
  const platform::ProcessSpec unjoinable = agent_command("C:\\x\\codex.exe", env, reader({}));
  ChildEnvironment second(paths::PathStyle::windows);
  for (const auto& [name, value] : *unjoinable.environment) second.set(name, value);
  EXPECT_EQ(second.find("PATH"), nullptr);
  EXPECT_EQ(*second.find("PATHEXT"), ".COM;.EXE;.BAT;.CMD");
}

// On Windows the second set replaces the first and keeps the later spelling "PATH". On POSIX,
// "Path" and "PATH" are two separate variables.
TEST(ChildEnvironment, ReplacesByNameWithoutCaseOnlyOnWindows) {
  ChildEnvironment windows(paths::PathStyle::windows);
  windows.set("Path", "a");
  windows.set("PATH", "b");
  EXPECT_EQ(windows.entries(), (platform::EnvironmentBlock{{"PATH", "b"}}));
  ChildEnvironment posix(paths::PathStyle::posix);
  posix.set("Path", "a");
  posix.set("PATH", "b");
  EXPECT_EQ(posix.entries().size(), 2u);
}

// A snapshot of this system with nothing on its PATH.
AgentEnvironment own_system_env() {
  AgentEnvironment env = linux_env();
  // Takes the build platform's os, so agent_command applies the separator and PATH rules of the
  // system the test actually runs on.
  env.os = std::string(platform::build_os);
  return env;
}

class VersionRun : public ::testing::Test {
 protected:
  Result<std::string> run(AgentId agent, const FakeProgram& program,
                          std::chrono::milliseconds deadline = version_run_limit) {
    // An empty reader keeps the test's own environment out of the child.
    platform::ProcessSpec command = agent_command(program.write(folder_ / "tool"), own_system_env(), reader({}));
    // Replaces the arguments. FakeProgram's if_argument(1, "--version") checks the first one, and
    // hang_with_child writes the grandchild's pid to the second.
    command.arguments = {"--version", pid_file().string()};
    return run_version_command(agent, command, version_limits(deadline));
  }
  std::filesystem::path pid_file() const { return folder_ / "grandchild.pid"; }

  TempFolder folder_;
};

TEST_F(VersionRun, GivesEachOutcomeItsError) {
  // 8186 spaces plus "1.2.3\n" is 8192 bytes, which is accepted. One more space makes 8193 and
  // hits VERSION_OUTPUT_LIMIT. 8193 NUL bytes on stderr alone hit the limit too, even though
  // stdout holds a good version.
  const std::string spaces(8186, ' ');
  const struct {
    FakeProgram program;
    std::optional<std::string> version;
    std::string_view code;
  } cases[] = {
      {FakeProgram().if_argument(1, "--version").print("codex-cli 0.46.0\n"), "0.46.0", ""},
      {FakeProgram().print_error("0.46.0\n"), "0.46.0", ""},
      {FakeProgram().print(spaces + "1.2.3\n"), "1.2.3", ""},
      {FakeProgram().print(spaces + " 1.2.3\n"), std::nullopt, "VERSION_OUTPUT_LIMIT"},
      {FakeProgram().print_error(std::string(8193, '\0')).print("1.2.3\n"), std::nullopt, "VERSION_OUTPUT_LIMIT"},
      {FakeProgram().print("codex-cli 0.46.0\n").exit_with(1), std::nullopt, "VERSION_EXIT_FAILED"},
      {FakeProgram().print("no version here\n"), std::nullopt, "VERSION_FORMAT"},
      {FakeProgram().print("codex-cli 0.46.0\377\n"), std::nullopt, "VERSION_FORMAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.value_or(std::string(c.code)));
    const auto outcome = run(AgentId::codex, c.program);
    // A nonzero exit fails even with a valid version printed, and every failure here is expected
    // to be retryable.
    if (c.version) {
      EXPECT_EQ(outcome, Result<std::string>(*c.version));
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().code, c.code);
      EXPECT_TRUE(outcome.error().retryable);
    }
  }
}

TEST_F(VersionRun, AHangIsEndedWithEverythingItStarted) {
  // The deadline passed here is 300 ms, yet the expected message below is fixed text naming 15
  // seconds. The message therefore does not follow the deadline.
  const auto outcome = run(AgentId::codex, FakeProgram().hang_with_child(pid_file()), std::chrono::milliseconds(300));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, "VERSION_TIMEOUT");
  EXPECT_EQ(outcome.error().message, "版本检测超过 15 秒，已终止。");
  // Waits until the grandchild has written its pid, then checks that that process no longer
  // exists, so ending the run must reach the whole tree.
  EXPECT_TRUE(testing::process_gone(testing::wait_for_pid_file(pid_file())));
}

TEST_F(VersionRun, AProgramThatCannotStartIsReportedSo) {
  // Nothing is written at "missing". The run uses the default limits and fails at start, not at
  // the exit or format checks.
  platform::ProcessSpec command = agent_command((folder_ / "missing").string(), own_system_env(), reader({}));
  const auto outcome = run_version_command(AgentId::codex, command);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, "VERSION_START_FAILED");
}

TEST(HiddenPowerShell, NeedsSystemRootAndPassesTheFileOnlyThroughItsVariable) {
  // With no SystemRoot argument and none in the reader, the call fails with VERSION_FAILED before
  // anything is started.
  const auto without = run_hidden_powershell("Write-Output 1", std::nullopt, reader({}));
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().code, "VERSION_FAILED");

  const platform::ProcessSpec spec =
      hidden_powershell_command("C:\\Windows", "(Get-Item x).VersionInfo", std::string("C:\\a 'b'\\Claude.exe"));
  EXPECT_EQ(spec.program, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(spec.arguments, (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                                      "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; "
                                                      "(Get-Item x).VersionInfo"}));
  EXPECT_EQ(spec.environment,
            (platform::EnvironmentBlock{{"SystemRoot", "C:\\Windows"},
                                        {"WINDIR", "C:\\Windows"},
                                        {"PSModulePath", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules"},
                                        {"VELQUOR_VERSION_FILE", "C:\\a 'b'\\Claude.exe"}}));
  EXPECT_EQ(spec.standard_error, platform::OutputMode::discard);
  EXPECT_FALSE(spec.working_directory.has_value());
}

// Output is returned byte for byte, including the padding and CRLF. Output only on stderr gives an
// empty success, because stderr is discarded. Non-UTF-8 bytes and a nonzero exit both give
// VERSION_FAILED.
TEST(HiddenPowerShell, TakesTheOutputUnchangedAndRefusesWhatIsNotUtf8) {
  // A stand-in PowerShell where SystemRoot says; on POSIX the backslashes of the joined path are
  // part of one file name inside the folder.
  TempFolder root;
  const std::string system_root = (root / "Windows").string();
  // Only the program path is needed here: the fake is written exactly where the command will look
  // for powershell.exe under system_root.
  const std::string program = hidden_powershell_command(system_root, "", std::nullopt).program;
  if (platform::build_os != "windows") {
    ASSERT_EQ(std::filesystem::path(program).parent_path(), root.path());
  }
  const auto run = [&](const FakeProgram& fake) {
    EXPECT_EQ(fake.write(program), program);
    return run_hidden_powershell("script", std::nullopt, reader({{"SystemRoot", system_root}}));
  };
  EXPECT_EQ(run(FakeProgram().print(" 1.0.3218.0 \r\n")), Result<std::string>(" 1.0.3218.0 \r\n"));
  EXPECT_EQ(run(FakeProgram().print_error("only errors\n")), Result<std::string>(""));
  EXPECT_EQ(run(FakeProgram().print("\377")).error().code, "VERSION_FAILED");
  EXPECT_EQ(run(FakeProgram().print("1.0\n").exit_with(1)).error().code, "VERSION_FAILED");
}

}  // namespace
}  // namespace velquor::versions
