/*
 * Checks the Windows desktop-app finders against a WindowsTree that maps Windows paths onto a
 * temporary folder. It also checks the dotted-version parsing and comparison that the finders use
 * to rank installs. Each finder is expected to return an ExecutableInfo with found status, the
 * path text exactly as it was joined (sometimes mixing '\' and '/'), and a version only where one
 * could be read. find_agent_executable must agree with the matching finder. The shared env fixes a
 * home, LOCALAPPDATA and ProgramFiles, and later tests vary PATH, relative variable values and the
 * os field.
 */
#include "infrastructure/discovery/desktop_installs.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "infrastructure/discovery/asar_builder.hpp"
#include "infrastructure/discovery/dotted_version.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

using testing::windows_env;
// Selects Windows path rules for claude_store_folder_version, whose inputs below are backslash
// paths.
constexpr auto win = paths::PathStyle::windows;

const std::string L = R"(C:\Users\u\AppData\Local)";
const std::string PF = R"(C:\Program Files)";
// Every finder test roots its installs under these two variables; the relative-variable test below
// shows they must be absolute to be followed.
const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", L}, {"ProgramFiles", PF}});

// Builds the result a finder reports on success: found status, the path text, and an optional
// version.
ExecutableInfo installed(std::string path, std::optional<std::string> version = std::nullopt) {
  return ExecutableInfo{ExecutableStatus::found, std::move(path), std::move(version)};
}

// Produces an app.asar whose package.json carries the given name and version; the default name is
// the one find_harness_desktop accepts, and another name makes that install be passed over.
std::string harness_archive(std::string_view name = "@deepseek-ai/dsh-desktop", std::string_view version = "0.3.0") {
  return testing::asar_with_package(R"({"name":")" + std::string(name) + R"(","version":")" + std::string(version) + "\"}");
}

// Each part must fit in 32 unsigned bits, so 4294967295 passes and 4294967296 fails. Accepted text
// comes back unchanged, so '+' signs and leading zeros survive.
TEST(ParseDottedVersion, AcceptsThreeOrFourUnsigned32BitParts) {
  for (const char* text : {"1.2.3", "1.0.211.0", "0.0.0", "4294967295.0.0", "+1.02.3", "01.2.3.4"}) {
    EXPECT_EQ(parse_dotted_version(text), text);
  }
  // Surrounding white space, including a trailing multibyte space, is trimmed before parsing.
  EXPECT_EQ(parse_dotted_version(" \t1.2.3\xE3\x80\x80"), "1.2.3");
  // Refused: two or five parts, empty parts, a trailing dot, a suffix, a sign with no digits, a
  // minus sign, letters, and inner spaces.
  for (const char* text : {"1.2", "1.2.3.4.5", "1..3", "1.2.3.", "1.2.3-beta", "1.2.99999999999", "4294967296.0.0", "+.1.2",
                           "-1.2.3", "1.2.+", "", "a.b.c", "1. 2.3"}) {
    EXPECT_EQ(parse_dotted_version(text), std::nullopt) << text;
  }
}

// Returns whether the first version is greater, comparing numbers rather than text: 10 > 9 makes
// 0.10.1 win even though '1' sorts before '9' as a character.
TEST(CompareDottedVersions, ComparesPartByPart) {
  EXPECT_TRUE(compare_dotted_versions("0.10.1", "0.9.2"));
  EXPECT_FALSE(compare_dotted_versions("0.9.2", "0.10.1"));
  // When the leading parts are equal, the extra fourth part makes the longer version greater.
  EXPECT_TRUE(compare_dotted_versions("1.2.3.1", "1.2.3"));
  EXPECT_FALSE(compare_dotted_versions("1.2.3", "1.2.3"));
  // Leading zeros and a plus sign do not change a part's value, so 01.2.3 equals 1.2.3 and is not
  // greater.
  EXPECT_FALSE(compare_dotted_versions("01.2.3", "1.2.3"));
  EXPECT_TRUE(compare_dotted_versions("+2.0.0", "1.9.9"));
}

TEST(ClaudeStoreFolderVersion, ReadsTheVersionOutOfThePackageName) {
  // The version is what follows the case-sensitive 'Claude_' prefix, up to the next underscore if
  // there is one.
  EXPECT_EQ(claude_store_folder_version(win, R"(C:\Program Files\WindowsApps\Claude_1.0.3218.0_x64__pzs8sxrjxfjjc)"),
            "1.0.3218.0");
  EXPECT_EQ(claude_store_folder_version(win, R"(C:\P\Claude_1.2.3)"), "1.2.3");
  // A name whose first segment is not a dotted version yields none, and so does a bare drive root
  // with no folder name.
  EXPECT_EQ(claude_store_folder_version(win, R"(C:\P\Claude_pzs8sxrjxfjjc)"), std::nullopt);
  EXPECT_EQ(claude_store_folder_version(win, R"(C:\P\claude_1.2.3_x64)"), std::nullopt);
  EXPECT_EQ(claude_store_folder_version(win, R"(C:\)"), std::nullopt);
  // claude_package_install still reports such a folder as installed, just without a version.
  EXPECT_EQ(claude_package_install(win, R"(C:\P\Claude_pzs8sxrjxfjjc)"), installed(R"(C:\P\Claude_pzs8sxrjxfjjc)"));
}

TEST(FindClaudeDesktop, TheGreatestVersionedFolderWithAnExecutableWins) {
  const testing::WindowsTree tree;
  const std::string root = L + R"(\AnthropicClaude)";
  tree.file(root + R"(\app-0.9.2\claude.exe)");
  tree.folder(root + R"(\app-0.10.1)");
  tree.file(root + R"(\app-0.10.1-beta\claude.exe)");
  tree.file(root + R"(\app-1.2\claude.exe)");
  EXPECT_EQ(find_claude_desktop(env, tree), installed(root + R"(\app-0.9.2\claude.exe)", "0.9.2"));
  tree.file(root + R"(\app-0.10.1\claude.exe)");
  EXPECT_EQ(find_claude_desktop(env, tree), installed(root + R"(\app-0.10.1\claude.exe)", "0.10.1"));
  tree.file(root + R"(\app-1.2.3.4\claude.exe)");
  EXPECT_EQ(find_claude_desktop(env, tree), installed(root + R"(\app-1.2.3.4\claude.exe)", "1.2.3.4"));
  // The generic lookup for claude_desktop returns exactly what the finder returns.
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_desktop, tree), *find_claude_desktop(env, tree));
}

TEST(FindClaudeDesktop, VersionedFoldersBeatTheRootExecutable) {
  const testing::WindowsTree tree;
  const std::string root = L + R"(\Programs\Claude)";
  tree.file(root + R"(\Claude.exe)");
  // The root executable alone counts as installed, without a version; the expected text shows the
  // relative folder joined with '/'.
  EXPECT_EQ(find_claude_desktop(env, tree), installed(L + R"(\Programs/Claude\Claude.exe)"));
  tree.file(root + R"(\app-1.0.0\claude.exe)");
  // A valid versioned folder outranks the root executable and brings its version.
  EXPECT_EQ(find_claude_desktop(env, tree), installed(L + R"(\Programs/Claude\app-1.0.0\claude.exe)", "1.0.0"));
}

TEST(FindClaudeDesktop, StoreFoldersUnderProgramFiles) {
  const testing::WindowsTree tree;
  const std::string package = PF + R"(\WindowsApps\Claude_1.0.3218.0_x64__pzs8sxrjxfjjc)";
  tree.file(package + R"(\app\Claude.exe)");
  // A WindowsApps folder without the Claude_ prefix is ignored, even though it holds the same
  // relative program path.
  tree.file(PF + R"(\WindowsApps\Other_1.0.0.0_x64__abc\app\Claude.exe)");
  // The version comes from the package folder's name, not from the program.
  EXPECT_EQ(find_claude_desktop(env, tree), installed(package + R"(\app/Claude.exe)", "1.0.3218.0"));
}

TEST(FindClaudeDesktop, FallsBackToThePackageDataFolder) {
  const testing::WindowsTree tree;
  EXPECT_EQ(find_claude_desktop(env, tree), std::nullopt);
  // With nothing on disk, the generic lookup gives the default, not-found ExecutableInfo.
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_desktop, tree), ExecutableInfo{});
  tree.folder(L + R"(\Packages\Claude_pzs8sxrjxfjjc)");
  // The package data folder alone marks an install; the folder itself is the reported path and no
  // version is given.
  EXPECT_EQ(find_claude_desktop(env, tree), installed(L + R"(\Packages\Claude_pzs8sxrjxfjjc)"));
}

TEST(FindHarnessDesktop, NeedsTheExecutableAndItsOwnArchive) {
  const testing::WindowsTree tree;
  const std::string first = L + R"(\Programs\DeepSeek Harness)";
  const std::string second = L + R"(\Programs\deepseek-harness)";
  const std::string machine = PF + R"(\DeepSeek Harness)";
  tree.file(first + R"(\DeepSeek Harness.exe)");  // no archive
  tree.file(second + R"(\DeepSeek Harness.exe)");
  tree.file(second + R"(\resources\app.asar)", harness_archive("@genie/workbuddy-desktop"));
  // The first folder lacks an archive and the second's archive names another package, so neither
  // qualifies.
  EXPECT_EQ(find_harness_desktop(env, tree), std::nullopt);
  tree.file(machine + R"(\DeepSeek Harness.exe)");
  tree.file(machine + R"(\resources\app.asar)", harness_archive());
  const ExecutableInfo expected = installed(machine + R"(\DeepSeek Harness.exe)", "0.3.0");
  // The machine-wide install qualifies, and its version comes from the archive's package.json.
  EXPECT_EQ(find_harness_desktop(env, tree), expected);
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree), expected);
}

TEST(FindHarnessDesktop, RelativeVariablesNeverResolveAgainstTheWorkingFolder) {
  const testing::WindowsTree tree;
  // "Local" and "PF" would name folders under the working folder; neither is looked at.
  for (const std::string folder : {R"(Local\Programs\DeepSeek Harness)", R"(PF\DeepSeek Harness)"}) {
    tree.file(folder + R"(\DeepSeek Harness.exe)");
    tree.file(folder + R"(\resources\app.asar)", harness_archive());
  }
  for (const std::string folder : {R"(Local\Programs\WorkBuddy)", R"(PF\WorkBuddy)"}) tree.file(folder + R"(\WorkBuddy.exe)");
  const AgentEnvironment relative = windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", "Local"}, {"ProgramFiles", "PF"}});
  // With LOCALAPPDATA unset and ProgramFiles relative, no candidate folder remains, so nothing is
  // found.
  ASSERT_TRUE(find_harness_desktop(windows_env(R"(C:\Users\u)", {{"ProgramFiles", "PF"}}), tree) == std::nullopt);
  EXPECT_EQ(find_harness_desktop(relative, tree), std::nullopt);
  // The same refusal holds for the workbuddy and claude finders.
  EXPECT_EQ(find_workbuddy_desktop(relative, tree), std::nullopt);
  EXPECT_EQ(find_claude_desktop(relative, tree), std::nullopt);
}

TEST(FindWorkbuddyDesktop, AnUnreadableArchiveOnlyLosesTheVersion) {
  const testing::WindowsTree tree;
  const std::string folder = L + R"(\Programs\WorkBuddy)";
  tree.file(folder + R"(\WorkBuddy.exe)");
  // The program alone is an install; with no archive there is no version.
  EXPECT_EQ(find_workbuddy_desktop(env, tree), installed(folder + R"(\WorkBuddy.exe)"));
  tree.file(folder + R"(\resources\app.asar)",
            testing::asar_with_package(R"({"name":"@genie/workbuddy-desktop","version":"2.1.0"})"));
  // A readable archive adds its package version, and the generic lookup agrees.
  EXPECT_EQ(find_workbuddy_desktop(env, tree), installed(folder + R"(\WorkBuddy.exe)", "2.1.0"));
  EXPECT_EQ(find_agent_executable(env, AgentId::workbuddy, tree), installed(folder + R"(\WorkBuddy.exe)", "2.1.0"));
}

#ifndef _WIN32  // Windows has no FIFOs among its files
// A FIFO at the archive path must not block the read; the install is still reported, only without
// a version.
TEST(FindWorkbuddyDesktop, AFifoInPlaceOfTheArchiveOnlyLosesTheVersion) {
  const testing::WindowsTree tree;
  const std::string folder = L + R"(\Programs\WorkBuddy)";
  tree.file(folder + R"(\WorkBuddy.exe)");
  tree.folder(folder + R"(\resources)");
  // mkfifo works on the host path, so the Windows path is mapped through tree.local first.
  ASSERT_EQ(::mkfifo(tree.local(folder + R"(\resources\app.asar)").c_str(), 0600), 0);
  EXPECT_EQ(find_workbuddy_desktop(env, tree), installed(folder + R"(\WorkBuddy.exe)"));
}
#endif

TEST(FindWorkbuddyDesktop, APathFolderHoldingTheExecutableIsACandidate) {
  const testing::WindowsTree tree;
  tree.file(R"(D:\tools\WorkBuddy.exe)");
  tree.folder(R"(D:\other\WorkBuddy.exe)");
  const AgentEnvironment with_path = windows_env(std::nullopt, {}, {R"(D:\other)", R"(D:\tools)"});
  // PATH folders are tried in order; D:\other comes first, but its WorkBuddy.exe is a folder, so
  // the file in D:\tools is taken.
  EXPECT_EQ(find_workbuddy_desktop(with_path, tree), installed(R"(D:\tools\WorkBuddy.exe)"));
  // With no home, no variables and no PATH, there is nowhere to look.
  EXPECT_EQ(find_workbuddy_desktop(windows_env(std::nullopt), tree), std::nullopt);
}

TEST(DesktopFinders, OtherSystemsReportNotInstalled) {
  const testing::WindowsTree tree;
  AgentEnvironment linux_env = env;
  linux_env.os = "linux";
  // With os set to linux, the Windows finders report nothing even though the tree and variables
  // are unchanged.
  EXPECT_EQ(find_claude_desktop(linux_env, tree), std::nullopt);
  EXPECT_EQ(find_harness_desktop(linux_env, tree), std::nullopt);
  EXPECT_EQ(find_workbuddy_desktop(linux_env, tree), std::nullopt);
  // home_applications_dirs joins the home text with '/Applications' and leaves its backslashes as
  // they are.
  EXPECT_EQ(home_applications_dirs(linux_env), std::vector<std::string>{R"(C:\Users\u/Applications)"});
  linux_env.home.reset();
  // With no home there is no folder to list.
  EXPECT_TRUE(home_applications_dirs(linux_env).empty());
}

}  // namespace
}  // namespace velquor::discovery
