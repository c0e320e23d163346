/*
 * Keeps the settings in a single-row SQLite table with an integer revision beside the JSON
 * document. Opening creates the schema, inserts the default document at revision 0 when no row
 * exists, and runs the one-time locale migration, in that order. Updates use optimistic
 * concurrency: the caller's expected revision must match both the row read and the row changed by
 * a guarded UPDATE. Every SQLite failure is reported as METADATA_UNAVAILABLE.
 */
#include "infrastructure/settings_store/settings_store.hpp"

#include <sqlite3.h>

#include <chrono>

#include "core/result.hpp"
#include "infrastructure/settings_store/settings_document.hpp"
#include "infrastructure/settings_store/settings_errors.hpp"
#include "infrastructure/settings_store/settings_patch.hpp"
#include "infrastructure/sqlite/app_result.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/transaction.hpp"

namespace velquor::settings_store {
namespace {

// How long a statement waits for a lock held by another connection before failing.
constexpr auto busy_timeout = std::chrono::milliseconds(5000);

// WAL mode lets readers keep going while another connection writes; CHECK(id=1) allows at most one
// settings row.
constexpr std::string_view schema_sql =
    "PRAGMA journal_mode=WAL; "
    "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY); "
    "INSERT OR IGNORE INTO schema_migrations VALUES(1); "
    "CREATE TABLE IF NOT EXISTS app_settings(id INTEGER PRIMARY KEY CHECK(id=1), revision INTEGER NOT NULL, "
    "data TEXT NOT NULL);";

// Maps any SQLite error to the single settings-unavailable error, dropping its detail.
template <typename T>
Result<T> or_unavailable(sqlite::Expected<T> outcome) {
  return sqlite::or_app_error(std::move(outcome), settings_unavailable);
}

Result<contract::Settings> read_document(sqlite::Connection& connection) {
  auto statement = TRY(or_unavailable(connection.cached("SELECT data FROM app_settings WHERE id=1")));
  const bool has_row = TRY(or_unavailable(statement.step()));
  // A missing row and a document that does not read both count as unavailable, not as defaults.
  if (!has_row) return fail(settings_unavailable());
  const std::string data = TRY(or_unavailable(sqlite::column_text(statement, 0)));
  auto settings = settings_from_json(data);
  if (!settings) return fail(settings_unavailable());
  return *settings;
}

// Migration 2: a stored locale "zh-CN" becomes "en", once per database, in one immediate
// transaction so that a second instance starting at the same time cannot apply it twice.
Status migrate_locale(sqlite::Connection& connection) {
  auto transaction = TRY(or_unavailable(sqlite::Transaction::begin_immediate(connection)));
  bool applied = false;
  {
    // Scoped so the check statement is released before the document is read and written.
    auto check = TRY(or_unavailable(connection.prepare("SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version=2)")));
    applied = TRY(or_unavailable(sqlite::query_single_integer(check))) == 1;
  }
  if (!applied) {
    contract::Settings settings = TRY(read_document(connection));
    if (settings.locale == "zh-CN") {
      if (settings.revision >= largest_revision) return fail(settings_unavailable());
      settings.locale = "en";
      // The revision is raised so a change prepared against the old document is refused as a
      // conflict.
      settings.revision += 1;
      auto update = TRY(or_unavailable(connection.prepare("UPDATE app_settings SET revision=?1,data=?2 WHERE id=1")));
      TRY(or_unavailable(update.bind_all(static_cast<std::int64_t>(settings.revision), settings_to_json(settings))));
      TRY(or_unavailable(update.run()));
    }
    // Recorded whether or not the locale changed, so later opens skip the migration.
    auto record = TRY(or_unavailable(connection.prepare("INSERT INTO schema_migrations VALUES(2)")));
    TRY(or_unavailable(record.run()));
  }
  return or_unavailable(transaction.commit());
}

}  // namespace

Result<std::unique_ptr<SettingsStore>> open_settings_store(const std::filesystem::path& database) {
  auto connection = TRY(or_unavailable(sqlite::Connection::open(database, sqlite::OpenMode::read_write_create)));
  TRY(or_unavailable(connection.set_busy_timeout(busy_timeout)));
  TRY(or_unavailable(connection.execute(schema_sql)));
  {
    // OR IGNORE keeps an existing row and its revision; only a new database gets the defaults.
    auto insert = TRY(or_unavailable(
        connection.prepare("INSERT OR IGNORE INTO app_settings(id,revision,data) VALUES(1,0,?1)")));
    TRY(or_unavailable(insert.bind_all(settings_to_json(default_settings()))));
    TRY(or_unavailable(insert.run()));
  }
  TRY(migrate_locale(connection));
  return std::make_unique<SettingsStore>(std::move(connection));
}

Result<contract::Settings> read_settings(SettingsStore& store) { return read_document(store.connection()); }

Result<contract::Settings> update_settings(SettingsStore& store, std::uint64_t expected_revision,
                                           contract::SettingsPatch patch) {
  const contract::Settings current = TRY(read_settings(store));
  // Fails fast when the caller's revision is already stale; the guarded UPDATE below catches a
  // write that lands after this read.
  if (current.revision != expected_revision) return fail(revision_conflict());
  contract::Settings next = TRY(apply_settings_patch(current, std::move(patch)));

  auto& connection = store.connection();
  // The revision=?3 condition makes the write apply only if no other connection changed the row
  // since the read.
  auto update = TRY(or_unavailable(
      connection.cached("UPDATE app_settings SET revision=?1,data=?2 WHERE id=1 AND revision=?3")));
  // Both revisions are at most largest_revision here, so they fit SQLite's signed integers.
  TRY(or_unavailable(update.bind_all(static_cast<std::int64_t>(next.revision), settings_to_json(next),
                                            static_cast<std::int64_t>(expected_revision))));
  TRY(or_unavailable(update.run()));
  // Zero changed rows means another writer got in between: a client holding revision 4 loses to an
  // instance that wrote 5, and gets REVISION_CONFLICT.
  if (sqlite3_changes(connection.handle()) != 1) return fail(revision_conflict());
  return next;
}

}  // namespace velquor::settings_store
