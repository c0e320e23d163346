/*
 * Tests how the desktop app's config file group is chosen on Windows by probing a fake WindowsTree
 * filled for each case. claude_desktop_config_files gives four paths: a library entry, the config
 * in the `Claude` folder, the config in the `Claude-3p` folder and the library's _meta.json.
 * chosen_folders checks that shape and pulls out the two folders, so cases compare only what was
 * chosen. Further tests cover the listing of `Claude_` package folders, the per-root groups from
 * claude_roaming_roots, and other systems, which use one root without probing.
 */
#include "infrastructure/discovery/claude_desktop_locations.hpp"

#include <gtest/gtest.h>

#include "core/library_entry_id.hpp"
#include "infrastructure/discovery/windows_tree.hpp"

namespace velquor::discovery {
namespace {

using testing::windows_env;
using Paths = std::vector<std::string>;
constexpr auto win = paths::PathStyle::windows;

// Local and Roaming folders of the user, both set in env.
const std::string L = R"(C:\Users\u\AppData\Local)";
const std::string R = R"(C:\Users\u\AppData\Roaming)";
const AgentEnvironment env = windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", L}, {"APPDATA", R}});

// Which folders the group names: its `Claude` folder (file 2) and `Claude-3p` folder (file 3).
std::pair<std::string, std::string> chosen_folders(const Paths& group) {
  EXPECT_EQ(group.size(), 4u);
  // Returns an empty pair on a wrong size so the indexing below stays in range; the failed check
  // above reports it.
  if (group.size() != 4) return {};
  const auto folder_of = [](const std::string& file) { return std::string(*paths::parent_path(win, file)); };
  // The library entry and _meta.json must sit in the `Claude-3p` folder, with the exact separators
  // the code joins with.
  EXPECT_EQ(group[0], folder_of(group[2]) + R"(\configLibrary\)" + std::string(LIBRARY_ENTRY_ID) + ".json");
  EXPECT_EQ(group[3], folder_of(group[2]) + R"(\configLibrary/_meta.json)");
  return {folder_of(group[1]), folder_of(group[2])};
}

TEST(ClaudeDesktopConfigFiles, NothingExistsSoRoamingAndLocalDefaultsAreUsed) {
  const testing::WindowsTree tree;
  EXPECT_EQ(claude_desktop_config_files(env, tree),
            (Paths{L + R"(\Claude-3p\configLibrary\)" + std::string(LIBRARY_ENTRY_ID) + ".json",
                   R + R"(\Claude\claude_desktop_config.json)", L + R"(\Claude-3p\claude_desktop_config.json)",
                   L + R"(\Claude-3p\configLibrary/_meta.json)"}));
  // No roaming folder known: the `Claude` folder falls back to LOCALAPPDATA.
  EXPECT_EQ(chosen_folders(claude_desktop_config_files(windows_env(std::nullopt, {{"LOCALAPPDATA", L}}), tree)).first,
            L + R"(\Claude)");
}

TEST(ClaudeDesktopConfigFiles, NeedsALocalFolder) {
  const testing::WindowsTree tree;
  // Without a home folder or LOCALAPPDATA the group is empty, even with APPDATA set.
  EXPECT_TRUE(claude_desktop_config_files(windows_env(std::nullopt, {{"APPDATA", R}}), tree).empty());
  // A relative LOCALAPPDATA is ignored in favour of the home folder's.
  const auto group = claude_desktop_config_files(windows_env(R"(C:\Users\u)", {{"LOCALAPPDATA", "Local"}}), tree);
  // Both folders then come from the home folder joined with "AppData/Roaming" or "AppData/Local",
  // since APPDATA is unset too.
  EXPECT_EQ(chosen_folders(group),
            std::make_pair(std::string(R"(C:\Users\u\AppData/Roaming\Claude)"), std::string(R"(C:\Users\u\AppData/Local\Claude-3p)")));
}

TEST(ClaudeDesktopConfigFiles, TheFirstExistingClaudeFolderWins) {
  struct Case {
    std::vector<std::string> folders;
    std::string chosen;
  };
  const std::string pkg = L + R"(\Packages\Claude_PZS8)";
  // Each case makes some folders and names the one that must win, which fixes an order: a
  // `Claude-Data` folder, its subfolder first, before the package's roaming cache, before Roaming,
  // before Local.
  for (const Case& c : std::vector<Case>{
           {{L + R"(\Claude)", R + R"(\Claude)"}, R + R"(\Claude)"},
           {{L + R"(\Claude)"}, L + R"(\Claude)"},
           {{pkg + R"(\LocalCache\Roaming\Claude)", R + R"(\Claude)"}, pkg + R"(\LocalCache/Roaming/Claude)"},
           {{L + R"(\Claude-Data)", pkg + R"(\LocalCache\Roaming\Claude)"}, L + R"(\Claude-Data)"},
           {{L + R"(\Claude-Data\claude_pzs8sxrjxfjjc)", L + R"(\Claude-Data)"}, L + R"(\Claude-Data/claude_pzs8sxrjxfjjc)"},
           {{pkg + R"(\LocalCache\Local\Claude-Data\claude_pzs8)", L + R"(\Claude-Data)"},
            pkg + R"(\LocalCache/Local/Claude-Data\claude_pzs8)"},
           // The package name is lower-cased before it is joined.
           {{L + R"(\Claude-Data\claude_pzs8)", pkg + R"(\LocalCache\Local\Claude-Data\claude_pzs8)"},
            L + R"(\Claude-Data\claude_pzs8)"},
       }) {
    const testing::WindowsTree tree;
    // The package folder exists in every case so that its cache paths are probed.
    tree.folder(pkg);
    for (const std::string& folder : c.folders) tree.folder(folder);
    EXPECT_EQ(chosen_folders(claude_desktop_config_files(env, tree)).first, c.chosen) << c.chosen;
  }
}

// A config file in Local's `Claude-3p` folder is not enough to keep it; the package cache's
// configLibrary index moves it there until Local has its own index.
TEST(ClaudeDesktopConfigFiles, OnlyTheLocalIndexKeepsTheThirdPartyFolderLocal) {
  const testing::WindowsTree tree;
  const std::string pkg = L + R"(\Packages\Claude_pzs8sxrjxfjjc)";
  tree.file(L + R"(\Claude-3p\claude_desktop_config.json)");
  tree.file(pkg + R"(\LocalCache\Local\Claude-3p\configLibrary\_meta.json)");
  EXPECT_EQ(chosen_folders(claude_desktop_config_files(env, tree)).second, pkg + R"(\LocalCache/Local/Claude-3p)");

  tree.file(L + R"(\Claude-3p\configLibrary\_meta.json)");
  EXPECT_EQ(chosen_folders(claude_desktop_config_files(env, tree)).second, L + R"(\Claude-3p)");
}

TEST(ClaudeDesktopConfigFiles, PackageFoldersAreTriedInByteOrder) {
  const testing::WindowsTree tree;
  const std::string a = L + R"(\Packages\Claude_a)";
  const std::string b = L + R"(\Packages\Claude_B)";
  tree.file(a + R"(\LocalCache\Local\Claude-3p\claude_desktop_config.json)");
  tree.file(b + R"(\LocalCache\Local\Claude-3p\claude_desktop_config.json)");
  tree.folder(a + R"(\LocalCache\Roaming\Claude)");
  tree.folder(b + R"(\LocalCache\Roaming\Claude)");
  // 'B' (0x42) sorts before 'a' (0x61), so package B is listed first and both its folders are
  // chosen.
  EXPECT_EQ(claude_store_package_dirs(env, tree), (Paths{b, a}));
  EXPECT_EQ(chosen_folders(claude_desktop_config_files(env, tree)),
            std::make_pair(b + R"(\LocalCache/Roaming/Claude)", b + R"(\LocalCache/Local/Claude-3p)"));
}

TEST(ClaudeStorePackageDirs, TakesOnlyRealFoldersNamedClaude_) {
  const testing::WindowsTree tree;
  const std::string packages = L + R"(\Packages)";
  tree.folder(packages + R"(\Claude_)");
  tree.folder(packages + R"(\Claude_real)");
  tree.folder(packages + R"(\claude_lower)");
  tree.folder(packages + R"(\Other_x)");
  tree.file(packages + R"(\Claude_file)");
  tree.link(packages + R"(\Claude_link)", packages + R"(\Other_x)");
  // A plain `Claude_` folder counts; a lower-case name, a file, a link and another prefix do not.
  EXPECT_EQ(claude_store_package_dirs(env, tree), (Paths{packages + R"(\Claude_)", packages + R"(\Claude_real)"}));
  // No LOCALAPPDATA, or one that does not exist, gives no package folders.
  EXPECT_TRUE(claude_store_package_dirs(windows_env(std::nullopt), tree).empty());
  EXPECT_TRUE(claude_store_package_dirs(windows_env(std::nullopt, {{"LOCALAPPDATA", R"(C:\nowhere)"}}), tree).empty());

  EXPECT_TRUE(is_claude_package_dir(win, {"Claude_x", files::FileType::directory, false, std::nullopt}));
  // A link is refused even when it points to a folder, and the name needs the underscore.
  EXPECT_FALSE(is_claude_package_dir(win, {"Claude_x", files::FileType::symlink, true, std::nullopt}));
  EXPECT_FALSE(is_claude_package_dir(win, {"Claude", files::FileType::directory, false, std::nullopt}));
}

TEST(ClaudeRoamingRoots, OneGroupPerRootWithDuplicatesKept) {
  const testing::WindowsTree tree;
  const std::string pkg = L + R"(\Packages\Claude_p)";
  tree.folder(pkg);
  // One group for Roaming, one for the package's roaming cache and one for Local, each with its
  // `Claude-3p` folder beside its `Claude` folder.
  const auto groups = claude_roaming_roots(env, tree);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(chosen_folders(groups[0]), std::make_pair(R + R"(\Claude)", R + R"(\Claude-3p)"));
  EXPECT_EQ(chosen_folders(groups[1]),
            std::make_pair(pkg + R"(\LocalCache/Roaming\Claude)", pkg + R"(\LocalCache/Roaming\Claude-3p)"));
  EXPECT_EQ(chosen_folders(groups[2]), std::make_pair(L + R"(\Claude)", L + R"(\Claude-3p)"));

  const auto same = claude_roaming_roots(windows_env(std::nullopt, {{"LOCALAPPDATA", R"(C:\D)"}, {"APPDATA", R"(C:\D)"}}), tree);
  // Equal LOCALAPPDATA and APPDATA give two equal groups, not one.
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0], same[1]);

  AgentEnvironment linux_env = windows_env("/home/u");
  linux_env.os = "linux";
  // Other systems get no roaming roots.
  EXPECT_TRUE(claude_roaming_roots(linux_env, tree).empty());
}

// These calls pass no tree: Linux takes XDG_CONFIG_HOME, macOS the home's Library/Application
// Support, and without a home the group is empty.
TEST(ClaudeDesktopConfigFiles, OtherSystemsUseOneRootWithoutTests) {
  AgentEnvironment env_other = windows_env("/home/u", {{"XDG_CONFIG_HOME", "/x"}});
  env_other.os = "linux";
  EXPECT_EQ(claude_desktop_config_files(env_other)[1], "/x/Claude/claude_desktop_config.json");
  env_other.os = "macos";
  EXPECT_EQ(claude_desktop_config_files(env_other)[2], "/home/u/Library/Application Support/Claude-3p/claude_desktop_config.json");
  env_other.home.reset();
  EXPECT_TRUE(claude_desktop_config_files(env_other).empty());
}

}  // namespace
}  // namespace velquor::discovery
