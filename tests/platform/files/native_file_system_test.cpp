/*
 * Checks the native file system against real entries in a fresh temporary folder per test. It
 * covers status with and without following links, folder identity across a touch, a rename and
 * re-creation, and directory listings. It also covers bounded reads, exclusive creation, renames
 * that never replace, removal and modification times. Each test makes its entries with
 * standard-library helpers, then compares what the native calls report. Link cases run only where
 * make_symlink reports that a link was really made.
 */
#include "platform/files/file_system.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/files/temp_folder.hpp"

namespace velquor::files {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

const FileSystem& native = native_file_system();

TEST(NativeFileSystem, StatusFollowsLinksAndLinkStatusDoesNot) {
  TempFolder tmp;
  write_file(tmp / "file", "12345");
  fs::create_directory(tmp / "dir");
  // Only the first link decides whether the test is skipped; the later ones must then succeed.
  if (!testing::make_symlink(tmp / "file", tmp / "link")) GTEST_SKIP() << "no symbolic links on this system";
  ASSERT_TRUE(testing::make_symlink(tmp / "dir", tmp / "dir-link"));
  ASSERT_TRUE(testing::make_symlink(tmp / "missing", tmp / "dangling"));

  // Followed links report their target's type and no name surrogate, and a dangling one fails with
  // not_found.
  EXPECT_EQ(native.status((tmp / "file"))->type, FileType::regular);
  EXPECT_EQ(native.status((tmp / "file"))->size, 5u);
  EXPECT_EQ(native.status((tmp / "link"))->type, FileType::regular);
  EXPECT_FALSE(native.status((tmp / "link"))->name_surrogate);
  EXPECT_EQ(native.status((tmp / "dir-link"))->type, FileType::directory);
  EXPECT_EQ(native.status((tmp / "dangling")).error().kind, FsErrorKind::not_found);

  // With no_follow the link itself is described: a symlink with name_surrogate set, even when
  // dangling.
  const auto link = native.status((tmp / "dir-link"), Links::no_follow);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->type, FileType::symlink);
  EXPECT_TRUE(link->name_surrogate);
  EXPECT_EQ(native.status((tmp / "dangling"), Links::no_follow)->type, FileType::symlink);
  EXPECT_EQ(native.status((tmp / "dir"), Links::no_follow)->type, FileType::directory);
}

// Identity must survive a changed time and a rename away and back, yet differ once the folder is
// removed and made anew at the same path.
TEST(NativeFileSystem, AFolderMadeAgainAtTheSamePathIsAnotherOne) {
  TempFolder tmp;
  const std::string dir = (tmp / "d").string();
  ASSERT_TRUE(native.create_directory(dir, Visibility::system_default));
  const FileIdentity first = native.status(dir, Links::no_follow)->identity;
  // For a plain folder, following links or not gives the same identity.
  EXPECT_EQ(native.status(dir)->identity, first);
  ASSERT_TRUE(native.set_modified_time(dir, file_time_of(std::chrono::system_clock::now())));
  ASSERT_TRUE(native.rename_no_replace(dir, (tmp / "aside").string()));
  ASSERT_TRUE(native.rename_no_replace((tmp / "aside"), dir));
  // Touched and moved, still the same folder. Wine 8 makes its creation times up from the change
  // and modification times, so there the birth time moves with them.
  if (!testing::running_under_wine()) {
    EXPECT_EQ(native.status(dir, Links::no_follow)->identity, first);
  }

  // The freed inode number is usually handed straight out again.
  ASSERT_TRUE(native.remove_empty_directory(dir));
  ASSERT_TRUE(native.create_directory(dir, Visibility::system_default));
  // Even when the inode number comes back, the new folder must compare unequal, so the identity
  // rests on more than that number.
  EXPECT_NE(native.status(dir, Links::no_follow)->identity, first);
}

TEST(NativeFileSystem, ListingReportsEachEntrysOwnTypeAndTime) {
  TempFolder tmp;
  write_file(tmp / "file", "x");
  fs::create_directory(tmp / "dir");
  const bool linked = testing::make_symlink(tmp / "dir", tmp / "link");
  ASSERT_TRUE(native.set_modified_time((tmp / "file"), FileTime{1'000'000'000, 0}));

  const auto listing = native.list_directory(tmp.path());
  ASSERT_TRUE(listing);
  std::map<std::string, DirectoryEntry> by_name;
  // Each entry is a result of its own and must succeed; keying by name avoids depending on listing
  // order.
  for (const auto& entry : *listing) {
    ASSERT_TRUE(entry);
    by_name[entry->name] = *entry;
  }
  ASSERT_EQ(by_name.size(), linked ? 3u : 2u);
  EXPECT_EQ(by_name["file"].type, FileType::regular);
  EXPECT_EQ(by_name["file"].modified, (FileTime{1'000'000'000, 0}));
  EXPECT_EQ(by_name["dir"].type, FileType::directory);
  // A link to a folder is listed as a symlink, not as the folder it names.
  if (linked) {
    EXPECT_EQ(by_name["link"].type, FileType::symlink);
    EXPECT_TRUE(by_name["link"].name_surrogate);
  }

  // The second argument caps the listing at two of the entries present; a missing path and a
  // regular file both fail.
  EXPECT_EQ(native.list_directory(tmp.path(), 2)->size(), 2u);
  EXPECT_FALSE(native.list_directory((tmp / "missing")));
  EXPECT_FALSE(native.list_directory((tmp / "file")));
}

TEST(NativeFileSystem, ReadsAreBounded) {
  TempFolder tmp;
  write_file(tmp / "file", "0123456789");
  // read_at_most stops at the limit and returns a shorter file whole; a missing file is an error.
  EXPECT_EQ(*read_at_most(native, (tmp / "file"), 4), "0123");
  EXPECT_EQ(*read_at_most(native, (tmp / "file"), 100), "0123456789");
  EXPECT_FALSE(read_at_most(native, (tmp / "missing"), 4));

  auto file = native.open(tmp / "file", Access::read);
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->info()->size, 10u);
  char out[20];
  EXPECT_EQ(*(*file)->read_at(7, out, 2), 2u);
  EXPECT_EQ(std::string_view(out, 2), "78");
  // read_at returns the count it got: 20 asked at offset 7 of 10 bytes gives 3, and an offset past
  // the end gives 0, not an error.
  EXPECT_EQ(*(*file)->read_at(7, out, 20), 3u);
  EXPECT_EQ(std::string_view(out, 3), "789");
  EXPECT_EQ(*(*file)->read_at(50, out, 2), 0u);
}

#ifndef _WIN32
TEST(NativeFileSystem, ReadsNeverWaitForAWriterOfAFifo) {
  // A FIFO where a lookup expects a small file (.npmrc, package.json, app.asar) must not hold the
  // lookup until some other program opens it for writing.
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  // Both calls fail at once rather than block, open with not_regular.
  EXPECT_FALSE(read_at_most(native, (tmp / "fifo"), 16));
  const auto fifo = native.open(tmp / "fifo", Access::read);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind, FsErrorKind::not_regular);
}
#endif

TEST(NativeFileSystem, CreateNewRefusesWhateverIsThere) {
  TempFolder tmp;
  const std::string file = (tmp / "lock").string();
  ASSERT_TRUE(create_file_with(native, file, "4321\n"));
  EXPECT_EQ(testing::read_file(file), "4321\n");
  // A second creation fails with already_exists and leaves the first text as it was.
  EXPECT_EQ(create_file_with(native, file, "1\n").error().kind, FsErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(file), "4321\n");
  if (testing::make_symlink(tmp / "nowhere", tmp / "dangling")) {
    // A dangling link counts as an existing entry: creation fails and nothing is made at the
    // link's target.
    EXPECT_EQ(create_file_with(native, (tmp / "dangling"), "1\n").error().kind, FsErrorKind::already_exists);
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));
  }

  const std::string dir = (tmp / "d").string();
  ASSERT_TRUE(native.create_directory(dir, Visibility::system_default));
  // An existing folder or file is already_exists, and a missing parent makes create_directory
  // fail.
  EXPECT_EQ(native.create_directory(dir, Visibility::system_default).error().kind, FsErrorKind::already_exists);
  EXPECT_EQ(native.create_directory(file, Visibility::system_default).error().kind, FsErrorKind::already_exists);
  EXPECT_FALSE(native.create_directory((tmp / "a/b"), Visibility::system_default));

  ASSERT_TRUE(create_directories(native, (tmp / "a/b/c"), Visibility::system_default));
  // Repeating over an existing chain succeeds, as does an empty path, but a regular file among the
  // components makes it fail.
  ASSERT_TRUE(create_directories(native, (tmp / "a/b/c"), Visibility::system_default));
  EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
  EXPECT_TRUE(create_directories(native, "", Visibility::system_default));
  EXPECT_FALSE(create_directories(native, (tmp / "lock/x"), Visibility::system_default));
}

TEST(NativeFileSystem, RemovesAndRenamesWithoutReplacing) {
  TempFolder tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  // An existing destination is refused and keeps its content; a free name takes the file.
  EXPECT_FALSE(native.rename_no_replace((tmp / "a"), (tmp / "b").string()));
  EXPECT_EQ(testing::read_file(tmp / "b"), "b");
  ASSERT_TRUE(native.rename_no_replace((tmp / "a"), (tmp / "c").string()));
  EXPECT_FALSE(fs::exists(tmp / "a"));
  EXPECT_EQ(testing::read_file(tmp / "c"), "a");

  fs::create_directory(tmp / "full");
  write_file(tmp / "full/x", "x");
  // A non-empty folder and a regular file are both refused; once emptied, the folder goes.
  EXPECT_FALSE(native.remove_empty_directory((tmp / "full")));
  EXPECT_FALSE(native.remove_empty_directory((tmp / "c")));
  ASSERT_TRUE(native.remove_file((tmp / "full/x")));
  ASSERT_TRUE(native.remove_empty_directory((tmp / "full")));
  EXPECT_FALSE(fs::exists(tmp / "full"));
}

TEST(NativeFileSystem, SetsTheModificationTimeOfFilesAndFolders) {
  TempFolder tmp;
  fs::create_directory(tmp / "d");
  // A time 31 seconds back must read back exactly on a folder; a missing path fails.
  const FileTime when = file_time_of(std::chrono::system_clock::now() - std::chrono::seconds(31));
  ASSERT_TRUE(native.set_modified_time((tmp / "d"), when));
  EXPECT_EQ(native.status((tmp / "d"), Links::no_follow)->modified, when);
  EXPECT_FALSE(native.set_modified_time((tmp / "missing"), when));
}

}  // namespace
}  // namespace velquor::files
