// The one file layer on Windows for real (under Wine in CI): extended-length paths from the
// system and the path rules over them, file identity and birth times, full sharing, the lock and
// the atomic replace with MoveFileExW.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths/path_rules.hpp"
#include "platform/files/file_system.hpp"
#include "platform/files/write_atomic.hpp"
#include "platform/windows/windows_test_folder.hpp"

namespace velquor::files {
namespace {

using paths::PathStyle;
using testing::WindowsTestFolder;

const FileSystem& fs() { return native_file_system(); }

// A handle of "another program": opened directly with the given sharing.
HANDLE open_other(const Path& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsFiles, FinalPathsAreExtendedLengthAndThePathRulesReadThem) {
  WindowsTestFolder folder;
  const Path file = folder.path() / "settings.json";
  ASSERT_TRUE(create_file_with(fs(), file, "{}").has_value());
  const auto final_path = fs().final_path(file);
  ASSERT_TRUE(final_path.has_value()) << describe(final_path.error());
  const std::string text = utf8_of(*final_path);
  ASSERT_EQ(text.rfind("\\\\?\\", 0), 0u) << text;  // \\?\C:\...
  EXPECT_TRUE(paths::is_absolute_path(PathStyle::windows, text));
  EXPECT_EQ(paths::file_name(PathStyle::windows, text), "settings.json");
  EXPECT_TRUE(paths::is_absolute_path(PathStyle::windows, folder.text()));

  // A sibling named through the extended-length parent opens as any other path.
  const auto parent = paths::parent_path(PathStyle::windows, text);
  ASSERT_TRUE(parent.has_value());
  const std::string sibling = paths::join_path(PathStyle::windows, *parent, "other.json");
  ASSERT_TRUE(create_file_with(fs(), path_from_utf8(sibling), "[1]").has_value());
  EXPECT_EQ(read_at_most(fs(), folder.path() / "other.json", 100).value(), "[1]");

  // The drive letter compares without case in the rules, and the system agrees.
  std::string lower = folder.text("settings.json");
  lower[0] = static_cast<char>(lower[0] | 0x20);
  EXPECT_TRUE(paths::paths_equal(PathStyle::windows, lower, folder.text("settings.json")));
  EXPECT_EQ(fs().status(path_from_utf8(lower))->identity, fs().status(file)->identity);
}

TEST(WindowsFiles, IdentityFollowsTheFileNotThePath) {
  WindowsTestFolder folder;
  const Path first = folder.path() / "rollout.jsonl";
  ASSERT_TRUE(create_file_with(fs(), first, "one").has_value());
  const FileInfo before = fs().status(first).value();
  EXPECT_EQ(before.type, FileType::regular);
  EXPECT_EQ(before.size, 3u);
  ASSERT_TRUE(before.identity.birth.has_value());
  EXPECT_LE(*before.identity.birth, before.modified);

  const Path moved = folder.path() / "moved.jsonl";
  ASSERT_TRUE(fs().rename_no_replace(first, moved).has_value());
  EXPECT_EQ(fs().status(moved)->identity, before.identity);

  // Another file at the old path is another file, while the first one still exists.
  ASSERT_TRUE(create_file_with(fs(), first, "two").has_value());
  EXPECT_NE(fs().status(first)->identity, before.identity);
  EXPECT_EQ(fs().status(folder.path())->type, FileType::directory);
}

TEST(WindowsFiles, OpenFilesShareEverythingWithOtherPrograms) {
  WindowsTestFolder folder;
  const Path path = folder.path() / "session.jsonl";
  ASSERT_TRUE(create_file_with(fs(), path, "header\n").has_value());
  auto open = fs().open(path, Access::read_write);
  ASSERT_TRUE(open.has_value()) << describe(open.error());

  // Another program writes, renames and deletes it while it is open here.
  const HANDLE other = open_other(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  OVERLAPPED at_end{};
  at_end.Offset = 7;
  ASSERT_TRUE(WriteFile(other, "more\n", 5, &written, &at_end));
  CloseHandle(other);
  char bytes[32] = {};
  EXPECT_EQ((*open)->read_at(0, bytes, sizeof bytes).value(), 12u);
  EXPECT_EQ(std::string(bytes, 12), "header\nmore\n");
  const Path renamed = folder.path() / "renamed.jsonl";
  EXPECT_TRUE(MoveFileExW(path.c_str(), renamed.c_str(), 0));
  EXPECT_TRUE(DeleteFileW(renamed.c_str()));
  EXPECT_TRUE((*open)->close().has_value());

  // A program holding a file without sharing keeps us out, and we say so.
  ASSERT_TRUE(create_file_with(fs(), path, "x").has_value());
  const HANDLE exclusive = open_other(path, GENERIC_READ, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  const auto refused = fs().open(path, Access::read);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, FsErrorKind::in_use);
  CloseHandle(exclusive);
}

TEST(WindowsFiles, LocksConflictUntilTheHolderCloses) {
  WindowsTestFolder folder;
  const Path path = folder.path() / "config.lock";
  auto first = fs().lock_exclusive(path);
  ASSERT_TRUE(first.has_value()) << describe(first.error());
  const auto second = fs().lock_exclusive(path);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, FsErrorKind::locked);
  ASSERT_TRUE((*first)->close().has_value());
  EXPECT_TRUE(fs().lock_exclusive(path).has_value());
}

// The names in a folder, in the system's order.
std::vector<std::string> names_in(const Path& folder) {
  const auto entries = fs().list_directory(folder);
  std::vector<std::string> names;
  for (const auto& entry : entries.value()) names.push_back(entry.value().name);
  return names;
}

// Wine 8 has no POSIX-semantics renames (FileRenameInfoEx), so there a target another program
// holds open cannot be replaced; Windows 10 and later replace it.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsFiles, WriteAtomicReplacesAnOpenFileAndLeavesNothingBehind) {
  WindowsTestFolder folder;
  const Path target = folder.path() / "config.toml";
  ASSERT_TRUE(create_file_with(fs(), target, "model = \"old\"\n").has_value());
  const FileIdentity old_identity = fs().status(target)->identity;
  const auto first = write_atomic(fs(), target, "model = \"new\"\n");
  ASSERT_TRUE(first.has_value()) << describe(first.error());
  EXPECT_EQ(read_at_most(fs(), target, 100).value(), "model = \"new\"\n");
  EXPECT_NE(fs().status(target)->identity, old_identity);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"config.toml"});

  // A reader that shares delete access (as editors and our own reads do) keeps reading the old
  // bytes while the new ones take the name.
  auto reader = fs().open(target, Access::read);
  ASSERT_TRUE(reader.has_value());
  const auto second = write_atomic(fs(), target, "model = \"second\"\n");
  char bytes[32] = {};
  EXPECT_EQ(std::string(bytes, (*reader)->read_at(0, bytes, sizeof bytes).value()), "model = \"new\"\n");
  reader->reset();
  if (under_wine()) {
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().operation, FileOperation::replace);
    EXPECT_EQ(read_at_most(fs(), target, 100).value(), "model = \"new\"\n");
  } else {
    ASSERT_TRUE(second.has_value()) << describe(second.error());
    EXPECT_EQ(read_at_most(fs(), target, 100).value(), "model = \"second\"\n");
  }
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"config.toml"});
  const std::string before_holder = read_at_most(fs(), target, 100).value();

  // A program that holds the target without delete sharing makes the replace fail: the target
  // keeps its bytes and no temporary sibling stays.
  const HANDLE holder = open_other(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto refused = write_atomic(fs(), target, "model = \"third\"\n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().operation, FileOperation::replace);
  CloseHandle(holder);
  EXPECT_EQ(read_at_most(fs(), target, 100).value(), before_holder);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"config.toml"});
}

}  // namespace
}  // namespace velquor::files
