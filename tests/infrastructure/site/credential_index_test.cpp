// The site key's index on real "metadata.sqlite3" files: the row and queue as created, the
// generation-guarded write, the clean-up queue against a vault that refuses, and unreadable rows.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "infrastructure/site/credential_index.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::site {
namespace {

// Opens the site key's index on real database files in a scratch folder and checks it from outside
// through raw SQLite. The tests cover the single row and empty clean-up queue a new file gets, the
// write guarded by the expected generation, the state change that keeps the generation, draining
// the queue against a vault whose deletions can be switched off, and rows or files the reader
// refuses. Each test builds a CredentialIndex through the fixture's open(), then compares what it
// returns with what query() reads from the same file. The two AppError values are the ones
// returned errors are compared against.
const AppError unavailable = make_app_error("METADATA_UNAVAILABLE", "无法读写本站凭据索引，请检查应用数据目录权限。", true);
// Returned when the expected generation passed to a write or state change does not match the
// stored one.
const AppError conflict = make_app_error("CREDENTIAL_GENERATION_CONFLICT", "Key 已发生变化，请刷新状态后重试。", true);

// The database as another program sees it.
std::string query(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Opens a separate connection, so reads see what the index has committed to the file.
  sqlite3_open(path.string().c_str(), &db);
  std::string out;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* target, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(target);
        // Columns are joined by '|' and each row ends with ';', with NULL shown as "NULL"; two
        // rows give "ref-a;ref-b;" and no rows give an empty string.
        for (int i = 0; i < columns; ++i) text += std::string(values[i] ? values[i] : "NULL") + (i + 1 < columns ? "|" : ";");
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

// Runs SQL on its own connection to plant rows and tables the index would not write.
void exec(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.string().c_str(), &db);
  char* error = nullptr;
  // A failing statement is recorded as a non-fatal test failure with SQLite's message, and the
  // test goes on.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

class CredentialIndexTest : public ::testing::Test {
 protected:
  // Opens the index on the fixture's file and records a test failure when opening fails.
  CredentialIndex open() {
    auto index = CredentialIndex::open(database);
    EXPECT_TRUE(index) << index.error();
    return std::move(*index);
  }
  // Lists queued names in key order, so the expected strings do not depend on insertion order.
  std::string queue() { return query(database, "SELECT key_ref FROM site_credential_cleanup ORDER BY key_ref"); }

  velquor::testing::ScratchFolder scratch;
  std::filesystem::path database = scratch / "metadata.sqlite3";
  // The tests keep this handle to switch removal on and off and to write or check entries, while
  // the index reaches the same store through vault.
  std::shared_ptr<vault::MemoryVault> store = std::make_shared<vault::MemoryVault>();
  SiteVault vault{store};
};

TEST_F(CredentialIndexTest, NewFileGetsTheRowAndAnEmptyQueueAndReopeningKeepsThem) {
  {
    // The inner scope closes this index before the file is read from outside and reopened.
    auto index = open();
    auto row = index.read_row();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->generation, 0u);
    EXPECT_EQ(row->state, CredentialState::missing);
    EXPECT_FALSE(row->key_ref);
    EXPECT_FALSE(*index.cleanup_pending());
    ASSERT_TRUE(index.write_row(0, "ref-a", "sk••••••ab", CredentialState::verified));
  }
  // The WAL journal mode is kept in the file, so a fresh connection still reports it.
  EXPECT_EQ(query(database, "PRAGMA journal_mode"), "wal;");
  auto reopened = open();
  // Columns are id, key_ref, masked, generation and state: the write at generation 0 stored
  // generation 1 with the new key.
  EXPECT_EQ(query(database, "SELECT * FROM site_credential_state"), "1|ref-a|sk••••••ab|1|verified;");
  EXPECT_EQ(reopened.read_row()->generation, 1u);
}

TEST_F(CredentialIndexTest, WriteIsGuardedByTheGenerationAndQueuesThePreviousEntryOnce) {
  auto index = open();
  // Expected generation 1 against a stored 0 fails with conflict and leaves the row as it was.
  EXPECT_EQ(index.write_row(1, "ref-a", "m", CredentialState::verified).error(), conflict);
  EXPECT_EQ(index.read_row()->generation, 0u);
  EXPECT_EQ(*index.write_row(0, std::nullopt, std::nullopt, CredentialState::missing), 1u);
  EXPECT_EQ(queue(), "");  // no key before: nothing to queue
  // The write that set ref-a queued nothing because the row had no key; the next one replaces
  // ref-a and queues it.
  EXPECT_EQ(*index.write_row(1, "ref-a", "m", CredentialState::saved_unverified), 2u);
  EXPECT_EQ(*index.write_row(2, "ref-b", "m", CredentialState::verified), 3u);
  EXPECT_EQ(queue(), "ref-a;");
  // Clearing the key queues ref-b, and ref-a is still listed only once.
  EXPECT_EQ(*index.write_row(3, std::nullopt, std::nullopt, CredentialState::missing), 4u);
  EXPECT_EQ(queue(), "ref-a;ref-b;");
  // A row the table's checks refuse is rolled back whole: generation and queue stay.
  EXPECT_EQ(index.write_row(4, "ref-c", std::nullopt, CredentialState::verified).error(), unavailable);
  EXPECT_EQ(index.read_row()->generation, 4u);
  EXPECT_EQ(queue(), "ref-a;ref-b;");
}

TEST_F(CredentialIndexTest, TheLargestGenerationIsRefusedBeforeTheDatabaseIsTouched) {
  open();
  // Puts the stored generation at the largest signed 64-bit value SQLite can hold, so the next
  // generation would not fit.
  exec(database, "UPDATE site_credential_state SET generation=9223372036854775807");
  auto index = open();
  // The expected generation matches, yet the write fails as unavailable and the stored value
  // stays.
  EXPECT_EQ(index.write_row(9223372036854775807u, std::nullopt, std::nullopt, CredentialState::missing).error(),
            unavailable);
  EXPECT_EQ(index.read_row()->generation, 9223372036854775807u);
}

TEST_F(CredentialIndexTest, SetStateKeepsTheGenerationAndRefusesAnotherOne) {
  auto index = open();
  ASSERT_TRUE(index.write_row(0, "ref-a", "m", CredentialState::saved_unverified));
  // After the write the generation is 1, so 0 is stale; a state change neither needs nor makes a
  // new generation.
  EXPECT_EQ(index.set_state(0, CredentialState::verified).error(), conflict);
  ASSERT_TRUE(index.set_state(1, CredentialState::invalid));
  EXPECT_EQ(index.read_row()->state, CredentialState::invalid);
  EXPECT_EQ(index.read_row()->generation, 1u);
}

TEST_F(CredentialIndexTest, CleanupDeletesWhatItCanKeepsTheCurrentEntryAndDrainsLater) {
  auto index = open();
  // Creates vault entries for three of the four names that get queued; ref-gone has no entry.
  for (const char* name : {"ref-a", "ref-b", "ref-current"}) ASSERT_TRUE(store->write(name, "", "key"));
  exec(database,
       "INSERT INTO site_credential_cleanup VALUES('ref-a'),('ref-b'),('ref-current'),('ref-gone');"
       "UPDATE site_credential_state SET key_ref='ref-current',masked='m',state='verified'");
  // Every deletion is now refused, so a run keeps all four names and still succeeds.
  store->set_removable(false);
  ASSERT_TRUE(index.run_cleanup(vault));  // refused deletions keep their names queued
  EXPECT_EQ(queue(), "ref-a;ref-b;ref-current;ref-gone;");
  // With deletions refused, the new name joins the queue instead of being removed.
  ASSERT_TRUE(index.queue_cleanup(vault, "ref-new"));
  EXPECT_EQ(queue(), "ref-a;ref-b;ref-current;ref-gone;ref-new;");

  store->set_removable(true);
  // ref-current stays queued because the row points at it, and its entry is kept.
  ASSERT_TRUE(index.run_cleanup(vault));
  EXPECT_EQ(queue(), "ref-current;");  // an entry already gone counts as deleted
  EXPECT_TRUE(store->contains("ref-current"));
  EXPECT_FALSE(store->contains("ref-a"));
  // The queue is not empty, so a clean-up is reported pending.
  EXPECT_TRUE(*index.cleanup_pending());
  ASSERT_TRUE(store->write("ref-now", "", "key"));
  ASSERT_TRUE(index.queue_cleanup(vault, "ref-now"));  // deleted at once, never queued
  EXPECT_FALSE(store->contains("ref-now"));
  EXPECT_EQ(queue(), "ref-current;");
}

TEST_F(CredentialIndexTest, RowsTheIndexNeverWritesMakeEveryReadFail) {
  // An older or foreign table without the checks lets such rows in; the reader still refuses them.
  for (const char* row : {"(1,NULL,NULL,0,'lost')", "(1,NULL,NULL,-1,'missing')", "(1,NULL,NULL,0,'vault_unavailable')",
                          "(1,NULL,NULL,'zero','missing')"}) {
    SCOPED_TRACE(row);
    // Each case starts from a new file holding a table without the index's checks.
    std::filesystem::remove(database);
    exec(database,
         "CREATE TABLE site_credential_state(id INTEGER PRIMARY KEY, key_ref TEXT, masked TEXT, generation, state TEXT);"
         "INSERT INTO site_credential_state VALUES" + std::string(row));
    auto index = open();
    // Opening succeeds, but reading the row fails for each case: an unknown state, a negative
    // generation, a stored vault_unavailable state and a text generation.
    EXPECT_EQ(index.read_row().error(), unavailable);
  }
  std::filesystem::remove(database);
  exec(database, "CREATE TABLE site_credential_state(id INTEGER PRIMARY KEY)");  // no row, wrong columns
  // With no row and the wrong columns, opening itself fails.
  EXPECT_EQ(CredentialIndex::open(database).error(), unavailable);
}

TEST_F(CredentialIndexTest, AFolderOrAPathWithANulIsNoDatabase) {
  // A folder cannot be opened as a database.
  EXPECT_EQ(CredentialIndex::open(scratch.path()).error(), unavailable);
  // The 17-character path carries a NUL after "meta", and the open refuses it as unavailable.
  EXPECT_EQ(CredentialIndex::open(std::string("meta\0data.sqlite3", 17)).error(), unavailable);
}

}  // namespace
}  // namespace velquor::site
