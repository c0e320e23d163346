/*
 * Checks the target lock files. Each target has one lock file, either its own name plus ".lock" or
 * a profile folder's package.json.lock. The file holds its owner's process id and a line feed.
 * Release removes only files that still hold exactly this process's content. Held, abandoned and
 * unreadable locks are each handled as the tests show. LockHelper supplies owners in other
 * processes, and a FaultyFileSystem puts another writer between the stale check and the takeover's
 * rename.
 */
#include "infrastructure/locks/target_locks.hpp"

#include <gtest/gtest.h>

#include "platform/files/faulty_file_system.hpp"
#include "infrastructure/locks/lock_helper.hpp"
#include "platform/files/temp_folder.hpp"
#include "platform/process_id.hpp"

namespace velquor::locks {
namespace {

namespace fs = std::filesystem;
using testing::HelperAction;
using testing::LockHelper;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The content this process writes into each lock it takes, compared with the files below.
const std::string mine = lock_file_content(platform::current_process_id());

// Turns the paths into the strings acquire_target_locks takes.
Result<TargetLocks> acquire(std::vector<fs::path> targets) {
  std::vector<std::string> texts;
  for (const fs::path& target : targets) texts.push_back(target.string());
  return acquire_target_locks(texts);
}

// Only a cordis.patch.yml directly inside a lower-case profiles/<name> folder locks through that
// folder's package.json.lock. Any other file, or other letter case, gets its own name plus
// ".lock". On Windows the lock name is joined with a backslash even after forward slashes. The
// root has no file name, so it has no lock.
TEST(TargetLockFile, ProfilesLockThroughTheirPackageJson) {
  constexpr auto posix = paths::PathStyle::posix;
  constexpr auto win = paths::PathStyle::windows;
  EXPECT_EQ(target_lock_file(posix, "/h/.dsh/profiles/work/cordis.patch.yml"), "/h/.dsh/profiles/work/package.json.lock");
  EXPECT_EQ(target_lock_file(posix, "/h/.dsh/cordis.patch.yml"), "/h/.dsh/cordis.patch.yml.lock");
  EXPECT_EQ(target_lock_file(posix, "/h/.dsh/.credentials.yaml"), "/h/.dsh/.credentials.yaml.lock");
  EXPECT_EQ(target_lock_file(posix, "/h/.dsh/Profiles/work/cordis.patch.yml"), "/h/.dsh/Profiles/work/cordis.patch.yml.lock");
  EXPECT_EQ(target_lock_file(posix, "/h/profiles/work/Cordis.patch.yml"), "/h/profiles/work/Cordis.patch.yml.lock");
  EXPECT_EQ(target_lock_file(win, R"(C:\u\.dsh\profiles\work\cordis.patch.yml)"), R"(C:\u\.dsh\profiles\work\package.json.lock)");
  EXPECT_EQ(target_lock_file(win, "C:/u/.dsh/cordis.patch.yml"), "C:/u/.dsh\\cordis.patch.yml.lock");
  EXPECT_EQ(target_lock_file(posix, "/"), std::nullopt);
  EXPECT_EQ(lock_file_content(4321), "4321\n");
}

// Acquiring creates missing parent folders, and paths() lists the lock files in target order.
TEST(AcquireTargetLocks, WritesTheOwnersIdAndReleasesOnlyItsOwnFiles) {
  TempFolder tmp;
  const fs::path work = tmp / "dsh" / "profiles" / "work";
  const fs::path patch = work / "cordis.patch.yml";  // the folders do not exist yet
  const fs::path credentials = tmp / "dsh" / ".credentials.yaml";
  auto locks = acquire({patch, credentials});
  ASSERT_TRUE(locks) << locks.error();
  EXPECT_EQ(locks->paths(), (std::vector<std::string>{(work / "package.json.lock").string(),
                                                      (tmp / "dsh" / ".credentials.yaml.lock").string()}));
  EXPECT_EQ(read_file(tmp / "dsh/profiles/work/package.json.lock"), mine);

  // Another writer took the second file over meanwhile: it stays.
  write_file(tmp / "dsh/.credentials.yaml.lock", "1\n");
  release_target_locks(*locks);
  EXPECT_FALSE(fs::exists(tmp / "dsh/profiles/work/package.json.lock"));
  EXPECT_EQ(read_file(tmp / "dsh/.credentials.yaml.lock"), "1\n");

  // Our own id without its line feed is no lock file of ours either.
  auto again = acquire({patch});
  ASSERT_TRUE(again);
  // The content differs from this process's own by the missing line feed.
  write_file(again->paths()[0], mine.substr(0, mine.size() - 1));
  again->release();
  // Releasing twice still leaves the changed file, since only a full match counts as ours.
  again->release();
  EXPECT_TRUE(fs::exists(again->paths()[0]));
}

TEST(AcquireTargetLocks, AnotherProcessCannotTakeAHeldLock) {
  TempFolder tmp;
  const fs::path target = tmp / "cordis.patch.yml";
  LockHelper holder(HelperAction::hold_targets, target);
  ASSERT_TRUE(holder.holds());
  EXPECT_EQ(read_file(tmp / "cordis.patch.yml.lock"), lock_file_content(holder.pid()));

  // other.yaml's lock is taken before the held one is met, so the failing call must undo that
  // first lock.
  const auto busy = acquire({tmp / "other.yaml", target});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), make_app_error("HARNESS_CONFIG_BUSY", "Harness 正在修改配置，请稍后重试。", true));
  // The failed call removed the lock it had taken itself, and only that one.
  EXPECT_FALSE(fs::exists(tmp / "other.yaml.lock"));
  EXPECT_EQ(read_file(tmp / "cordis.patch.yml.lock"), lock_file_content(holder.pid()));

  // The helper releases, which removes its lock file, and exits with 0.
  EXPECT_EQ(holder.stop(), 0);
  EXPECT_FALSE(fs::exists(tmp / "cordis.patch.yml.lock"));
  auto locks = acquire({target});
  ASSERT_TRUE(locks);
  EXPECT_EQ(read_file(tmp / "cordis.patch.yml.lock"), mine);
}

// The abandoned file names a process that is no longer running, so acquire replaces its content
// with this process's. Afterwards the folder holds just the one lock file.
TEST(AcquireTargetLocks, ALockLeftByAnEndedProcessIsTakenOver) {
  TempFolder tmp;
  const fs::path target = tmp / "cordis.patch.yml";
  LockHelper crashed(HelperAction::abandon_targets, target);
  ASSERT_EQ(crashed.wait(), 0);
  const std::string left = lock_file_content(crashed.pid());
  ASSERT_EQ(read_file(tmp / "cordis.patch.yml.lock"), left);
  ASSERT_FALSE(platform::process_is_running(crashed.pid()));

  auto locks = acquire({target});
  ASSERT_TRUE(locks) << locks.error();
  EXPECT_EQ(read_file(tmp / "cordis.patch.yml.lock"), mine);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);  // nothing left aside
}

// The hook runs before the first rename, when the stale file is about to be moved aside, and
// writes a running helper's id into it. The acquire then fails, the other writer's content stays,
// and no moved-aside copy remains.
TEST(AcquireTargetLocks, ALockTakenOverJustBeforeTheStaleOneIsRemovedStays) {
  TempFolder tmp;
  const fs::path lock = tmp / "cordis.patch.yml.lock";
  LockHelper crashed(HelperAction::abandon_targets, tmp / "cordis.patch.yml");
  ASSERT_EQ(crashed.wait(), 0);
  TempFolder elsewhere;
  LockHelper other(HelperAction::hold_targets, elsewhere / "other.yaml");
  const std::string others = lock_file_content(other.pid());
  files::FaultyFileSystem racing;
  racing.before(files::FileOperation::rename, 0, [&](const files::Path& from) {
    if (from == lock) write_file(lock, others);  // another writer took it meanwhile
  });
  const std::vector<std::string> targets{(tmp / "cordis.patch.yml").string()};
  EXPECT_FALSE(acquire_target_locks(targets, racing));
  EXPECT_EQ(read_file(lock), others);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// Every content except a dead owner's id with a line feed is refused and left untouched: a running
// helper's id, this process's own id (a second take is refused), free text, an id without a line
// feed, an 11-digit number and an empty file.
TEST(AcquireTargetLocks, ALockOfARunningOrUnknownOwnerStays) {
  TempFolder tmp;
  const fs::path target = tmp / "cordis.patch.yml";
  TempFolder elsewhere;
  LockHelper other(HelperAction::hold_targets, elsewhere / "other.yaml");  // a running process, not this one
  for (const std::string& content : {lock_file_content(other.pid()), mine, std::string("harness is writing\n"), std::string("12"),
                                     std::string("99999999999\n"), std::string("")}) {
    write_file(tmp / "cordis.patch.yml.lock", content);
    EXPECT_FALSE(acquire({target})) << content;
    EXPECT_EQ(read_file(tmp / "cordis.patch.yml.lock"), content);
  }
  fs::remove(tmp / "cordis.patch.yml.lock");
  // A folder standing where the lock file belongs is busy too.
  fs::create_directory(tmp / "cordis.patch.yml.lock");
  EXPECT_FALSE(acquire({target}));
  // A folder that cannot be created is busy too.
  write_file(tmp / "file", "");
  // A regular file stands where a parent folder would have to be created.
  EXPECT_FALSE(acquire({tmp / "file/sub/cordis.patch.yml"}));
}

}  // namespace
}  // namespace velquor::locks
