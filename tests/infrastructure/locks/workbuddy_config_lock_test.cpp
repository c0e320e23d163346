/*
 * Checks the model-config lock, a directory named after the guarded file. Holding it means the
 * directory exists and a background refresh keeps its modification time fresh. Another caller
 * takes it over only when it is a real, empty directory aged past the limit: 31 s passes, while 10
 * s and a future time do not. The takeover goes through a rename that a FaultyFileSystem can race,
 * and LockHelper supplies holders in other processes.
 */
#include "infrastructure/locks/workbuddy_config_lock.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/files/faulty_file_system.hpp"
#include "infrastructure/locks/lock_helper.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::locks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HelperAction;
using testing::LockHelper;
using testing::TempFolder;

// The real file system, used to age lock directories and read their times.
const files::FileSystem& native = files::native_file_system();
// The error expected from every refused lock and from check_held once the lock is lost.
const AppError busy = make_app_error("WORKBUDDY_CONFIG_BUSY", "WorkBuddy 正在修改模型配置，请稍后重试。", true);

// Moves the modification time back by the given seconds; a negative value moves it into the
// future. A failed ASSERT here ends only this helper, not the calling test.
void age(const fs::path& path, std::chrono::seconds by) {
  ASSERT_TRUE(native.set_modified_time(path, files::file_time_of(std::chrono::system_clock::now() - by)));
}

// Reads without following links, so a link in the lock's place reports its own time.
std::chrono::system_clock::time_point modified(const fs::path& path) {
  return files::system_time_of(native.status(path, files::Links::no_follow)->modified);
}

// The name is the file's folder, then a dot, the file name and ".workbuddy.lock". An invalid byte
// in the file name is replaced, as the third case shows. The root has no file name, so it gets no
// lock.
TEST(WorkbuddyLockDirectory, IsNamedAfterTheFile) {
  EXPECT_EQ(workbuddy_lock_directory(paths::PathStyle::posix, "/h/.workbuddy/models.json"),
            "/h/.workbuddy/.models.json.workbuddy.lock");
  EXPECT_EQ(workbuddy_lock_directory(paths::PathStyle::windows, R"(C:\h\.workbuddy\models.json)"),
            R"(C:\h\.workbuddy\.models.json.workbuddy.lock)");
  EXPECT_EQ(workbuddy_lock_directory(paths::PathStyle::posix, "/h/m\xFF.json"), "/h/.m\xEF\xBF\xBD.json.workbuddy.lock");
  EXPECT_EQ(workbuddy_lock_directory(paths::PathStyle::posix, "/"), std::nullopt);
}

// Missing parent folders are created. While the lock is held, a second attempt is busy. After
// release the directory is gone, check_held reports busy, and the lock can be taken again.
TEST(LockWorkbuddyConfig, CreatesTheFolderAndRemovesTheDirectoryOnRelease) {
  TempFolder tmp;
  const fs::path file = tmp / "missing" / ".workbuddy" / "models.json";
  auto lock = lock_workbuddy_config(file.string());
  ASSERT_TRUE(lock);
  const fs::path directory = tmp / "missing" / ".workbuddy" / ".models.json.workbuddy.lock";
  EXPECT_EQ(lock->lock_directory(), directory.string());
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(lock->check_held());
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  release_workbuddy_lock(*lock);
  EXPECT_FALSE(fs::exists(directory));
  EXPECT_EQ(lock->check_held().error(), busy);
  EXPECT_TRUE(lock_workbuddy_config(file.string()));
}

TEST(LockWorkbuddyConfig, OnlyAnAbandonedEmptyRealDirectoryIsTakenOver) {
  TempFolder tmp;
  const fs::path file = tmp / "models.json";
  const fs::path directory = tmp / ".models.json.workbuddy.lock";

  fs::create_directory(directory);
  age(directory, 10s);
  const auto recent = modified(directory);
  // A refused attempt leaves the directory's time as it was.
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  EXPECT_EQ(modified(directory), recent);

  age(directory, -60s);  // modified in the future
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);

  // A directory with any entry inside is never taken, whatever its age, and the entry stays.
  testing::write_file(directory / "owner", "x");
  age(directory, 31s);
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  EXPECT_TRUE(fs::exists(directory / "owner"));

  fs::remove(directory / "owner");
  age(directory, 31s);
  auto taken = lock_workbuddy_config(file.string());
  ASSERT_TRUE(taken);
  // The taken-over directory sits at the same place with a fresh time.
  EXPECT_GT(modified(directory), std::chrono::system_clock::now() - 5s);
  taken->release();
  // After release not even a moved-aside copy remains in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 0);  // nothing left aside
}

// The hook refreshes the stale directory just before the takeover's first rename. The takeover
// then refuses, and the directory stays with its fresh time and nothing beside it.
TEST(LockWorkbuddyConfig, AWriterThatRefreshesJustBeforeTheTakeOverKeepsItsLock) {
  TempFolder tmp;
  const fs::path file = tmp / "models.json";
  const fs::path directory = tmp / ".models.json.workbuddy.lock";
  fs::create_directory(directory);
  age(directory, 31s);
  files::FaultyFileSystem racing;
  racing.before(files::FileOperation::rename, 0, [&](const files::Path& from) {
    if (from == directory) age(directory, 0s);  // the owner's refresh lands right then
  });
  EXPECT_EQ(lock_workbuddy_config(file.string(), racing).error(), busy);
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_GT(modified(directory), std::chrono::system_clock::now() - 5s);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// Only a real directory may be taken over. A regular file or a symbolic link an hour old stays
// busy and untouched, and the link's target folder survives.
TEST(LockWorkbuddyConfig, AFileOrALinkInThePlaceIsBusyWhateverItsAge) {
  TempFolder tmp;
  const fs::path file = tmp / "models.json";
  const fs::path directory = tmp / ".models.json.workbuddy.lock";
  testing::write_file(directory, "");
  age(directory, 3600s);
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  EXPECT_TRUE(fs::is_regular_file(directory));

  fs::remove(directory);
  fs::create_directory(tmp / "elsewhere");
  age(tmp / "elsewhere", 3600s);
  if (!testing::make_symlink(tmp / "elsewhere", directory)) return;  // no symbolic links on this system
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  EXPECT_TRUE(fs::is_symlink(directory));
  EXPECT_TRUE(fs::is_directory(tmp / "elsewhere"));
}

TEST(LockWorkbuddyConfig, RefreshKeepsTheDirectoryFreshAndAFailedRefreshIsVisible) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine 8 makes creation times up from the modification time: a refreshed directory is another one there";
  }
  TempFolder tmp;
  // A short refresh interval: the test watches several refreshes instead of waiting 2 s for one.
  constexpr auto interval = 5ms;
  // The third argument is the refresh interval.
  auto kept = lock_workbuddy_config((tmp / "a" / "models.json").string(), native, interval);
  auto lost = lock_workbuddy_config((tmp / "b" / "models.json").string(), native, interval);
  ASSERT_TRUE(kept && lost);
  // kept's aged directory should be made fresh by its refresh. lost's directory is removed, so its
  // refresh fails and check_held must start reporting busy.
  age(kept->lock_directory(), 100s);
  fs::remove(lost->lock_directory());

  // Bounded, not timed: ends as soon as both have happened.
  for (int i = 0; i < 2000 && (modified(kept->lock_directory()) < std::chrono::system_clock::now() - 50s ||
                               lost->check_held());
       ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(modified(kept->lock_directory()), std::chrono::system_clock::now() - 10s);
  EXPECT_TRUE(kept->check_held());
  EXPECT_EQ(lost->check_held().error(), busy);

  // The refresh goes on while held: aged again, the directory is made fresh again.
  age(kept->lock_directory(), 100s);
  for (int i = 0; i < 2000 && modified(kept->lock_directory()) < std::chrono::system_clock::now() - 50s; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(modified(kept->lock_directory()), std::chrono::system_clock::now() - 10s);
}

// A helper that stops releases and removes the directory. A killed helper leaves a fresh
// directory, which stays busy until it is aged 31 s and then can be taken over.
TEST(LockWorkbuddyConfig, AnotherProcessCannotTakeAHeldLockButTakesAnAbandonedOne) {
  TempFolder tmp;
  const fs::path file = tmp / "models.json";
  const fs::path directory = tmp / ".models.json.workbuddy.lock";
  {
    LockHelper holder(HelperAction::hold_workbuddy, file);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
    EXPECT_EQ(holder.stop(), 0);
    EXPECT_FALSE(fs::exists(directory));
  }
  LockHelper crashed(HelperAction::hold_workbuddy_until_killed, file);
  ASSERT_TRUE(crashed.holds());
  crashed.kill();
  ASSERT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  age(directory, 31s);
  auto taken = lock_workbuddy_config(file.string());
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_TRUE(taken->check_held());
}

// Our directory is removed and a helper creates its own at the same path. Our guard's check_held
// then reports busy, and its release leaves the new holder's directory in place.
TEST(LockWorkbuddyConfig, AGuardWhoseDirectoryWasTakenOverLeavesTheNewOwnersAlone) {
  TempFolder tmp;
  const fs::path file = tmp / "models.json";
  const fs::path directory = tmp / ".models.json.workbuddy.lock";
  auto stale = lock_workbuddy_config(file.string());
  ASSERT_TRUE(stale);
  // Our directory went (its refresh had stopped, and it aged out); another writer holds the lock now.
  fs::remove(directory);
  LockHelper other(HelperAction::hold_workbuddy, file);
  ASSERT_TRUE(other.holds());

  EXPECT_EQ(stale->check_held().error(), busy);
  stale->release();
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(lock_workbuddy_config(file.string()).error(), busy);
  // Only the new holder's own release removes the directory.
  EXPECT_EQ(other.stop(), 0);
  EXPECT_FALSE(fs::exists(directory));
}

}  // namespace
}  // namespace velquor::locks
