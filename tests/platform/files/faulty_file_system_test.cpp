// The fault-injecting file system: the Nth call of an operation fails with the chosen error or
// runs a callback first; everything else reaches the real file system.

#include "platform/files/faulty_file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/temp_folder.hpp"
#include "platform/files/write_atomic.hpp"

namespace velquor::files {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::temporary_files_in;
using testing::write_file;

// Only the second write is refused with ENOSPC, so "two" never lands. "one" at offset 0 and
// "three" at offset 3 give "onethree", and the counter includes the refused call, giving 3.
TEST(FaultyFileSystem, FailsOnlyTheNthCallWithTheChosenError) {
  TempFolder temp;
  FaultyFileSystem fs;
  fs.fail(FileOperation::write, 2, ENOSPC);
  auto file = fs.create_new(temp / "f", Visibility::owner_only);
  ASSERT_TRUE(file);
  EXPECT_TRUE((*file)->write_at(0, "one"));
  const auto second = (*file)->write_at(3, "two");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().operation, FileOperation::write);
  EXPECT_EQ(second.error().code, ENOSPC);
  EXPECT_EQ(second.error().path, temp / "f");
  EXPECT_TRUE((*file)->write_at(3, "three"));
  EXPECT_EQ(fs.calls(FileOperation::write), 3);
  EXPECT_EQ(read_file(temp / "f"), "onethree");

  // nth 0: every call.
  fs.fail(FileOperation::remove, 0, EACCES);
  // EACCES surfaces as permission_denied, and the file stays, so all three calls fail alike.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fs.remove_file(temp / "f").error().kind, FsErrorKind::permission_denied);
  // clear() drops the rule, so this remove reaches the real file that the failed calls left in
  // place.
  fs.clear();
  EXPECT_TRUE(fs.remove_file(temp / "f"));
}

// Each callback runs on the first call of its operation before that call goes on. The flush one
// overwrites the target, and the replace one still reads "theirs" just before the new text takes
// its place.
TEST(FaultyFileSystem, RunsTheCallbackJustBeforeTheCallGoesOn) {
  TempFolder temp;
  write_file(temp / "target", "old");
  FaultyFileSystem fs;
  // Another program rewrites the target while the temporary file is being flushed: the replace
  // that follows still puts the whole new text in place.
  std::string seen_before_replace;
  fs.before(FileOperation::flush, 1, [&](const Path&) { write_file(temp / "target", "theirs"); });
  fs.before(FileOperation::replace, 1, [&](const Path& target) { seen_before_replace = read_file(target); });
  ASSERT_TRUE(write_atomic(fs, temp / "target", "new"));
  EXPECT_EQ(seen_before_replace, "theirs");
  EXPECT_EQ(read_file(temp / "target"), "new");
  EXPECT_EQ(fs.calls(FileOperation::flush), 1);
  EXPECT_EQ(fs.calls(FileOperation::replace), 1);
}

// Each step of write_atomic fails on its first call in turn. The error names that step and EIO,
// the target keeps "old", and no ".tmp" name is left.
TEST(FaultyFileSystem, EachFailingStepOfTheAtomicWriteIsReportedAndCleansUp) {
  for (const FileOperation step : {FileOperation::create, FileOperation::write, FileOperation::flush,
                                   FileOperation::set_permissions, FileOperation::link, FileOperation::replace}) {
    TempFolder temp;
    write_file(temp / "target", "old");
    FaultyFileSystem fs;
    fs.fail(step, 1, EIO);
    const auto written = write_atomic(fs, temp / "target", "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().operation, step);
    EXPECT_EQ(written.error().code, EIO);
    EXPECT_EQ(read_file(temp / "target"), "old");
    EXPECT_EQ(temporary_files_in(temp.path()), 0);
  }
  TempFolder temp;
  // A bare name with no folder part is refused as invalid_path.
  EXPECT_EQ(write_atomic(native_file_system(), "no-folder", "x").error().kind, FsErrorKind::invalid_path);
}

TEST(FaultyFileSystem, CanHideBirthTimesAndMapPaths) {
  TempFolder temp;
  write_file(temp / "real", "x");
  FaultyFileSystem fs;
  // Every path, absolute or bare, is sent to the entry of the same name in the temporary folder,
  // so both lookups reach the one-byte file.
  fs.map_paths([&](const Path& path) { return temp.path() / path.filename(); });
  const auto mapped = fs.status("/elsewhere/real");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->size, 1u);
  // Birth times then vanish both from status and from info() of a file opened through the wrapper.
  fs.drop_birth_times(true);
  EXPECT_FALSE(fs.status("real")->identity.birth);
  auto file = fs.open("real", Access::read);
  ASSERT_TRUE(file);
  EXPECT_FALSE((*file)->info()->identity.birth);
}

}  // namespace
}  // namespace velquor::files
