/*
 * Tests Connection and its statements over a fresh database in a scratch folder: which open modes
 * create a file, typed binds and column reads, prepare's refusal of several statements or bad SQL,
 * the statement cache, and the row readers column_text, column_bool and query_single_integer.
 * open_new creates a database and fails the test if it cannot. Each call's result tests true on
 * success, and otherwise its error carries an SQLite result code and a message.
 */
#include "infrastructure/sqlite/connection.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::sqlite {
namespace {

using testing::ScratchFolder;

Connection open_new(const std::filesystem::path& path) {
  auto connection = Connection::open(path, OpenMode::read_write_create);
  EXPECT_TRUE(connection) << connection.error().message;
  return std::move(*connection);
}

TEST(SqliteConnection, OpenModesNeverCreateUnlessAsked) {
  ScratchFolder folder;
  const auto missing = folder / "missing.sqlite";
  // Only read_write_create may create the file; both other modes must fail on a missing path and
  // leave nothing behind.
  EXPECT_FALSE(Connection::open(missing, OpenMode::read_only));
  EXPECT_FALSE(Connection::open(missing, OpenMode::read_write));
  EXPECT_FALSE(std::filesystem::exists(missing));

  {
    Connection created = open_new(missing);
    ASSERT_TRUE(created.execute("CREATE TABLE t(x);INSERT INTO t VALUES(1);"));
  }
  EXPECT_TRUE(std::filesystem::exists(missing));

  auto reader = Connection::open(missing, OpenMode::read_only);
  ASSERT_TRUE(reader);
  // The read-only connection opens the file that now exists, but a write through it fails with
  // SQLITE_READONLY.
  auto refused = reader->execute("INSERT INTO t VALUES(2)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, SQLITE_READONLY);
}

TEST(SqliteConnection, TypedBindsAndColumnReads) {
  ScratchFolder folder;
  Connection db = open_new(folder / "db.sqlite");
  ASSERT_TRUE(db.execute("CREATE TABLE t(a, b, c, d)"));
  {
    auto insert = db.prepare("INSERT INTO t VALUES(?,?,?,?)");
    ASSERT_TRUE(insert);
    // The text holds a NUL at index 2; the string_view's explicit length of 5 must carry all five
    // bytes into the row, as column_bytes shows below.
    ASSERT_TRUE(insert->bind_text(1, std::string_view("te\0xt", 5)));
    ASSERT_TRUE(insert->bind_int64(2, -7));
    ASSERT_TRUE(insert->bind_blob(3, "\x01\x02"));
    ASSERT_TRUE(insert->bind_null(4));
    ASSERT_TRUE(insert->run());
  }
  auto select = db.prepare("SELECT a, b, c, d FROM t");
  ASSERT_TRUE(select);
  // step gives an error or a boolean: true while there is a row, false once the rows are done.
  auto row = select->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(select->column_count(), 4);
  EXPECT_EQ(select->column_name(1), "b");
  EXPECT_EQ(select->column_type(0), ColumnType::text);
  EXPECT_EQ(select->column_bytes(0), std::string_view("te\0xt", 5));
  EXPECT_EQ(select->column_type(1), ColumnType::integer);
  EXPECT_EQ(select->column_int64(1), -7);
  EXPECT_EQ(select->column_type(2), ColumnType::blob);
  EXPECT_EQ(select->column_bytes(2), "\x01\x02");
  EXPECT_EQ(select->column_type(3), ColumnType::null);
  auto end = select->step();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(SqliteConnection, PrepareRefusesMoreThanOneStatementAndBadSql) {
  ScratchFolder folder;
  Connection db = open_new(folder / "db.sqlite");
  // prepare takes exactly one statement: a second statement, or text with none, is refused, while
  // a trailing semicolon and whitespace are allowed. Unknown tables give SQLITE_ERROR with a
  // non-empty message.
  EXPECT_FALSE(db.prepare("SELECT 1; SELECT 2"));
  EXPECT_FALSE(db.prepare("   "));
  auto bad = db.prepare("SELECT nothing FROM nowhere");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, SQLITE_ERROR);
  EXPECT_FALSE(bad.error().message.empty());
  EXPECT_TRUE(db.prepare("SELECT 1;  \n"));
}

TEST(SqliteConnection, CachedStatementsAreResetAndLentOnce) {
  ScratchFolder folder;
  Connection db = open_new(folder / "db.sqlite");
  ASSERT_TRUE(db.execute("CREATE TABLE t(k TEXT, v INTEGER);INSERT INTO t VALUES('a',1),('b',2);"));
  constexpr std::string_view sql = "SELECT v FROM t WHERE k=?";

  sqlite3_stmt* first_handle = nullptr;
  {
    // cached lends out a statement kept for this SQL text; the loan is handed back when the
    // returned object goes out of scope.
    auto first = db.cached(sql);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->bind_all("a"));
    ASSERT_TRUE(first->step());
    EXPECT_EQ(first->column_int64(0), 1);
    // Lent out and mid-row: the same text must not hand out the same statement.
    auto second = db.cached(sql);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->bind_all(std::string("b")));
    ASSERT_TRUE(second->step());
    EXPECT_EQ(second->column_int64(0), 2);
    EXPECT_EQ(first->column_int64(0), 1);
    // Notes a statement prepared on the connection while both loans are alive; afterwards it is
    // checked only for being non-null.
    first_handle = sqlite3_next_stmt(db.handle(), nullptr);
  }
  // Given back reset with binds cleared: an unbound parameter is NULL and matches nothing.
  auto again = db.cached(sql);
  ASSERT_TRUE(again);
  auto row = again->step();
  ASSERT_TRUE(row);
  EXPECT_FALSE(*row);
  // Walks every statement still prepared on the connection: only the cached one may remain, since
  // the second loan's statement must have been finalized when it went out of scope.
  int statements = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(db.handle(), s)) {
    ++statements;
  }
  EXPECT_EQ(statements, 1) << "the second, uncached statement must have been finalized";
  EXPECT_NE(first_handle, nullptr);
}

TEST(SqliteRowReaders, RefuseEveryOtherStorageClass) {
  ScratchFolder folder;
  Connection db = open_new(folder / "db.sqlite");
  // Columns 0–6 hold a text, NULL, an integer, a blob, a text that is not valid UTF-8, a real and
  // a non-ASCII text.
  auto row = db.prepare("SELECT 'ok', NULL, 5, x'00', CAST(x'ff' AS TEXT), 2.5, 'é'");
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->step());
  EXPECT_EQ(column_text(*row, 0).value(), "ok");
  EXPECT_EQ(column_text(*row, 6).value(), "é");
  // column_text reads only a TEXT value holding valid UTF-8; NULL, integer, blob, real and the
  // 0xFF text are refused.
  for (int index : {1, 2, 3, 4, 5}) EXPECT_FALSE(column_text(*row, index)) << index;

  // column_bool reads integer 0 as false and any other integer, here 42, as true.
  for (auto [sql, expected] : {std::pair{"SELECT 0", false}, std::pair{"SELECT 42", true}}) {
    auto statement = db.prepare(sql);
    ASSERT_TRUE(statement && statement->step());
    EXPECT_EQ(column_bool(*statement).value(), expected) << sql;
  }
  // A text '1', NULL and a real are refused even where their value looks boolean.
  for (const char* sql : {"SELECT '1'", "SELECT NULL", "SELECT 1.0"}) {
    auto statement = db.prepare(sql);
    ASSERT_TRUE(statement && statement->step());
    EXPECT_FALSE(column_bool(*statement)) << sql;
  }
}

TEST(SqliteRowReaders, QuerySingleInteger) {
  ScratchFolder folder;
  Connection db = open_new(folder / "db.sqlite");
  ASSERT_TRUE(db.execute("CREATE TABLE t(x);INSERT INTO t VALUES(1),(2),(3);"));
  auto count = db.prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(count);
  EXPECT_EQ(query_single_integer(*count).value(), 3u);
  // Each must fail: a count with its parameter left unbound (though it would yield 0), a negative
  // integer, a text, and a query that returns no row.
  for (const char* sql : {"SELECT COUNT(*) FROM t WHERE x=?", "SELECT -1", "SELECT 'a'", "SELECT x FROM t WHERE 0"}) {
    auto statement = db.prepare(sql);
    ASSERT_TRUE(statement) << sql;
    EXPECT_FALSE(query_single_integer(*statement)) << sql;
  }
}

}  // namespace
}  // namespace velquor::sqlite
