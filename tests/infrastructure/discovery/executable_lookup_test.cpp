#include "infrastructure/discovery/executable_lookup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::windows_env;
using Paths = std::vector<std::string>;

ExecutableInfo found_at(std::string path, std::optional<std::string> version = std::nullopt) {
  return ExecutableInfo{ExecutableStatus::found, std::move(path), std::move(version)};
}

// A small launcher script, as the tools install them.
void script(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "#!/bin/sh\necho 1.0.0\n");
  ::chmod(path.c_str(), 0755);
}

AgentEnvironment posix_env(const TempFolder& tmp, std::vector<std::string> path) {
  AgentEnvironment env;
  env.os = "linux";
  env.arch = "x86_64";
  env.home = (tmp / "home").string();
  env.path = std::move(path);
  return env;
}

TEST(FindAgentExecutablePosix, TakesTheFirstRegularFileAlongTheFolders) {
  TempFolder tmp;
  const std::string a = (tmp / "a").string(), b = (tmp / "b").string(), c = (tmp / "c").string();
  fs::create_directories(tmp / "a/codex");  // a folder of that name is passed over
  fs::create_symlink(tmp / "missing", tmp / "a/opencode");  // so is a dangling link
  script(tmp / "b/codex");
  script(tmp / "c/codex");
  script(tmp / "c/real-opencode");
  fs::create_symlink(tmp / "c/real-opencode", tmp / "c/opencode");
  const AgentEnvironment env = posix_env(tmp, {a, b, c});
  EXPECT_EQ(find_agent_executable(env, AgentId::codex), found_at(b + "/codex"));
  EXPECT_EQ(find_agent_executable(env, AgentId::opencode), found_at(c + "/opencode"));
}

TEST(FindAgentExecutablePosix, PathFoldersComeBeforeTheHomeToolFolders) {
  TempFolder tmp;
  script(tmp / "home/.local/bin/claude");
  script(tmp / "home/.bun/bin/dsh");
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {}), AgentId::claude_code),
            found_at((tmp / "home/.local/bin/claude").string()));
  script(tmp / "bin/claude");
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {(tmp / "bin").string()}), AgentId::claude_code),
            found_at((tmp / "bin/claude").string()));
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {}), AgentId::deepseek_harness),
            found_at((tmp / "home/.bun/bin/dsh").string()));
}

TEST(FindAgentExecutablePosix, DesktopAgentsAreNeverLookedForInPath) {
  TempFolder tmp;
  script(tmp / "bin/WorkBuddy.exe");
  script(tmp / "bin/workbuddy");
  script(tmp / "bin/claude");
  const AgentEnvironment env = posix_env(tmp, {(tmp / "bin").string()});
  EXPECT_EQ(find_agent_executable(env, AgentId::workbuddy), ExecutableInfo{});
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_desktop), ExecutableInfo{});
  AgentEnvironment no_home = env;
  no_home.home.reset();
  EXPECT_EQ(find_agent_executable(no_home, AgentId::claude_code), found_at((tmp / "bin/claude").string()));
}

// An _npx entry holding the DeepSeek Harness package.
void npx_entry(const fs::path& entry, std::string_view manifest, bool launcher = true) {
  fs::create_directories(entry / "node_modules/@deepseek-ai/dsh");
  testing::write_file(entry / "node_modules/@deepseek-ai/dsh/package.json", manifest);
  if (launcher) script(entry / "node_modules/.bin/dsh");
}

constexpr std::string_view good_manifest = R"({"name":"@deepseek-ai/dsh","version":"0.4.1"})";

TEST(HarnessNpxCli, TheNewestQualifyingEntryWins) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  const auto now = std::chrono::system_clock::now();
  const auto aged = [&](const fs::path& entry, int seconds_ago) {
    ASSERT_TRUE(files::native_file_system().set_modified_time(entry, files::file_time_of(now - std::chrono::seconds(seconds_ago))));
  };
  npx_entry(npx / "old", good_manifest);
  npx_entry(npx / "newer", good_manifest);
  npx_entry(npx / "newest-latest", R"({"name":"@deepseek-ai/dsh","version":"latest"})");
  npx_entry(npx / "newest-case", R"({"name":"@DeepSeek-ai/dsh","version":"1.0.0"})");
  const std::string padded = R"({"name":"@deepseek-ai/dsh","version":"1.0.0","pad":")";
  npx_entry(npx / "newest-big", padded + std::string(65537 - padded.size() - 2, 'x') + "\"}");
  ASSERT_EQ(fs::file_size(npx / "newest-big/node_modules/@deepseek-ai/dsh/package.json"), 65537u);
  npx_entry(npx / "newest-no-launcher", good_manifest, false);
  aged(npx / "old", 300);
  aged(npx / "newer", 200);
  for (const char* name : {"newest-latest", "newest-case", "newest-big", "newest-no-launcher"}) aged(npx / name, 10);

  const AgentEnvironment env = posix_env(tmp, {});
  const ExecutableInfo expected = found_at((npx / "newer/node_modules/.bin/dsh").string());
  EXPECT_EQ(harness_npx_cli(env), expected);
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness), expected);

  // The cache variables come first.
  npx_entry(tmp / "cache/_npx/x", good_manifest);
  AgentEnvironment cached = env;
  cached.vars = {{"npm_config_cache", (tmp / "cache").string()}};
  EXPECT_EQ(harness_npx_cli(cached), found_at((tmp / "cache/_npx/x/node_modules/.bin/dsh").string()));
}

TEST(HarnessNpxCli, AFifoInPlaceOfAPackageJsonIsPassedOverWithoutWaiting) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  fs::create_directories(npx / "fifo/node_modules/@deepseek-ai/dsh");
  ASSERT_EQ(::mkfifo((npx / "fifo/node_modules/@deepseek-ai/dsh/package.json").c_str(), 0600), 0);
  script(npx / "fifo/node_modules/.bin/dsh");
  npx_entry(npx / "older", good_manifest);
  ASSERT_TRUE(files::native_file_system().set_modified_time((npx / "older"), files::file_time_of(std::chrono::system_clock::now() - std::chrono::hours(1))));
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), found_at((npx / "older/node_modules/.bin/dsh").string()));
}

TEST(HarnessNpxCli, OnlyTheFirst512EntriesOfTheListingTakePart) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  fs::create_directories(npx);
  const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
  for (int i = 0; i < 520; ++i) {
    const fs::path entry = npx / ("e" + std::to_string(i));
    fs::create_directory(entry);
    ASSERT_TRUE(files::native_file_system().set_modified_time(entry, files::file_time_of(start + std::chrono::seconds(i))));
  }
  // Only the entry that the listing reports 513th is a real package, and it is the newest of all.
  const auto listing = files::native_file_system().list_directory(npx);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 520u);
  const fs::path beyond = npx / (*listing)[512]->name;
  npx_entry(beyond, good_manifest);
  ASSERT_TRUE(files::native_file_system().set_modified_time(beyond, files::file_time_of(std::chrono::system_clock::now())));
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), std::nullopt);

  const fs::path within = npx / (*listing)[511]->name;
  npx_entry(within, good_manifest);
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), found_at((within / "node_modules/.bin/dsh").string()));
}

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
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_code, tree), ExecutableInfo{});
  const AgentEnvironment later = windows_env(R"(C:\Users\u)", {}, {R"(C:\second)"});
  EXPECT_EQ(find_agent_executable(later, AgentId::codex, tree), found_at(R"(C:\second\codex.exe)"));
}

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
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree), ExecutableInfo{});

  const std::string entry = local + R"(\npm-cache\_npx\abc)";
  tree.file(entry + R"(\node_modules\@deepseek-ai\dsh\package.json)", good_manifest);
  tree.file(entry + R"(\node_modules\.bin\dsh)");
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness, tree), ExecutableInfo{});
  tree.file(entry + R"(\node_modules\.bin\dsh.cmd)");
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
  EXPECT_EQ(npm_bin_dirs(env, tree),
            (Paths{R"(C:\R\npm)", R"(C:\L\Microsoft/WinGet/Links)", R"(C:\L\pnpm)", R"(C:\L\Volta/bin)",
                   R"(C:\Users\u\scoop/shims)", R"(C:\nvm\nodejs)", R"(C:\Program Files\nodejs)", R"(D:\npm-global)"}));
  EXPECT_EQ(npm_bin_dirs(windows_env(std::nullopt, {{"APPDATA", R"(C:\R)"}, {"LOCALAPPDATA", "L"}}), tree),
            (Paths{R"(C:\R\npm)"}));
  AgentEnvironment posix = env;
  posix.os = "linux";
  EXPECT_TRUE(npm_bin_dirs(posix, tree).empty());
}

TEST(NpmBinDirs, ThePrefixFolderComesFromABoundedValidNpmrc) {
  struct Case {
    std::string npmrc;
    std::optional<std::string> prefix;
  };
  const std::string big_tail(65536 - std::string_view("prefix=C:\\x\n").size(), ' ');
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
    ASSERT_GE(dirs.size(), 1u);
    EXPECT_EQ(dirs.size() == 2 ? std::optional(dirs[1]) : std::nullopt, c.prefix) << c.npmrc.substr(0, 40);
  }
  const testing::WindowsTree tree;
  tree.folder(R"(C:\Users\u\.npmrc)");
  EXPECT_EQ(npm_bin_dirs(windows_env(R"(C:\Users\u)"), tree), (Paths{R"(C:\Users\u\scoop/shims)"}));
}

TEST(ReadNpmrcValue, TheLastPrefixLineWins) {
  EXPECT_EQ(read_npmrc_value("prefix=a\nprefix=b"), "b");
  EXPECT_EQ(read_npmrc_value("prefix=a\nprefix=b\nfoo=c"), "b");
  EXPECT_EQ(read_npmrc_value("\xEF\xBB\xBF\xEF\xBB\xBF  prefix\t= x=y \r\n"), "x=y");
  EXPECT_EQ(read_npmrc_value("prefix ="), "");
  EXPECT_EQ(read_npmrc_value("prefix\nPrefix=x\n; prefix=y"), std::nullopt);
  EXPECT_EQ(read_npmrc_value(""), std::nullopt);
  // Unicode white space is trimmed too (U+3000).
  EXPECT_EQ(read_npmrc_value("\xE3\x80\x80prefix=\xE3\x80\x80z\xE3\x80\x80"), "z");
}

}  // namespace
}  // namespace velquor::discovery
