// The size-capped read of the private store.

#include "infrastructure/profile_store/read_bounded.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/files/temp_folder.hpp"

namespace velquor::profile_store {
namespace {

using testing::TempFolder;
using testing::write_file;

// Directories, FIFOs and files over the limit are refused with the first error; a missing target,
// including one reached through a dangling link, gets the second.
const AppError wrong_type_or_size = make_app_error("BACKUP_INVALID", "配置文件类型或大小无效。", true);
const AppError unreadable = make_app_error("PROFILE_STORE", "无法读取配置文件。", true);

// The limit is inclusive: with a limit of 100, a 100-byte file reads whole and a 101-byte file is
// refused.
TEST(ReadBounded, ReadsUpToTheLimitInclusive) {
  TempFolder temp;
  write_file(temp / "exact", std::string(100, 'a'));
  write_file(temp / "over", std::string(101, 'a'));
  write_file(temp / "empty", "");
  auto exact = read_bounded(temp / "exact", 100);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->view(), std::string(100, 'a'));
  EXPECT_EQ(read_bounded(temp / "over", 100).error(), wrong_type_or_size);
  // With no limit given, the store limit applies, and an empty file reads as a zero-size result
  // rather than an error.
  EXPECT_EQ(read_bounded(temp / "empty")->size(), 0u);
}

TEST(ReadBounded, TheStoreLimitIsSixtyFourMebibytes) {
  TempFolder temp;
  const auto path = temp / "big";
  write_file(path, "");
  // resize_file extends the empty file to exactly the limit, so the boundary is tested without the
  // test building a buffer of that size itself.
  std::filesystem::resize_file(path, store_file_limit);
  auto exact = read_bounded(path);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), store_file_limit);
  std::filesystem::resize_file(path, store_file_limit + 1);
  EXPECT_EQ(read_bounded(path).error(), wrong_type_or_size);
}

TEST(ReadBounded, RefusesWhatIsNotARegularFile) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "folder");
  EXPECT_EQ(read_bounded(temp / "folder").error(), wrong_type_or_size);
#ifndef _WIN32  // Windows has no FIFOs among its files
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_bounded(temp / "fifo").error(), wrong_type_or_size);
#endif
  EXPECT_EQ(read_bounded(temp / "missing").error(), unreadable);
  // make_symlink reports false where links cannot be made, and the dangling-link case is then
  // skipped.
  if (testing::make_symlink(temp / "missing", temp / "dangling")) {
    EXPECT_EQ(read_bounded(temp / "dangling").error(), unreadable);
  }
}

TEST(ReadBounded, FollowsLinksToFiles) {
  TempFolder temp;
  write_file(temp / "real", "bytes");
  if (!testing::make_symlink(temp / "real", temp / "link")) GTEST_SKIP() << "no symbolic links on this system";
  // The link is followed, so the target's bytes come back.
  EXPECT_EQ(read_bounded(temp / "link")->view(), "bytes");
}

}  // namespace
}  // namespace velquor::profile_store
