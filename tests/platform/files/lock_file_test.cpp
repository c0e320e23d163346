// The exclusive lock file: refused at once while another handle, in this process or another,
// holds it.

#include "platform/files/lock_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/temp_folder.hpp"

namespace velquor::files {
namespace {

using testing::TempFolder;

TEST(FileLock, TwoHandlesOfOneProcessConflictUntilTheFirstCloses) {
  TempFolder temp;
  const auto path = temp / "profiles.lock";
  {
    auto first = lock_file_exclusive(path);
    ASSERT_TRUE(first);
    auto second = lock_file_exclusive(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), LockFailure::held);
  }
  EXPECT_TRUE(lock_file_exclusive(path));
  EXPECT_TRUE(std::filesystem::exists(path));  // the file stays
}

TEST(FileLock, AMissingFolderCannotBeOpened) {
  TempFolder temp;
  auto lock = lock_file_exclusive(temp / "missing" / "profiles.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(), LockFailure::cannot_open);
}

}  // namespace
}  // namespace velquor::files
