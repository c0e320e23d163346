/*
 * Tests how capture_agent_environment builds an AgentEnvironment from an environment reader plus
 * an os and arch name, and how environment_dir and environment_info read that result back. Readers
 * backed by a map stand in for the process environment: the Windows reader matches names
 * regardless of case, and the POSIX one in the linux test matches them exactly. The tests pin down
 * which variable supplies home, which names are kept in vars and under what spelling, and how PATH
 * is split on each system. They also pin which values environment_dir accepts as folders, and that
 * the overload with no arguments reads the real process environment.
 */
#include "infrastructure/environment/agent_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/record/writer.hpp"
#include "platform/build_target.hpp"
#include "platform/environment.hpp"
#include "platform/scoped_variable.hpp"

namespace velquor {
namespace {

// The Windows process environment: names compare without regard to case.
EnvironmentReader windows_reader(std::map<std::string, std::string> variables) {
  // The map is moved into the reader, so the reader owns it. A lookup walks every entry in map
  // order and returns the first whose name matches without regard to case.
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, value] : variables) {
      // Sizes are compared first because std::equal with three iterators reads as many chars of
      // name as key has.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    return std::nullopt;
  };
}

AgentEnvironment capture_windows(std::map<std::string, std::string> variables) {
  // The os and arch are fixed so the tests do not depend on the machine that runs them.
  return capture_agent_environment(windows_reader(std::move(variables)), "windows", "x86_64");
}

TEST(CaptureAgentEnvironment, WindowsTakesUserProfileAsItIsAndIgnoresHome) {
  // On windows HOME is ignored even when set, and with no USERPROFILE home is nullopt. An empty or
  // relative USERPROFILE is kept exactly as given.
  EXPECT_EQ(capture_windows({{"HOME", "C:\\h"}}).home, std::nullopt);
  EXPECT_EQ(capture_windows({{"USERPROFILE", ""}}).home, "");
  EXPECT_EQ(capture_windows({{"USERPROFILE", " relative "}}).home, " relative ");
  EXPECT_EQ(capture_windows({{"USERPROFILE", "C:\\Users\\u"}}).home, "C:\\Users\\u");
}

TEST(CaptureAgentEnvironment, KeepsOnlyTheListedVariablesAsSpelled) {
  const AgentEnvironment env =
      capture_windows({{"CODEX_HOME", ""}, {"Path", "C:\\x"}, {"npm_config_cache", "C:\\cache"}, {"OTHER", "1"},
                       {"programfiles", "C:\\Program Files"}, {"codex_sqlite_home", "D:\\db"}});
  // Kept names take the capture's own spelling, not the reader's: "codex_sqlite_home" and
  // "programfiles" are found through the case-blind reader but stored as listed. OTHER is dropped.
  // npm_config_cache appears under both spellings, and Path feeds env.path instead of vars.
  const std::map<std::string, std::string, std::less<>> expected = {{"CODEX_HOME", ""},
                                                                    {"CODEX_SQLITE_HOME", "D:\\db"},
                                                                    {"NPM_CONFIG_CACHE", "C:\\cache"},
                                                                    {"ProgramFiles", "C:\\Program Files"},
                                                                    {"npm_config_cache", "C:\\cache"}};
  EXPECT_EQ(env.vars, expected);
  EXPECT_EQ(env.path, std::vector<std::string>{"C:\\x"});
}

TEST(CaptureAgentEnvironment, WindowsPathKeepsTheAbsoluteQuotedPieces) {
  // Pieces split at semicolons outside double quotes. ".", "bin" and the empty piece between ";;"
  // are dropped, as is "\tools", which has no drive. The quoted piece loses its quotes but keeps
  // its inner semicolon, and the repeated C:\Windows is kept.
  const AgentEnvironment env = capture_windows({{"PATH", R"(C:\Windows;.;bin;;"C:\Program Files\a;b";\tools;C:\Windows)"}});
  EXPECT_EQ(env.path, (std::vector<std::string>{R"(C:\Windows)", R"(C:\Program Files\a;b)", R"(C:\Windows)"}));
  // With no PATH at all the list is simply empty.
  EXPECT_TRUE(capture_windows({}).path.empty());
}

TEST(EnvironmentDir, OnlyAnAbsoluteNonEmptyValueIsAFolder) {
  const AgentEnvironment env = capture_windows(
      {{"CODEX_HOME", ""}, {"DSH_HOME", "codex-home"}, {"APPDATA", "C:codex"}, {"LOCALAPPDATA", "D:/cfg/codex/"},
       {"ProgramFiles", R"(\\server\share)"}});
  // An empty value, a relative name and the drive-relative "C:codex" are refused. A drive path
  // with forward slashes and a trailing slash, and a UNC share, come back exactly as stored.
  EXPECT_EQ(environment_dir(env, "CODEX_HOME"), std::nullopt);
  EXPECT_EQ(environment_dir(env, "DSH_HOME"), std::nullopt);
  EXPECT_EQ(environment_dir(env, "APPDATA"), std::nullopt);
  EXPECT_EQ(environment_dir(env, "LOCALAPPDATA"), "D:/cfg/codex/");
  EXPECT_EQ(environment_dir(env, "ProgramFiles"), R"(\\server\share)");
  // A name absent from vars also yields nullopt.
  EXPECT_EQ(environment_dir(env, "NVM_SYMLINK"), std::nullopt);
  EXPECT_EQ(environment_dir(env, "codex_home"), std::nullopt);  // keys are exact
}

TEST(EnvironmentInfo, JoinsSystemAndArchitecture) {
  const EnvironmentInfo info = environment_info(capture_windows({}));
  // The label joins os and arch with the text shown, and the compact JSON writes os, arch and
  // label in that order with no spaces.
  EXPECT_EQ(info, (EnvironmentInfo{"windows", "x86_64", "windows 原生 · x86_64"}));
  EXPECT_EQ(record::to_compact_json(info), R"({"os":"windows","arch":"x86_64","label":"windows 原生 · x86_64"})");
}

TEST(CaptureAgentEnvironment, PosixTakesHomeAndSplitsPathAtColons) {
  const std::map<std::string, std::string> variables = {
      {"HOME", "/home/u"}, {"USERPROFILE", "C:\\Users\\u"}, {"PATH", "/usr/bin:bin::/opt/x:/usr/bin"},
      {"XDG_CONFIG_HOME", "/home/u/.config"}};
  const AgentEnvironment env = capture_agent_environment(
      [&](std::string_view name) -> std::optional<std::string> {
        // This is a plain map lookup, so names match by exact case.
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional(found->second);
      },
      "linux", "x86_64");
  // On linux HOME is taken and USERPROFILE ignored. PATH splits at colons, dropping the relative
  // "bin" and the empty piece while keeping the repeated /usr/bin.
  EXPECT_EQ(env.home, "/home/u");
  EXPECT_EQ(env.path, (std::vector<std::string>{"/usr/bin", "/opt/x", "/usr/bin"}));
  EXPECT_EQ(environment_dir(env, "XDG_CONFIG_HOME"), "/home/u/.config");
  EXPECT_EQ(env.vars.count("npm_config_cache"), 0u);  // names are case-sensitive here
}

TEST(CaptureAgentEnvironment, ThisBuildReadsTheProcessEnvironment) {
  const bool windows = platform::build_os == "windows";
  const char* codex_home = windows ? "C:\\velquor-codex-home" : "/tmp/velquor-codex-home";
  // The ScopedVariable objects live only inside this lambda, so CODEX_HOME is set and DSH_HOME
  // cleared just while the capture runs.
  const AgentEnvironment env = [&] {
    testing::ScopedVariable codex("CODEX_HOME", codex_home);
    testing::ScopedVariable harness("DSH_HOME", std::nullopt);
    return capture_agent_environment();
  }();
  EXPECT_EQ(env.os, windows ? "windows" : "linux");
  // The arch is expected to be x86_64 on both systems.
  EXPECT_EQ(env.arch, "x86_64");
  // Home is compared with whatever the platform reader returns, so this check holds whether or not
  // that variable is set on the machine.
  EXPECT_EQ(env.home, platform::read_environment_variable(windows ? "USERPROFILE" : "HOME"));
  EXPECT_EQ(environment_dir(env, "CODEX_HOME"), codex_home);
  // A cleared variable leaves no entry at all, unlike the empty CODEX_HOME kept in the second
  // test.
  EXPECT_EQ(env.vars.count("DSH_HOME"), 0u);
}

}  // namespace
}  // namespace velquor
