/*
 * Exercises the Windows side of the command-line lookup against a WindowsTree. It covers the order
 * in which find_agent_executable walks PATH folders, launcher extensions, home tool folders and
 * npm folders, and how npm_bin_dirs builds its folder list, including a prefix read from the home
 * .npmrc. read_npmrc_value is tested on raw text to pin down its line and trimming rules.
 */
#include "infrastructure/discovery/executable_lookup.hpp"

#include <gtest/gtest.h>

#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

namespace fs = std::filesystem;
using testing::windows_env;
using Paths = std::vector<std::string>;

// Success result with found status; the lookups in this file report no version.
ExecutableInfo found_at(std::string path, std::optional<std::string> version = std::nullopt) {
  return ExecutableInfo{ExecutableStatus::found, std::move(path), std::move(version)};
}

// A package.json with the harness package name and a dotted version, which lets an npx entry
// qualify.
constexpr std::string_view good_manifest = R"({"name":"@deepseek-ai/dsh","version":"0.4.1"})";

// Folder order outranks extension order, so C:\first's codex.bat beats C:\second's codex.exe. The
// opencode.exe in C:\first is a folder and is passed over for C:\second's opencode.cmd.
TEST(FindAgentExecutableWindows, FolderOrderGoesBeforeNameOrder) {
  const testing::WindowsTree tree;
  tree.file(R"(C:\first\codex.bat)");
  tree.file(R"(C:\second\codex.cmd)");
  tree.file(R"(C:\second\codex.exe)");
  tree.folder(R"(C:\first\opencode.exe)");
  tree.file(R"(C:\second\opencode.cmd)");
  tree.file(R"(C:\second\claude)");  // no extension: never tried on Windows
  const AgentEnvironment env = windows_env(R"(C:\Users\u)", {}, {R"(C:\first)", R"(C:\second)"});
  EXPECT_EQ(find_agent_executable(env, AgentId::codex, tree), found_at(R"(C:\first\codex.bat)"));
  EXPECT_EQ(find_agent_executable(env, AgentId::opencode, tree), found_at(R"(C:\second\opencode.cmd)"));
  // No claude file with a launcher extension exists anywhere, so the result is the not-found
  // default.
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_code, tree), ExecutableInfo{});
  const AgentEnvironment later = windows_env(R"(C:\Users\u)", {}, {R"(C:\second)"});
  // Within one folder .exe is tried before .cmd, so codex.exe wins once C:\first is dropped.
  EXPECT_EQ(find_agent_executable(later, AgentId::codex, tree), found_at(R"(C:\second\codex.exe)"));
}

// With PATH empty, the npm folder under APPDATA and the home tool folders are searched; the
// expected texts show home subfolders joined with '/'.
TEST(FindAgentExecutableWindows, HomeToolFoldersThenNpmFolders) {
  const testing::WindowsTree tree;
  tree.file(R"(C:\Users\u\AppData\Roaming\npm\claude.cmd)");
  tree.file(R"(C:\Users\u\.opencode\bin\opencode.exe)");
  tree.file(R"(C:\Users\u\scoop\shims\codex.exe)");
  const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"APPDATA", R"(C:\Users\u\AppData\Roaming)"}});
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_code, tree), found_at(R"(C:\Users\u\AppData\Roaming\npm\claude.cmd)"));
  EXPECT_EQ(find_agent_executable(env, AgentId::opencode, tree), found_at(R"(C:\Users\u\.opencode/bin\opencode.exe)"));
  EXPECT_EQ(find_agent_executable(env, AgentId::codex, tree), found_at(R"(C:\Users\u\scoop/shims\codex.exe)"));
}

TEST(FindAgentExecutableWindows, HarnessFallsBackToTheNpxCacheThenTheDesktopApp) {
  const testing::WindowsTree tree;
  const std::string local = R"(C:\Users\u\AppData\Local)";
  const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", local}});
  // No npx entry and no desktop app, so nothing is found.
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree), ExecutableInfo{});

  const std::string entry = local + R"(\npm-cache\_npx\abc)";
  tree.file(entry + R"(\node_modules\@deepseek-ai\dsh\package.json)", good_manifest);
  tree.file(entry + R"(\node_modules\.bin\dsh)");
  // A launcher without an extension does not count on Windows, so an entry holding only .bin\dsh
  // is passed over.
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree), ExecutableInfo{});
  tree.file(entry + R"(\node_modules\.bin\dsh.cmd)");
  // Adding dsh.cmd makes the entry qualify, and the .cmd path is reported.
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree),
            found_at(local + R"(\npm-cache\_npx\abc\node_modules\.bin\dsh.cmd)"));
}

TEST(NpmBinDirs, ListsTheKnownFoldersInOrder) {
  const testing::WindowsTree tree;
  tree.file(R"(C:\Users\u\.npmrc)", "prefix=D:\\npm-global\n");
  const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"APPDATA", R"(C:\R)"},
                                                             {"LOCALAPPDATA", R"(C:\L)"},
                                                             {"NVM_SYMLINK", R"(C:\nvm\nodejs)"},
                                                             {"ProgramFiles", R"(C:\Program Files)"}});
  // The expected order is APPDATA's npm, three LOCALAPPDATA subfolders, the home shims folder,
  // NVM_SYMLINK, ProgramFiles' nodejs, and last the .npmrc prefix.
  EXPECT_EQ(npm_bin_dirs(env, tree),
            (Paths{R"(C:\R\npm)", R"(C:\L\Microsoft/WinGet/Links)", R"(C:\L\pnpm)", R"(C:\L\Volta/bin)",
                   R"(C:\Users\u\scoop/shims)", R"(C:\nvm\nodejs)", R"(C:\Program Files\nodejs)", R"(D:\npm-global)"}));
  // Without a home, the home folder and .npmrc drop out, and the relative LOCALAPPDATA value adds
  // nothing, leaving only APPDATA's npm.
  EXPECT_EQ(npm_bin_dirs(windows_env(std::nullopt, {{"APPDATA", R"(C:\R)"}, {"LOCALAPPDATA", "L"}}), tree),
            (Paths{R"(C:\R\npm)"}));
  AgentEnvironment posix = env;
  posix.os = "linux";
  // On a non-Windows os the list is empty.
  EXPECT_TRUE(npm_bin_dirs(posix, tree).empty());
}

TEST(NpmBinDirs, ThePrefixFolderComesFromABoundedValidNpmrc) {
  struct Case {
    std::string npmrc;
    std::optional<std::string> prefix;
  };
  // Pads a case to exactly 65536 bytes: the 12-byte first line plus 65524 spaces.
  const std::string big_tail(65536 - std::string_view("prefix=C:\\x\n").size(), ' ');
  // The last prefix line wins, with trailing spaces trimmed; the key is case-sensitive; matching
  // quotes are stripped but mixed quotes are refused; a '~' value, an empty value and an invalid
  // UTF-8 value are refused; a 65536-byte file is read, while one byte more is refused.
  for (const Case& c : std::vector<Case>{
           {"prefix=C:\\top\nother=1\r\nprefix = C:\\end \r\n", R"(C:\end)"},
           {"PREFIX=C:\\upper\n", std::nullopt},
           {"prefix='C:\\quoted'\n", R"(C:\quoted)"},
           {"prefix=\"C:\\double\"", R"(C:\double)"},
           {"prefix='C:\\mixed\"", std::nullopt},
           {"prefix=~/npm\n", std::nullopt},
           {"prefix=\n", std::nullopt},
           {"prefix=C:\\\xFF\n", std::nullopt},
           {"prefix=C:\\x\n" + big_tail, R"(C:\x)"},
           {"prefix=C:\\x\n" + big_tail + " ", std::nullopt},
       }) {
    const testing::WindowsTree tree;
    tree.file(R"(C:\Users\u\.npmrc)", c.npmrc);
    const Paths dirs = npm_bin_dirs(windows_env(R"(C:\Users\u)"), tree);
    // Only home is set, so its shims folder is always the first entry.
    ASSERT_GE(dirs.size(), 1u);
    // A second entry can only be the prefix folder.
    EXPECT_EQ(dirs.size() == 2 ? std::optional(dirs[1]) : std::nullopt, c.prefix) << c.npmrc.substr(0, 40);
  }
  const testing::WindowsTree tree;
  tree.folder(R"(C:\Users\u\.npmrc)");
  // A .npmrc that is a folder is ignored, leaving just the shims folder.
  EXPECT_EQ(npm_bin_dirs(windows_env(R"(C:\Users\u)"), tree), (Paths{R"(C:\Users\u\scoop/shims)"}));
}

TEST(ReadNpmrcValue, TheLastPrefixLineWins) {
  // A later prefix line overrides an earlier one, and lines for other keys do not interfere.
  EXPECT_EQ(read_npmrc_value("prefix=a\nprefix=b"), "b");
  EXPECT_EQ(read_npmrc_value("prefix=a\nprefix=b\nfoo=c"), "b");
  // Blanks around the key are skipped, and the value is split at the first '=', so 'x=y' keeps its
  // inner '='.
  EXPECT_EQ(read_npmrc_value("\xEF\xBB\xBF\xEF\xBB\xBF  prefix\t= x=y \r\n"), "x=y");
  // '=' with nothing after it gives an empty value, which npm_bin_dirs then refuses.
  EXPECT_EQ(read_npmrc_value("prefix ="), "");
  // A line without '=', a differently cased key and a ';' comment line are all ignored.
  EXPECT_EQ(read_npmrc_value("prefix\nPrefix=x\n; prefix=y"), std::nullopt);
  EXPECT_EQ(read_npmrc_value(""), std::nullopt);
  // Unicode white space is trimmed too (U+3000).
  EXPECT_EQ(read_npmrc_value("\xE3\x80\x80prefix=\xE3\x80\x80z\xE3\x80\x80"), "z");
}

}  // namespace
}  // namespace velquor::discovery
