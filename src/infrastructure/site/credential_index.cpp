/*
 * Keeps the single-row credential index and its cleanup queue in SQLite. open creates the schema
 * and seeds row 1 as 'missing' at generation 0. read_row decodes that row. write_row replaces it
 * only while the caller's generation is still stored, and queues the replaced key_ref in the same
 * immediate transaction. set_state changes only the state of a matching generation. queue_cleanup
 * and run_cleanup delete vault entries, leaving any the vault refuses in site_credential_cleanup
 * for a later run. Every SQLite failure reaches the caller as METADATA_UNAVAILABLE through
 * or_unavailable.
 */
#include "infrastructure/site/credential_index.hpp"

#include <chrono>
#include <limits>

#include "core/record/enumeration.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/sqlite/app_result.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/transaction.hpp"

namespace velquor::site {
namespace {

// How long a statement waits for a lock held by another connection to the same file; past it, the
// SQLite error becomes METADATA_UNAVAILABLE.
constexpr auto busy_timeout = std::chrono::milliseconds(5000);

// Run as one batch on every open; IF NOT EXISTS and INSERT OR IGNORE make it repeatable, so an
// existing row 1 keeps its values. The CHECKs allow only id 1 and a non-negative generation.
// key_ref and masked must both be NULL with state 'missing', or both set with any other stored
// state.
constexpr std::string_view schema_sql =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS site_credential_state("
    "id INTEGER PRIMARY KEY CHECK(id=1),"
    "key_ref TEXT,"
    "masked TEXT,"
    "generation INTEGER NOT NULL CHECK(generation>=0),"
    "state TEXT NOT NULL CHECK(state IN ('missing','saved_unverified','verified','invalid')),"
    "CHECK((key_ref IS NULL AND masked IS NULL AND state='missing') OR "
    "(key_ref IS NOT NULL AND masked IS NOT NULL AND state!='missing')));"
    "INSERT OR IGNORE INTO site_credential_state VALUES(1,NULL,NULL,0,'missing');"
    "CREATE TABLE IF NOT EXISTS site_credential_cleanup(key_ref TEXT PRIMARY KEY);";

// The next generation must still fit the signed 64-bit column.
constexpr std::uint64_t generation_limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Keeps the value on success and turns any SQLite error into METADATA_UNAVAILABLE.
template <typename T>
Result<T> or_unavailable(sqlite::Expected<T> outcome) {
  return sqlite::or_app_error(std::move(outcome), metadata_unavailable);
}

// vault_unavailable is a state reported by the account, not one kept in the row, so read_row
// treats it like unknown text.
bool stored_state(CredentialState state) { return state != CredentialState::vault_unavailable; }

}  // namespace

Result<CredentialIndex> CredentialIndex::open(const std::filesystem::path& database) {
  auto connection = TRY(or_unavailable(sqlite::Connection::open(database, sqlite::OpenMode::read_write_create)));
  TRY(or_unavailable(connection.set_busy_timeout(busy_timeout)));
  TRY(or_unavailable(connection.execute(schema_sql)));
  return CredentialIndex(std::move(connection));
}

// A missing row, an unreadable column, or a state text that is unknown or not a stored state all
// give METADATA_UNAVAILABLE.
Result<CredentialRow> CredentialIndex::read_row() {
  auto statement = TRY(or_unavailable(
      connection_.cached("SELECT key_ref,masked,generation,state FROM site_credential_state WHERE id=1")));
  if (!TRY(or_unavailable(statement.step()))) return fail(metadata_unavailable());
  CredentialRow row;
  row.key_ref = TRY(or_unavailable(sqlite::column_optional_text(statement, 0)));
  row.masked = TRY(or_unavailable(sqlite::column_optional_text(statement, 1)));
  row.generation = TRY(or_unavailable(sqlite::column_unsigned(statement, 2)));
  const std::string state = TRY(or_unavailable(sqlite::column_text(statement, 3)));
  const auto known = record::enum_from_text<CredentialState>(state);
  if (!known || !stored_state(*known)) return fail(metadata_unavailable());
  row.state = *known;
  return row;
}

// Example: expected 7 finds row 1 at generation 7, writes generation 8 and returns 8. If another
// write already raised it to 8, the SELECT finds nothing, the result is
// CREDENTIAL_GENERATION_CONFLICT and the transaction rolls back.
Result<std::uint64_t> CredentialIndex::write_row(std::uint64_t expected, const std::optional<std::string>& key_ref,
                                                 const std::optional<std::string>& masked, CredentialState state) {
  // expected + 1 must still fit the int64 column, so the largest storable generation is refused
  // before any transaction begins.
  if (expected >= generation_limit) return fail(metadata_unavailable());
  // Rolled back on every early return below, including a failed COMMIT.
  auto transaction = TRY(or_unavailable(sqlite::Transaction::begin_immediate(connection_)));
  // The key_ref being replaced, read inside the transaction so it is exactly the one the UPDATE
  // overwrites.
  std::optional<std::string> previous;
  {
    auto select =
        TRY(or_unavailable(connection_.cached("SELECT key_ref FROM site_credential_state WHERE id=1 AND generation=?1")));
    TRY(or_unavailable(select.bind_all(static_cast<std::int64_t>(expected))));
    // No row at this generation: the caller read a generation that is no longer stored.
    if (!TRY(or_unavailable(select.step()))) return fail(generation_conflict());
    previous = TRY(or_unavailable(sqlite::column_optional_text(select, 0)));
  }
  {
    auto update = TRY(or_unavailable(connection_.cached(
        "UPDATE site_credential_state SET key_ref=?1,masked=?2,generation=?3,state=?4 WHERE id=1 AND generation=?5")));
    TRY(or_unavailable(key_ref ? update.bind_text(1, *key_ref) : update.bind_null(1)));
    TRY(or_unavailable(masked ? update.bind_text(2, *masked) : update.bind_null(2)));
    TRY(or_unavailable(update.bind_int64(3, static_cast<std::int64_t>(expected + 1))));
    TRY(or_unavailable(update.bind_text(4, record::enum_text(state))));
    TRY(or_unavailable(update.bind_int64(5, static_cast<std::int64_t>(expected))));
    TRY(or_unavailable(update.run()));
    // A second guard on the same condition as the SELECT; zero changed rows ends in conflict and
    // rollback.
    if (connection_.changes() != 1) return fail(generation_conflict());
  }
  // Queued inside the transaction, so the row change and the queue entry commit together or not at
  // all; removing the key queues the saved key_ref the same way.
  if (previous) TRY(enqueue(*previous));
  TRY(or_unavailable(transaction.commit()));
  return expected + 1;
}

// Only the state changes and the generation stays, so values cached for it keep their generation.
// Example: generation 5 while the row is at 6 changes nothing and returns conflict.
Status CredentialIndex::set_state(std::uint64_t generation, CredentialState state) {
  // A value above the int64 maximum would wrap when cast, so it is refused before binding; the
  // limit itself can still match.
  if (generation > generation_limit) return fail(generation_conflict());  // no stored row can match
  auto update =
      TRY(or_unavailable(connection_.cached("UPDATE site_credential_state SET state=?1 WHERE id=1 AND generation=?2")));
  TRY(or_unavailable(update.bind_text(1, record::enum_text(state))));
  TRY(or_unavailable(update.bind_int64(2, static_cast<std::int64_t>(generation))));
  TRY(or_unavailable(update.run()));
  if (connection_.changes() == 0) return fail(generation_conflict());
  return {};
}

// INSERT OR IGNORE makes queueing a key_ref that is already queued a no-op.
Status CredentialIndex::enqueue(const std::string& key_ref) {
  auto insert = TRY(or_unavailable(connection_.cached("INSERT OR IGNORE INTO site_credential_cleanup(key_ref) VALUES(?1)")));
  TRY(or_unavailable(insert.bind_text(1, key_ref)));
  return or_unavailable(insert.run());
}

// The vault is asked first; only its refusal puts the entry in the queue.
Status CredentialIndex::queue_cleanup(SiteVault& vault, const std::string& key_ref) {
  if (vault.remove(key_ref)) return {};
  return enqueue(key_ref);
}

// Collects every queued name before deleting, so the queue is not changed while the SELECT is
// being stepped.
Status CredentialIndex::run_cleanup(SiteVault& vault) {
  std::vector<std::string> queued;
  {
    auto select = TRY(or_unavailable(connection_.cached("SELECT key_ref FROM site_credential_cleanup")));
    while (TRY(or_unavailable(select.step()))) queued.push_back(TRY(or_unavailable(sqlite::column_text(select, 0))));
  }
  for (const std::string& name : queued) {
    // The row is read again for each name, so a key_ref that is current at that moment is kept; a
    // failed read ends the run with its error.
    const CredentialRow row = TRY(read_row());
    if (row.key_ref == name) continue;  // still the saved key: never deleted
    if (!vault.remove(name)) continue;  // stays queued for the next run
    auto erase = TRY(or_unavailable(connection_.cached("DELETE FROM site_credential_cleanup WHERE key_ref=?1")));
    TRY(or_unavailable(erase.bind_text(1, name)));
    TRY(or_unavailable(erase.run()));
  }
  return {};
}

// site_status reports a true answer as VAULT_CLEANUP_PENDING.
Result<bool> CredentialIndex::cleanup_pending() {
  auto select = TRY(or_unavailable(connection_.cached("SELECT EXISTS(SELECT 1 FROM site_credential_cleanup)")));
  if (!TRY(or_unavailable(select.step()))) return fail(metadata_unavailable());
  return TRY(or_unavailable(sqlite::column_bool(select)));
}

}  // namespace velquor::site
