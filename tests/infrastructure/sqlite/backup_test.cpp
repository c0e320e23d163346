/*
 * Tests backup_database, which copies the database seen through an open connection into a new
 * file, pages_per_step pages at a time. make_source builds a WAL database of 400 rows, each a
 * 1000-character text, so the copy spans many steps; rows_in reopens a copy read-only and counts
 * its rows. The cases are a plain copy, a source written between steps, where the backup gives up
 * with a busy error once max_restarts is used up, and a source held under an exclusive lock.
 */
#include "infrastructure/sqlite/backup.hpp"

#include <gtest/gtest.h>

#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::sqlite {
namespace {

using testing::ScratchFolder;

// A WAL database of a few hundred pages, so that a copy takes many small steps.
Connection make_source(const std::filesystem::path& path) {
  auto db = Connection::open(path, OpenMode::read_write_create);
  EXPECT_TRUE(db);
  EXPECT_TRUE(db->execute(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
      "INSERT INTO t SELECT i, printf('%.1000c', 'x') FROM n;"));
  // The writing connection is handed back to the caller, who keeps it open, so the database stays
  // live while the backup reads it.
  return std::move(*db);
}

std::uint64_t rows_in(const std::filesystem::path& path) {
  auto db = Connection::open(path, OpenMode::read_only);
  EXPECT_TRUE(db);
  auto count = db->prepare("SELECT COUNT(*) FROM t");
  EXPECT_TRUE(count);
  // value() throws if the count could not be read, which fails the test.
  return query_single_integer(*count).value();
}

TEST(SqliteBackup, CopiesALiveWalDatabase) {
  ScratchFolder folder;
  Connection source = make_source(folder / "source.sqlite");
  auto reader = Connection::open(folder / "source.sqlite", OpenMode::read_only);
  ASSERT_TRUE(reader);
  BackupOptions options;
  // Seven pages per step splits the several hundred pages into many steps, so the stepping loop
  // runs many times.
  options.pages_per_step = 7;
  ASSERT_TRUE(backup_database(*reader, "main", folder / "copy.sqlite", options));
  EXPECT_EQ(rows_in(folder / "copy.sqlite"), 400u);
}

TEST(SqliteBackup, GivesUpWhenTheSourceKeepsChanging) {
  ScratchFolder folder;
  Connection writer = make_source(folder / "source.sqlite");
  auto reader = Connection::open(folder / "source.sqlite", OpenMode::read_only);
  ASSERT_TRUE(reader);

  int writes = 0;
  BackupOptions options;
  options.pages_per_step = 10;
  options.max_restarts = 3;
  // after_step runs after each copy step; writing through the other connection here changes the
  // source under the backup every time.
  options.after_step = [&] {
    ++writes;
    ASSERT_TRUE(writer.execute("UPDATE t SET body=hex(randomblob(8)) WHERE id=1"));
  };
  auto copied = backup_database(*reader, "main", folder / "copy.sqlite", options);
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().busy());
  // Bounded writes show the backup stopped with busy rather than retrying without end.
  EXPECT_LE(writes, 8);

  // The same changes, stopping after three restarts: the copy completes.
  writes = 0;
  // Only the first three steps are followed by a write, so the restarts stay within max_restarts
  // of 3 and the copy then runs through undisturbed.
  options.after_step = [&] {
    if (++writes <= 3) {
      ASSERT_TRUE(writer.execute("UPDATE t SET body=hex(randomblob(8)) WHERE id=1"));
    }
  };
  ASSERT_TRUE(backup_database(*reader, "main", folder / "copy2.sqlite", options));
  EXPECT_EQ(rows_in(folder / "copy2.sqlite"), 400u);
}

TEST(SqliteBackup, SourceLockedAtAStepFails) {
  ScratchFolder folder;
  // A rollback-journal database whose writer holds the exclusive lock while committing: the
  // backup's read of the source cannot proceed.
  {
    auto db = Connection::open(folder / "source.sqlite", OpenMode::read_write_create);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t(x);INSERT INTO t VALUES(1);"));
  }
  auto locker = Connection::open(folder / "source.sqlite", OpenMode::read_write);
  ASSERT_TRUE(locker);
  // The source has no WAL, so BEGIN EXCLUSIVE locks out even a read-only connection; the backup,
  // with default options, must end with a busy error.
  ASSERT_TRUE(locker->execute("BEGIN EXCLUSIVE"));
  auto reader = Connection::open(folder / "source.sqlite", OpenMode::read_only);
  ASSERT_TRUE(reader);
  auto copied = backup_database(*reader, "main", folder / "copy.sqlite");
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().busy());
  // Ending the transaction releases the lock before the connections close.
  ASSERT_TRUE(locker->execute("ROLLBACK"));
}

}  // namespace
}  // namespace velquor::sqlite
