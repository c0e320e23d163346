/*
 * Exercises the POSIX FileSystem from native_file_system() against real files in a temporary
 * folder: status and link_status, file identity, directory listing, bounded reads, creation that
 * refuses what exists, renames that never replace, removal and modification times. Each test
 * builds its own tree with std::filesystem and then checks the results and error codes.
 */
#include "platform/file_system.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/files/temp_folder.hpp"

namespace velquor::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// One shared instance serves every test below.
const FileSystem& native = native_file_system();

TEST(PosixFileSystem, StatusFollowsLinksAndLinkStatusDoesNot) {
  TempFolder tmp;
  write_file(tmp / "file", "12345");
  fs::create_directory(tmp / "dir");
  fs::create_symlink(tmp / "file", tmp / "link");
  fs::create_symlink(tmp / "dir", tmp / "dir-link");
  fs::create_symlink(tmp / "missing", tmp / "dangling");

  EXPECT_EQ(native.status((tmp / "file").string())->type, FileType::regular);
  EXPECT_EQ(native.status((tmp / "file").string())->size, 5u);
  EXPECT_EQ(native.status((tmp / "link").string())->type, FileType::regular);
  // Through status the followed target is a regular file, so name_surrogate is false; link_status
  // on a link reports it true.
  EXPECT_FALSE(native.status((tmp / "link").string())->name_surrogate);
  EXPECT_EQ(native.status((tmp / "dir-link").string())->type, FileType::directory);
  // status of a dangling link fails with no such file, while link_status still reports the link
  // itself.
  EXPECT_EQ(native.status((tmp / "dangling").string()).error(), std::errc::no_such_file_or_directory);

  const auto link = native.link_status((tmp / "dir-link").string());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->type, FileType::symlink);
  EXPECT_TRUE(link->name_surrogate);
  EXPECT_EQ(native.link_status((tmp / "dangling").string())->type, FileType::symlink);
  EXPECT_EQ(native.link_status((tmp / "dir").string())->type, FileType::directory);
}

TEST(PosixFileSystem, AFolderMadeAgainAtTheSamePathIsAnotherOne) {
  TempFolder tmp;
  const std::string dir = (tmp / "d").string();
  ASSERT_TRUE(native.create_directory(dir));
  const FileIdentity first = native.link_status(dir)->identity;
  EXPECT_EQ(native.status(dir)->identity, first);
  // Touching the folder and moving it away and back must keep its identity.
  ASSERT_TRUE(native.set_modified_time(dir, std::chrono::system_clock::now()));
  ASSERT_TRUE(native.rename_no_replace(dir, (tmp / "aside").string()));
  ASSERT_TRUE(native.rename_no_replace((tmp / "aside").string(), dir));
  EXPECT_EQ(native.link_status(dir)->identity, first);  // touched and moved, still the same folder

  // The freed inode number is usually handed straight out again.
  ASSERT_TRUE(native.remove_empty_directory(dir));
  ASSERT_TRUE(native.create_directory(dir));
  // This expects a new identity even where the inode number is reused.
  EXPECT_NE(native.link_status(dir)->identity, first);
}

TEST(PosixFileSystem, ListingReportsEachEntrysOwnTypeAndTime) {
  TempFolder tmp;
  write_file(tmp / "file", "x");
  fs::create_directory(tmp / "dir");
  fs::create_symlink(tmp / "dir", tmp / "link");
  // One billion seconds after the epoch, set so the listed time can be compared exactly.
  ASSERT_TRUE(native.set_modified_time((tmp / "file").string(), FileTime(std::chrono::seconds(1'000'000'000))));

  const auto listing = native.list_directory(tmp.path().string());
  ASSERT_TRUE(listing);
  std::map<std::string, DirectoryEntry> by_name;
  // Each listed entry is a result of its own; every one must succeed here.
  for (const auto& entry : *listing) {
    ASSERT_TRUE(entry);
    by_name[entry->name] = *entry;
  }
  // Exactly three entries, so "." and ".." are not listed.
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["file"].type, FileType::regular);
  EXPECT_EQ(by_name["file"].modified, FileTime(std::chrono::seconds(1'000'000'000)));
  EXPECT_EQ(by_name["dir"].type, FileType::directory);
  EXPECT_EQ(by_name["link"].type, FileType::symlink);
  // The link to a folder is listed as a symlink, not as the folder it points to.
  EXPECT_TRUE(by_name["link"].name_surrogate);

  // The second argument limits the listing to two of the three entries.
  EXPECT_EQ(native.list_directory(tmp.path().string(), 2)->size(), 2u);
  EXPECT_FALSE(native.list_directory((tmp / "missing").string()));
  // Listing fails for a missing path and for a regular file.
  EXPECT_FALSE(native.list_directory((tmp / "file").string()));
}

TEST(PosixFileSystem, ReadsAreBounded) {
  TempFolder tmp;
  write_file(tmp / "file", "0123456789");
  EXPECT_EQ(*native.read_at_most((tmp / "file").string(), 4), "0123");
  // A limit above the file's size gives the whole file.
  EXPECT_EQ(*native.read_at_most((tmp / "file").string(), 100), "0123456789");
  EXPECT_FALSE(native.read_at_most((tmp / "missing").string(), 4));

  auto file = native.open_for_reading((tmp / "file").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(*(*file)->size(), 10u);
  EXPECT_EQ(*(*file)->read_at(7, 2), "78");
  // A read running past the end comes back short, and one starting past the end comes back empty
  // rather than failing.
  EXPECT_EQ(*(*file)->read_at(7, 20), "789");
  EXPECT_EQ(*(*file)->read_at(50, 2), "");
}

TEST(PosixFileSystem, ReadsNeverWaitForAWriterOfAFifo) {
  // A FIFO where a lookup expects a small file (.npmrc, package.json, app.asar) must not hold the
  // lookup until some other program opens it for writing.
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(native.read_at_most((tmp / "fifo").string(), 16));
  EXPECT_FALSE(native.open_for_reading((tmp / "fifo").string()));
}

TEST(PosixFileSystem, CreateNewRefusesWhateverIsThere) {
  TempFolder tmp;
  const std::string file = (tmp / "lock").string();
  ASSERT_TRUE(native.create_new_file(file, "4321\n"));
  EXPECT_EQ(testing::read_file(file), "4321\n");
  EXPECT_EQ(native.create_new_file(file, "1\n").error(), std::errc::file_exists);
  EXPECT_EQ(testing::read_file(file), "4321\n");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  // A dangling link counts as an existing file and is not followed: its target is never created.
  EXPECT_EQ(native.create_new_file((tmp / "dangling").string(), "1\n").error(), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));

  const std::string dir = (tmp / "d").string();
  ASSERT_TRUE(native.create_directory(dir));
  EXPECT_EQ(native.create_directory(dir).error(), std::errc::file_exists);
  EXPECT_EQ(native.create_directory(file).error(), std::errc::file_exists);
  // create_directory makes no missing parents.
  EXPECT_FALSE(native.create_directory((tmp / "a/b").string()));

  ASSERT_TRUE(native.create_directories((tmp / "a/b/c").string()));
  // create_directories succeeds again on a tree that is already there.
  ASSERT_TRUE(native.create_directories((tmp / "a/b/c").string()));
  EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
  // An empty path succeeds, while a path below a regular file fails.
  EXPECT_TRUE(native.create_directories(""));
  EXPECT_FALSE(native.create_directories((tmp / "lock/x").string()));
}

TEST(PosixFileSystem, RemovesAndRenamesWithoutReplacing) {
  TempFolder tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  // The rename fails when the destination exists and leaves that file untouched.
  EXPECT_FALSE(native.rename_no_replace((tmp / "a").string(), (tmp / "b").string()));
  EXPECT_EQ(testing::read_file(tmp / "b"), "b");
  ASSERT_TRUE(native.rename_no_replace((tmp / "a").string(), (tmp / "c").string()));
  EXPECT_FALSE(fs::exists(tmp / "a"));
  EXPECT_EQ(testing::read_file(tmp / "c"), "a");

  fs::create_directory(tmp / "full");
  write_file(tmp / "full/x", "x");
  EXPECT_FALSE(native.remove_empty_directory((tmp / "full").string()));
  // remove_empty_directory refuses a regular file as well as a folder with contents.
  EXPECT_FALSE(native.remove_empty_directory((tmp / "c").string()));
  ASSERT_TRUE(native.remove_file((tmp / "full/x").string()));
  ASSERT_TRUE(native.remove_empty_directory((tmp / "full").string()));
  EXPECT_FALSE(fs::exists(tmp / "full"));
}

TEST(PosixFileSystem, SetsTheModificationTimeOfFilesAndFolders) {
  TempFolder tmp;
  fs::create_directory(tmp / "d");
  // A time from now() normally has a fractional second, and the comparison below is exact, so that
  // part must survive the round trip.
  const FileTime when = std::chrono::system_clock::now() - std::chrono::seconds(31);
  ASSERT_TRUE(native.set_modified_time((tmp / "d").string(), when));
  EXPECT_EQ(native.link_status((tmp / "d").string())->modified, when);
  EXPECT_FALSE(native.set_modified_time((tmp / "missing").string(), when));
}

}  // namespace
}  // namespace velquor::platform
