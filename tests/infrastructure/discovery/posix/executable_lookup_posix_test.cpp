// The POSIX lookup: launchers found by their execute permission, through symbolic links, and
// DeepSeek Harness's npx cache entries (with a FIFO among them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "infrastructure/discovery/executable_lookup.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Success result with found status; these lookups report no version.
ExecutableInfo found_at(std::string path, std::optional<std::string> version = std::nullopt) {
  return ExecutableInfo{ExecutableStatus::found, std::move(path), std::move(version)};
}

// A small launcher script, as the tools install them.
void script(const fs::path& path) {
  // Creates parent folders and writes the script, which is then given mode 0755 so the
  // execute-permission check passes.
  fs::create_directories(path.parent_path());
  testing::write_file(path, "#!/bin/sh\necho 1.0.0\n");
  ::chmod(path.c_str(), 0755);
}

// A Linux snapshot with home under the temp folder and the given PATH list; vars stay empty.
AgentEnvironment posix_env(const TempFolder& tmp, std::vector<std::string> path) {
  AgentEnvironment env;
  env.os = "linux";
  env.arch = "x86_64";
  env.home = (tmp / "home").string();
  env.path = std::move(path);
  return env;
}

// Folders a, b and c are on PATH in that order. For codex, a's folder is skipped and b's script
// wins over c's. For opencode, a's dangling link is skipped and c's link to a script counts; it is
// reported at the link's path, not its target's.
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
  // With PATH empty, the home .local/bin folder supplies claude.
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {}), AgentId::claude_code),
            found_at((tmp / "home/.local/bin/claude").string()));
  script(tmp / "bin/claude");
  // A PATH folder holding claude is preferred over the home folder.
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {(tmp / "bin").string()}), AgentId::claude_code),
            found_at((tmp / "bin/claude").string()));
  // The harness launcher is found in the home .bun/bin folder.
  EXPECT_EQ(find_agent_executable(posix_env(tmp, {}), AgentId::deepseek_harness),
            found_at((tmp / "home/.bun/bin/dsh").string()));
}

TEST(FindAgentExecutablePosix, DesktopAgentsAreNeverLookedForInPath) {
  TempFolder tmp;
  script(tmp / "bin/WorkBuddy.exe");
  script(tmp / "bin/workbuddy");
  script(tmp / "bin/claude");
  const AgentEnvironment env = posix_env(tmp, {(tmp / "bin").string()});
  // Executable scripts in PATH named like the desktop apps are not taken on Linux.
  EXPECT_EQ(find_agent_executable(env, AgentId::workbuddy), ExecutableInfo{});
  EXPECT_EQ(find_agent_executable(env, AgentId::claude_desktop), ExecutableInfo{});
  AgentEnvironment no_home = env;
  no_home.home.reset();
  // Without a home, PATH lookup still works for the command-line agents.
  EXPECT_EQ(find_agent_executable(no_home, AgentId::claude_code), found_at((tmp / "bin/claude").string()));
}

// An _npx entry holding the DeepSeek Harness package.
void npx_entry(const fs::path& entry, std::string_view manifest, bool launcher = true) {
  // Lays out an npx entry holding the harness package; the launcher is optional, so entries
  // without one can be tested.
  fs::create_directories(entry / "node_modules/@deepseek-ai/dsh");
  testing::write_file(entry / "node_modules/@deepseek-ai/dsh/package.json", manifest);
  if (launcher) script(entry / "node_modules/.bin/dsh");
}

constexpr std::string_view good_manifest = R"({"name":"@deepseek-ai/dsh","version":"0.4.1"})";

// Entries compete by modification time. The four newest each break one rule: a non-dotted version,
// a differently cased name, a manifest over 65536 bytes, or no launcher. So 'newer', 200 seconds
// old, beats 'old', at 300.
TEST(HarnessNpxCli, TheNewestQualifyingEntryWins) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  const auto now = std::chrono::system_clock::now();
  // Applied only after every entry is laid out, so the times set here are the ones compared.
  const auto aged = [&](const fs::path& entry, int seconds_ago) {
    ASSERT_TRUE(files::native_file_system().set_modified_time(entry, files::file_time_of(now - std::chrono::seconds(seconds_ago))));
  };
  npx_entry(npx / "old", good_manifest);
  npx_entry(npx / "newer", good_manifest);
  npx_entry(npx / "newest-latest", R"({"name":"@deepseek-ai/dsh","version":"latest"})");
  npx_entry(npx / "newest-case", R"({"name":"@DeepSeek-ai/dsh","version":"1.0.0"})");
  const std::string padded = R"({"name":"@deepseek-ai/dsh","version":"1.0.0","pad":")";
  // Builds exactly 65537 bytes: padded, then the x's, then the two closing characters, one byte
  // over 65536.
  npx_entry(npx / "newest-big", padded + std::string(65537 - padded.size() - 2, 'x') + "\"}");
  ASSERT_EQ(fs::file_size(npx / "newest-big/node_modules/@deepseek-ai/dsh/package.json"), 65537u);
  npx_entry(npx / "newest-no-launcher", good_manifest, false);
  aged(npx / "old", 300);
  aged(npx / "newer", 200);
  for (const char* name : {"newest-latest", "newest-case", "newest-big", "newest-no-launcher"}) aged(npx / name, 10);

  const AgentEnvironment env = posix_env(tmp, {});
  const ExecutableInfo expected = found_at((npx / "newer/node_modules/.bin/dsh").string());
  // With no PATH or home folder holding dsh, find_agent_executable reaches the same npx result.
  EXPECT_EQ(harness_npx_cli(env), expected);
  EXPECT_EQ(find_agent_executable(env, AgentId::deepseek_harness), expected);

  // The cache variables come first.
  npx_entry(tmp / "cache/_npx/x", good_manifest);
  AgentEnvironment cached = env;
  // npm_config_cache names another cache root, and its _npx entry is found instead of the home
  // ones.
  cached.vars = {{"npm_config_cache", (tmp / "cache").string()}};
  EXPECT_EQ(harness_npx_cli(cached), found_at((tmp / "cache/_npx/x/node_modules/.bin/dsh").string()));
}

// The fifo entry is newer than 'older', so it would win if its package.json were read; it must
// instead be skipped without the open blocking.
TEST(HarnessNpxCli, AFifoInPlaceOfAPackageJsonIsPassedOverWithoutWaiting) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  fs::create_directories(npx / "fifo/node_modules/@deepseek-ai/dsh");
  ASSERT_EQ(::mkfifo((npx / "fifo/node_modules/@deepseek-ai/dsh/package.json").c_str(), 0600), 0);
  script(npx / "fifo/node_modules/.bin/dsh");
  npx_entry(npx / "older", good_manifest);
  // Ages 'older' by an hour so the fifo entry is the newer one.
  ASSERT_TRUE(files::native_file_system().set_modified_time((npx / "older"), files::file_time_of(std::chrono::system_clock::now() - std::chrono::hours(1))));
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), found_at((npx / "older/node_modules/.bin/dsh").string()));
}

TEST(HarnessNpxCli, OnlyTheFirst512EntriesOfTheListingTakePart) {
  TempFolder tmp;
  const fs::path npx = tmp / "home/.npm/_npx";
  fs::create_directories(npx);
  const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
  // Entry i is stamped i seconds after start, so later entries are newer; all are empty folders
  // that do not qualify.
  for (int i = 0; i < 520; ++i) {
    const fs::path entry = npx / ("e" + std::to_string(i));
    fs::create_directory(entry);
    ASSERT_TRUE(files::native_file_system().set_modified_time(entry, files::file_time_of(start + std::chrono::seconds(i))));
  }
  // Only the entry that the listing reports 513th is a real package, and it is the newest of all.
  const auto listing = files::native_file_system().list_directory(npx);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 520u);
  // Index 512 is the 513th listed entry; even as a real package and the newest, it lies past the
  // cut, so nothing is found.
  const fs::path beyond = npx / (*listing)[512]->name;
  npx_entry(beyond, good_manifest);
  ASSERT_TRUE(files::native_file_system().set_modified_time(beyond, files::file_time_of(std::chrono::system_clock::now())));
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), std::nullopt);

  // Index 511, the 512th entry, is inside the cut, so the same package there is found.
  const fs::path within = npx / (*listing)[511]->name;
  npx_entry(within, good_manifest);
  EXPECT_EQ(harness_npx_cli(posix_env(tmp, {})), found_at((within / "node_modules/.bin/dsh").string()));
}

}  // namespace
}  // namespace velquor::discovery
