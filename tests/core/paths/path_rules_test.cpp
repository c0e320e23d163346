/*
 * Tests text-only path rules under an explicitly passed style, so the same string can be checked
 * under Windows and POSIX rules on any run. Nothing is resolved against a file system. Components
 * are compared as written, and dot-dot is not collapsed. Joining, splitting into parent and name,
 * equality, ordering and search-list splitting all share the same view of separators and roots.
 */
#include "core/paths/path_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velquor::paths {
namespace {

constexpr auto win = PathStyle::windows;
constexpr auto posix = PathStyle::posix;

// The match is exact and case-sensitive: only lowercase "windows" selects Windows rules, and any
// other name, "Windows" included, falls back to POSIX.
TEST(PathStyleForOs, OnlyWindowsGetsTheWindowsRules) {
  EXPECT_EQ(path_style_for_os("windows"), win);
  EXPECT_EQ(path_style_for_os("linux"), posix);
  EXPECT_EQ(path_style_for_os("macos"), posix);
  EXPECT_EQ(path_style_for_os("Windows"), posix);
}

TEST(IsAbsolutePath, WindowsNeedsAPrefixAndARoot) {
  for (const char* absolute : {R"(C:\tools)", "C:/tools", R"(c:\)", R"(\\server\share\tools)", R"(\\server\share)",
                               "//server/share/x", R"(\\?\C:\tools)", R"(\\?\UNC\server\share\x)", R"(\\.\pipe\x)",
                               R"(\\?\Volume{1})"}) {
    EXPECT_TRUE(is_absolute_path(win, absolute)) << absolute;
  }
  for (const char* relative : {R"(\tools)", "/tools", "C:tools", "C:", "tools", ".", "", R"(\\server)", R"(\\server\)",
                               "codex-home", "C:codex"}) {
    EXPECT_FALSE(is_absolute_path(win, relative)) << relative;
  }
}

// Only a leading slash counts, so a drive path and a tilde path are relative; the tilde is not
// expanded.
TEST(IsAbsolutePath, PosixNeedsALeadingSlash) {
  EXPECT_TRUE(is_absolute_path(posix, "/usr/bin"));
  EXPECT_TRUE(is_absolute_path(posix, "/"));
  EXPECT_FALSE(is_absolute_path(posix, "usr/bin"));
  EXPECT_FALSE(is_absolute_path(posix, ""));
  EXPECT_FALSE(is_absolute_path(posix, R"(C:\tools)"));
  EXPECT_FALSE(is_absolute_path(posix, "~/npm"));
}

TEST(JoinPath, PutsOneSeparatorAndKeepsTheRelativeTextAsWritten) {
  struct Case {
    PathStyle style;
    const char* base;
    const char* relative;
    const char* joined;
  };
  for (const Case& c : std::vector<Case>{
           {win, R"(C:\Users\u)", ".codex/config.toml", R"(C:\Users\u\.codex/config.toml)"},
           {win, R"(C:\Users\u\)", "x", R"(C:\Users\u\x)"},
           {win, "D:/cfg/", "x", "D:/cfg/x"},
           {win, "", ".codex/config.toml", ".codex/config.toml"},
           {win, "C:", "x", "C:x"},
           {win, R"(\\?\C:\Users\u)", ".codex/config.toml", R"(\\?\C:\Users\u\.codex\config.toml)"},
           {win, R"(\\?\C:\Users\u/)", "x", R"(\\?\C:\Users\u/\x)"},
           {posix, "/home/u", ".codex/config.toml", "/home/u/.codex/config.toml"},
           {posix, "/home/u/", "x", "/home/u/x"},
           {posix, "", "x", "x"},
       }) {
    EXPECT_EQ(join_path(c.style, c.base, c.relative), c.joined) << c.base << " + " << c.relative;
  }
  // The list form joins each part in turn with a backslash, keeping blanks inside a part.
  EXPECT_EQ(join_path(win, R"(C:\L)", {"Programs", "DeepSeek Harness"}), R"(C:\L\Programs\DeepSeek Harness)");
}

TEST(ParentAndFileName, FollowTheComponents) {
  struct Case {
    PathStyle style;
    const char* path;
    std::optional<std::string_view> parent;
    std::optional<std::string_view> name;
  };
  for (const Case& c : std::vector<Case>{
           {win, R"(C:\u\.workbuddy\models.json)", R"(C:\u\.workbuddy)", "models.json"},
           {win, "C:/u/models.json", "C:/u", "models.json"},
           {win, R"(C:\models.json)", R"(C:\)", "models.json"},
           {win, R"(C:\)", std::nullopt, std::nullopt},
           {win, "C:", std::nullopt, std::nullopt},
           {win, R"(\\server\share\x)", R"(\\server\share\)", "x"},
           {win, "models.json", "", "models.json"},
           {win, R"(a\b\)", "a", "b"},
           {win, R"(a\b\.)", "a", "b"},
           {win, R"(a\..)", "a", std::nullopt},
           {win, "", std::nullopt, std::nullopt},
           {posix, "/home/u/.dsh/cordis.patch.yml", "/home/u/.dsh", "cordis.patch.yml"},
           {posix, "/x", "/", "x"},
           {posix, "/", std::nullopt, std::nullopt},
           {posix, "a//b//", "a", "b"},
           {posix, R"(C:\u\x)", "", R"(C:\u\x)"},
       }) {
    EXPECT_EQ(parent_path(c.style, c.path), c.parent) << c.path;
    EXPECT_EQ(file_name(c.style, c.path), c.name) << c.path;
  }
}

TEST(PathsEqual, ComparesComponentsWithCaseInNames) {
  EXPECT_TRUE(paths_equal(win, R"(C:\Users\u\.codex/config.toml)", "C:/Users/u/.codex/config.toml"));
  EXPECT_TRUE(paths_equal(win, R"(C:\Users\u\\.codex\)", R"(C:\Users\u\.codex)"));
  EXPECT_TRUE(paths_equal(win, R"(c:\Users\u)", R"(C:\Users\u)"));
  EXPECT_TRUE(paths_equal(win, R"(C:\a\.\b)", R"(C:\a\b)"));
  EXPECT_FALSE(paths_equal(win, R"(C:\Users\u)", R"(C:\users\u)"));
  EXPECT_FALSE(paths_equal(win, R"(C:\a)", R"(D:\a)"));
  EXPECT_FALSE(paths_equal(win, R"(C:\a)", "C:a"));
  EXPECT_FALSE(paths_equal(win, R"(\\?\C:\a)", R"(C:\a)"));
  EXPECT_FALSE(paths_equal(win, R"(C:\a\..\b)", R"(C:\b)"));
  EXPECT_TRUE(paths_equal(win, R"(\\Server\Share\x)", "//Server/Share/x"));
  EXPECT_FALSE(paths_equal(win, R"(\\server\share\x)", R"(\\SERVER\share\x)"));

  EXPECT_TRUE(paths_equal(posix, "/home/u/", "/home//u"));
  EXPECT_FALSE(paths_equal(posix, "/home/u", "/Home/u"));
  EXPECT_FALSE(paths_equal(posix, R"(a\b)", "a/b"));
}

TEST(ComparePaths, OrdersNamesByTheirBytes) {
  // Bytes decide the order, so uppercase B (0x42) sorts before lowercase a (0x61).
  EXPECT_TRUE(compare_paths(win, R"(C:\P\Claude_B)", R"(C:\P\Claude_a)") < 0);
  // A path sorts before its own longer children, and a trailing or mixed separator does not change
  // the result.
  EXPECT_TRUE(compare_paths(win, R"(C:\P\a)", R"(C:\P\a\b)") < 0);
  EXPECT_TRUE(compare_paths(win, R"(C:\P\a)", "C:/P/a/") == 0);
}

TEST(SplitPathList, WindowsHonoursQuotes) {
  // Semicolons inside double quotes do not split, and the quotes are removed even when they open
  // and close in the middle of an entry.
  EXPECT_EQ(split_path_list(win, R"(C:\a;"C:\b;c";C:\d)"), (std::vector<std::string>{R"(C:\a)", R"(C:\b;c)", R"(C:\d)"}));
  EXPECT_EQ(split_path_list(win, R"(c:\foo;c:\som"e;di"r;c:\bar)"),
            (std::vector<std::string>{R"(c:\foo)", R"(c:\some;dir)", R"(c:\bar)"}));
  // An empty input still gives one empty entry, and each extra semicolon adds an empty entry
  // rather than being skipped.
  EXPECT_EQ(split_path_list(win, ""), (std::vector<std::string>{""}));
  EXPECT_EQ(split_path_list(win, "a;"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(split_path_list(win, ";;"), (std::vector<std::string>{"", "", ""}));
}

TEST(SplitPathList, PosixSplitsAtColons) {
  EXPECT_EQ(split_path_list(posix, "/usr/bin:/bin::x"), (std::vector<std::string>{"/usr/bin", "/bin", "", "x"}));
  // POSIX splits at every colon and keeps quotes as ordinary characters, so a quoted colon still
  // splits.
  EXPECT_EQ(split_path_list(posix, R"("/a:b")"), (std::vector<std::string>{R"("/a)", R"(b")"}));
}

}  // namespace
}  // namespace velquor::paths
