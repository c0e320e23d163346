// The settings store on real "metadata.sqlite3" files: creation, migration, reading old and
// damaged documents, the revision check and its conditional write.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "infrastructure/settings_store/settings_document.hpp"
#include "infrastructure/settings_store/settings_store.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::settings_store {
namespace {

// Failures to store, open or read, including a damaged stored document, give the first error. A
// stale revision gives the second. Both are retryable.
const AppError unavailable = make_app_error("METADATA_UNAVAILABLE", "无法读写应用设置，请检查应用数据目录权限。", true);
const AppError conflict = make_app_error("REVISION_CONFLICT", "设置已变化，请重新读取后再试。", true);

// The exact stored text of the defaults, members in a fixed order with no white space.
const std::string default_document =
    R"({"revision":0,"scanOnStartup":true,"rememberPage":true,"lastRoute":"/home","locale":"en",)"
    R"("inferenceBaseUrl":"https://api.velquor.com","defaultModel":"gpt-6-astra"})";

// Reads and writes the database behind the store's back, as another program would.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& path) {
    // A failed open is recorded as a non-fatal failure, and the test carries on.
    if (sqlite3_open(path.string().c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
  }
  ~RawDatabase() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "");
      sqlite3_free(error);
    }
  }

  // Joins column 0 of every row with '|' and writes NULL for a null value. A statement that fails
  // to prepare gives an empty string.
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (!out.empty()) out += '|';
      const auto* bytes = sqlite3_column_text(statement, 0);
      out += bytes ? reinterpret_cast<const char*>(bytes) : "NULL";
    }
    sqlite3_finalize(statement);
    return out;
  }

  // Sets the revision column and the document's own revision separately, so the tests can make the
  // two disagree.
  void put_document(std::int64_t revision, const std::string& data) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "UPDATE app_settings SET revision=?1, data=?2 WHERE id=1", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, revision);
    // SQLITE_TRANSIENT makes SQLite copy the text before this call returns.
    sqlite3_bind_text(statement, 2, data.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

 private:
  sqlite3* db_ = nullptr;
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path database() const { return folder_ / "metadata.sqlite3"; }

  // Returns null after recording the failure, which is why each test checks the store before using
  // it.
  std::unique_ptr<SettingsStore> open() {
    auto store = open_settings_store(database());
    EXPECT_TRUE(store.has_value()) << store.error();
    return store ? std::move(*store) : nullptr;
  }

  testing::ScratchFolder folder_;
};

TEST_F(SettingsStoreTest, NewDatabaseGetsTheTablesTheMigrationsAndTheDefaults) {
  auto store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(database());
  // A new database records both migrations, and its journal mode is WAL.
  EXPECT_EQ(raw.text("SELECT version FROM schema_migrations ORDER BY version"), "1|2");
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), "0");
  EXPECT_EQ(raw.text("SELECT data FROM app_settings WHERE id=1"), default_document);
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");

  auto settings = read_settings(*store);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(*settings, default_settings());
}

TEST_F(SettingsStoreTest, LocaleMigrationRunsOnceAndMovesBothRevisions) {
  {
    RawDatabase raw(database());
    // A database at migration 1 only, holding a zh-CN document at revision 4.
    raw.exec(
        "CREATE TABLE schema_migrations(version INTEGER PRIMARY KEY); INSERT INTO schema_migrations VALUES(1);"
        "CREATE TABLE app_settings(id INTEGER PRIMARY KEY CHECK(id=1), revision INTEGER NOT NULL, data TEXT NOT NULL);"
        R"(INSERT INTO app_settings VALUES(1, 4, '{"revision":4,"locale":"zh-CN","lastRoute":"/settings"}');)");
  }
  {
    auto store = open();
    ASSERT_TRUE(store);
    auto settings = read_settings(*store);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->locale, "en");
    // Migration 2 set the locale to en and moved the revision from 4 to 5 in both the document and
    // the column, keeping the other members.
    EXPECT_EQ(settings->revision, 5u);
    EXPECT_EQ(settings->last_route, "/settings");
  }
  RawDatabase raw(database());
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), "5");
  EXPECT_EQ(raw.text("SELECT version FROM schema_migrations ORDER BY version"), "1|2");

  // Once recorded, the migration does not run again, even for a document that asks for it.
  raw.put_document(6, R"({"revision":6,"locale":"zh-CN"})");
  auto again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(read_settings(*again)->locale, "zh-CN");
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), "6");
}

TEST_F(SettingsStoreTest, UnparsableDocumentBeforeTheMigrationStopsTheOpen) {
  {
    RawDatabase raw(database());
    // No migrations table exists yet, and "theme" is not a settings member, so the document cannot
    // be read during migration 2.
    raw.exec(
        "CREATE TABLE app_settings(id INTEGER PRIMARY KEY CHECK(id=1), revision INTEGER NOT NULL, data TEXT NOT NULL);"
        R"(INSERT INTO app_settings VALUES(1, 0, '{"revision":0,"theme":"dark"}');)");
  }
  auto store = open_settings_store(database());
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), unavailable);
  // The failed migration left nothing behind.
  RawDatabase raw(database());
  // Only version 1 is recorded, so migration 2 left no record of itself.
  EXPECT_EQ(raw.text("SELECT version FROM schema_migrations"), "1");
}

TEST_F(SettingsStoreTest, FileThatIsNoDatabaseOrCannotBeOpenedFails) {
  {
    std::ofstream junk(database(), std::ios::binary);
    // Bytes that do not form an SQLite database; a folder at the database path below fails the
    // same way.
    junk << "this is not an SQLite database, just some bytes that fill the header and more";
  }
  auto junk_store = open_settings_store(database());
  ASSERT_FALSE(junk_store.has_value());
  EXPECT_EQ(junk_store.error(), unavailable);

  std::filesystem::create_directory(folder_ / "folder.sqlite3");
  auto folder_store = open_settings_store(folder_ / "folder.sqlite3");
  ASSERT_FALSE(folder_store.has_value());
  EXPECT_EQ(folder_store.error(), unavailable);
}

TEST_F(SettingsStoreTest, StoredDocumentsReadWithDefaultsOrNotAtAll) {
  auto store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(database());

  // A document with only a revision reads with every other member at its default.
  raw.put_document(3, R"({"revision":3})");
  auto partial = read_settings(*store);
  ASSERT_TRUE(partial.has_value());
  auto expected = default_settings();
  expected.revision = 3;
  EXPECT_EQ(*partial, expected);

  raw.put_document(3, "{\"revision\":3,\"locale\":\"zh-CN\"}\n  ");
  EXPECT_TRUE(read_settings(*store).has_value()) << "white space after the document is allowed";

  for (const std::string bad : {
           R"({"revision":3,"extra":1})",
           R"({"revision":3,"revision":4})",
           R"({"revision":-1})",
           R"({"revision":1.0})",
           R"({"revision":9223372036854775808})",
           R"({"locale":5})",
           R"({"revision":3} x)",
           R"([3])",
           "",
       }) {
    raw.put_document(3, bad);
    auto read = read_settings(*store);
    ASSERT_FALSE(read.has_value()) << bad;
    EXPECT_EQ(read.error(), unavailable) << bad;
  }

  // With no settings row at all, reading fails as unavailable.
  raw.exec("DELETE FROM app_settings");
  EXPECT_EQ(read_settings(*store).error(), unavailable);
}

TEST_F(SettingsStoreTest, UpdateChecksTheRevisionAndWritesBothCopies) {
  auto store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(database());

  contract::SettingsPatch patch;
  patch.locale = "zh-CN";
  patch.inference_base_url = "  https://Gateway.Example.com/v1// ";
  // Revision 0 matches the stored row, so the patch is applied; the address is trimmed and its
  // trailing slashes are dropped, but its case is kept.
  auto first = update_settings(*store, 0, patch);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->revision, 1u);
  EXPECT_EQ(first->inference_base_url, "https://Gateway.Example.com/v1");
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), "1");
  // The column and the document are written together and agree.
  EXPECT_EQ(raw.text("SELECT data FROM app_settings"), settings_to_json(*first));
  EXPECT_EQ(*read_settings(*store), *first);

  // The revision the caller read is now stale.
  contract::SettingsPatch other;
  other.scan_on_startup = false;
  // Revision 0 is now stale, so the update is refused and the stored document is left unchanged.
  auto stale = update_settings(*store, 0, other);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error(), conflict);
  EXPECT_EQ(raw.text("SELECT data FROM app_settings"), settings_to_json(*first));

  // An empty patch still advances the revision.
  auto empty = update_settings(*store, 1, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->revision, 2u);
  EXPECT_EQ(empty->locale, "zh-CN");

  // A refused field writes nothing.
  contract::SettingsPatch bad;
  bad.scan_on_startup = false;
  bad.last_route = "/nowhere";
  // The route is refused, so even the valid scan_on_startup change is not written and the revision
  // stays at 2.
  ASSERT_FALSE(update_settings(*store, 2, bad).has_value());
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), "2");
  EXPECT_TRUE(read_settings(*store)->scan_on_startup);
}

TEST_F(SettingsStoreTest, WriteIsConditionalOnTheRevisionColumn) {
  auto store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(database());
  // Another writer moved the row on after this store read revision 4 from the document.
  raw.put_document(5, R"({"revision":4})");
  // The caller's 4 matches the document, but the write is conditional on the column, which says 5,
  // so it is refused.
  auto update = update_settings(*store, 4, {});
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error(), conflict);
  EXPECT_EQ(raw.text("SELECT data FROM app_settings"), R"({"revision":4})");
}

TEST_F(SettingsStoreTest, RevisionStopsAtTheLargestStorableInteger) {
  auto store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(database());
  const std::string top = std::to_string(largest_revision);
  raw.put_document(static_cast<std::int64_t>(largest_revision), "{\"revision\":" + top + "}");

  // There is no next revision to store, so the update fails as unavailable rather than conflict,
  // and the column is left as it was.
  auto update = update_settings(*store, largest_revision, {});
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error(), unavailable);
  EXPECT_EQ(raw.text("SELECT revision FROM app_settings"), top);

  // A request revision beyond what SQLite can hold is a conflict, not a wrapped number.
  raw.put_document(0, R"({"revision":0})");
  // The largest unsigned 64-bit value cannot match any stored revision, so it is a conflict.
  auto huge = update_settings(*store, 18446744073709551615u, {});
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), conflict);
}

}  // namespace
}  // namespace velquor::settings_store
