/*
 * Tests Transaction, a scope guard over a connection: begin_immediate starts a write transaction,
 * commit ends it and leaves active() false, and dropping it without a commit rolls the changes
 * back. autocommit() is true only while the connection is outside any transaction, which is how
 * each test checks that none is left open. count_rows reads a table's row count through
 * query_single_integer.
 */
#include "infrastructure/sqlite/transaction.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::sqlite {
namespace {

using namespace std::chrono_literals;
using testing::ScratchFolder;

Connection open_db(const std::filesystem::path& path) {
  auto connection = Connection::open(path, OpenMode::read_write_create);
  EXPECT_TRUE(connection);
  return std::move(*connection);
}

std::uint64_t count_rows(Connection& db, std::string_view table) {
  // The table name is spliced into the SQL text, since SQLite cannot bind names as parameters.
  auto statement = db.prepare("SELECT COUNT(*) FROM " + std::string(table));
  EXPECT_TRUE(statement);
  return query_single_integer(*statement).value();
}

TEST(SqliteTransaction, RolledBackUnlessCommitted) {
  ScratchFolder folder;
  Connection db = open_db(folder / "db.sqlite");
  ASSERT_TRUE(db.execute("CREATE TABLE t(x)"));
  {
    auto transaction = Transaction::begin_immediate(db);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES(1)"));
    EXPECT_FALSE(db.autocommit());
  }
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(count_rows(db, "t"), 0u);
  {
    auto transaction = Transaction::begin_immediate(db);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES(1)"));
    ASSERT_TRUE(transaction->commit());
    EXPECT_FALSE(transaction->active());
  }
  EXPECT_EQ(count_rows(db, "t"), 1u);
}

TEST(SqliteTransaction, FailedCommitIsRolledBack) {
  ScratchFolder folder;
  Connection db = open_db(folder / "db.sqlite");
  // The foreign key is deferred, so the orphan child row is accepted at insert and the check runs
  // only at commit, which then fails with SQLITE_CONSTRAINT.
  ASSERT_TRUE(db.execute(
      "PRAGMA foreign_keys=ON;"
      "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
      "CREATE TABLE child(p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"));
  auto transaction = Transaction::begin_immediate(db);
  ASSERT_TRUE(transaction);
  ASSERT_TRUE(db.execute("INSERT INTO child VALUES(9)"));
  auto committed = transaction->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().code, SQLITE_CONSTRAINT);
  // SQLite keeps a transaction open after this failure; the wrapper must have ended it.
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(count_rows(db, "child"), 0u);
}

TEST(SqliteTransaction, SecondWriterGetsBusyAfterTheTimeout) {
  ScratchFolder folder;
  Connection holder = open_db(folder / "db.sqlite");
  ASSERT_TRUE(holder.execute("PRAGMA journal_mode=WAL;CREATE TABLE t(x);"));
  Connection other = open_db(folder / "db.sqlite");
  // The second connection waits at most 50 ms for the lock before giving up busy.
  ASSERT_TRUE(other.set_busy_timeout(50ms));

  // BEGIN IMMEDIATE takes the write lock at once, so the other connection's begin must wait, time
  // out and fail busy without being left inside a transaction; after the holder rolls back it can
  // begin.
  auto held = Transaction::begin_immediate(holder);
  ASSERT_TRUE(held);
  auto refused = Transaction::begin_immediate(other);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().busy());
  EXPECT_TRUE(other.autocommit());

  ASSERT_TRUE(held->rollback());
  EXPECT_TRUE(Transaction::begin_immediate(other));
}

}  // namespace
}  // namespace velquor::sqlite
