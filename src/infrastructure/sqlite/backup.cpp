/*
 * Copies a live database with SQLite's backup API in steps of pages_per_step pages, watching
 * progress so it can give up on a source that keeps restarting the copy.
 */
#include "infrastructure/sqlite/backup.hpp"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace velquor::sqlite {

namespace {

// Finishes the backup handle on every way out.
struct BackupHandle {
  sqlite3_backup* handle;
  // finish() nulls the handle, so the destructor finishes only a copy abandoned by an early
  // return.
  ~BackupHandle() {
    if (handle != nullptr) sqlite3_backup_finish(handle);
  }
  int finish() { return sqlite3_backup_finish(std::exchange(handle, nullptr)); }
};

tl::unexpected<Error> error_of(sqlite3* database, int rc) {
  return tl::unexpected(Error{rc & 0xFF, rc, sqlite3_errstr(rc) + std::string(": ") + sqlite3_errmsg(database)});
}

}  // namespace

Expected<void> backup_database(Connection& source, std::string_view schema, const std::filesystem::path& destination,
                               const BackupOptions& options) {
  auto target = Connection::open(destination, OpenMode::read_write_create);
  if (!target) return tl::unexpected(std::move(target).error());
  sqlite3* target_db = target->handle();

  const std::string schema_name(schema);
  // Declared after target, so the backup is finished before the destination connection is closed.
  BackupHandle backup{sqlite3_backup_init(target_db, "main", source.handle(), schema_name.c_str())};
  if (backup.handle == nullptr) return error_of(target_db, sqlite3_errcode(target_db));

  int restarts = 0;
  int copied_before = 0;
  for (;;) {
    const int rc = sqlite3_backup_step(backup.handle, options.pages_per_step);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_OK) return error_of(target_db, rc);
    // The copy only moves forwards unless SQLite started it again after a change of the source.
    const int copied = sqlite3_backup_pagecount(backup.handle) - sqlite3_backup_remaining(backup.handle);
    // A step that did not raise the copied count marks a restart; with max_restarts 8, the ninth
    // restart fails the copy.
    if (copied <= copied_before && ++restarts > options.max_restarts) {
      return wrapper_error(SQLITE_BUSY, "the source database kept changing during the backup");
    }
    copied_before = copied;
    if (options.after_step) options.after_step();
  }
  // finish() reports any error left from the copy, and the destructor then does nothing.
  if (const int rc = backup.finish(); rc != SQLITE_OK) return error_of(target_db, rc);
  return {};
}

}  // namespace velquor::sqlite
