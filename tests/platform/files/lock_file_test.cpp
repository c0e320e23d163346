// The exclusive lock file: refused at once while another handle, in this process or another,
// holds it.

#include "platform/files/file_system.hpp"

#include <gtest/gtest.h>

#include "platform/files/temp_folder.hpp"

namespace velquor::files {
namespace {

using testing::TempFolder;

TEST(FileLock, TwoHandlesOfOneProcessConflictUntilTheFirstCloses) {
  TempFolder temp;
  const auto path = temp / "profiles.lock";
  {
    auto first = native_file_system().lock_exclusive(path);
    ASSERT_TRUE(first);
    auto second = native_file_system().lock_exclusive(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, FsErrorKind::locked);
    EXPECT_EQ(second.error().operation, FileOperation::lock);
  }
  EXPECT_TRUE(native_file_system().lock_exclusive(path));
  EXPECT_TRUE(std::filesystem::exists(path));  // the file stays
}

TEST(FileLock, AMissingFolderCannotBeOpened) {
  TempFolder temp;
  auto lock = native_file_system().lock_exclusive(temp / "missing" / "profiles.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, FsErrorKind::not_found);
  EXPECT_EQ(lock.error().operation, FileOperation::open);
}

}  // namespace
}  // namespace velquor::files
