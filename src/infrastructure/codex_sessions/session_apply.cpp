#include "infrastructure/codex_sessions/session_apply.hpp"

#include <vector>

#include "core/sha256_hex.hpp"

#include "infrastructure/codex_sessions/header_flushes.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "platform/crash_point.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/codex_sessions/session_locations.hpp"
#include "infrastructure/codex_sessions/side_by_side.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/transaction.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::codex_sessions {

namespace {

constexpr std::string_view route_trigger_batch =
    "DROP TRIGGER IF EXISTS norrow_session_route_update;\n"
    "CREATE TRIGGER norrow_session_route_update AFTER UPDATE OF model_provider ON threads\n"
    "WHEN EXISTS(SELECT 1 FROM norrow_session_routes WHERE thread_id=NEW.id AND provider_id<>NEW.model_provider\n"
    " AND (NEW.model_provider IN ('openai','OpenAI','custom','velquor','velq') OR source_provider=NEW.model_provider))\n"
    "BEGIN UPDATE threads SET model_provider=(SELECT provider_id FROM norrow_session_routes WHERE thread_id=NEW.id) "
    "WHERE id=NEW.id; END;";

Status conflict_unless(bool ok) {
  if (!ok) return session_failure();
  return {};
}

// The rollout path must still be a regular file inside the home, checked on every open: a
// journal replayed at recovery may be older than the file system it meets.
Result<RolloutFile> open_checked(const Change& change, const std::filesystem::path& home, RolloutFile::Access access) {
  return open_existing_rollout(path_from_utf8(change.path), home, access);
}

// Which version of the change's header the file starts with; neither is the conflict.
Result<HeaderVersion> current_version(RolloutFile& file, const Change& change) {
  const std::string header = TRY(read_session_header(file));
  const std::string sha256 = sha256_hex(header);
  for (const HeaderVersion version : {HeaderVersion::before, HeaderVersion::after}) {
    if (is_header_version(change, header, sha256, version)) return version;
  }
  return session_failure();
}

Status run(sqlite::Connection& index, std::string_view sql, std::string_view first, std::string_view second) {
  auto statement = index.cached(sql);
  return conflict_unless(statement && statement->bind_all(first, second) && statement->run());
}

Result<HeaderVersion> read_version(const Change& change, const std::filesystem::path& home) {
  auto file = TRY(open_checked(change, home, RolloutFile::Access::read));
  return current_version(file, change);
}

// Every header is read and checked before Codex's write lock is taken: that needs no lock, and
// Codex waits for as long as the transaction lasts. Each write still compares first. The files
// are read side by side; the failure reported is that of the first change that fails.
Result<std::vector<HeaderVersion>> read_versions(const Journal& journal, const std::filesystem::path& home) {
  std::vector<Result<HeaderVersion>> read(journal.changes.size(), HeaderVersion::before);
  run_side_by_side(read.size(), processor_threads(),
                   [&](std::size_t i) { read[i] = read_version(journal.changes[i], home); });
  std::vector<HeaderVersion> versions;
  versions.reserve(read.size());
  for (Result<HeaderVersion>& version : read) versions.push_back(TRY(std::move(version)));
  return versions;
}

Status verify_row(sqlite::Connection& index, const Journal& journal, const Change& change) {
  auto row = index.cached("SELECT rollout_path,model_provider FROM threads WHERE id=?");
  if (!row || !row->bind_all(change.id)) return session_failure();
  auto found = row->step();
  if (!found || !*found) return session_failure();
  auto path = sqlite::column_text(*row, 0);
  auto provider = sqlite::column_text(*row, 1);
  if (!path || !provider) return session_failure();
  return conflict_unless(path_from_utf8(*path) == path_from_utf8(change.path) &&
                         (*provider == change.provider_before || *provider == journal.provider));
}

Result<bool> has_source_provider_column(sqlite::Connection& index) {
  auto columns = index.prepare("PRAGMA table_info(norrow_session_routes)");
  if (!columns) return session_failure();
  const int name_column = 1;
  for (;;) {
    auto row = columns->step();
    if (!row) return session_failure();
    if (!*row) return false;
    auto name = sqlite::column_text(*columns, name_column);
    if (!name) return session_failure();
    if (*name == "source_provider") return true;
  }
}

Status prepare_route_table(sqlite::Connection& index) {
  if (!index.execute("CREATE TABLE IF NOT EXISTS norrow_session_routes(thread_id TEXT PRIMARY KEY,provider_id TEXT "
                     "NOT NULL);")) {
    return session_failure();
  }
  // Route tables made by earlier versions lack the column; their rows get the empty text.
  if (!TRY(has_source_provider_column(index)) &&
      !index.execute("ALTER TABLE norrow_session_routes ADD COLUMN source_provider TEXT NOT NULL DEFAULT '';")) {
    return session_failure();
  }
  return conflict_unless(index.execute(route_trigger_batch).has_value());
}

Status replay_routes(sqlite::Connection& index, const Journal& journal, bool undo) {
  for (const auto& [thread, earlier] : journal.previous_bindings) {
    auto route = query_session_route(index, thread);
    if (!route) return tl::unexpected(std::move(route).error());
    if (!*route || (**route != earlier && **route != journal.provider)) return session_failure();
    auto repointed = run(index, "UPDATE norrow_session_routes SET provider_id=? WHERE thread_id=?",
                         undo ? earlier : journal.provider, thread);
    if (!repointed) return repointed;
  }
  for (const std::string& thread : journal.bindings) {
    auto route = query_session_route(index, thread);
    if (!route) return tl::unexpected(std::move(route).error());
    if (*route && **route != journal.provider) return session_failure();
    if (undo) {
      auto deleted =
          run(index, "DELETE FROM norrow_session_routes WHERE thread_id=? AND provider_id=?", thread, journal.provider);
      if (!deleted) return deleted;
      continue;
    }
    const auto source = journal.binding_sources.find(thread);
    auto insert =
        index.cached("INSERT OR IGNORE INTO norrow_session_routes(thread_id,provider_id,source_provider) VALUES(?,?,?)");
    if (!insert || !insert->bind_all(thread, journal.provider,
                                     source == journal.binding_sources.end() ? std::string() : source->second) ||
        !insert->run()) {
      return session_failure();
    }
    auto moved = run(index, "UPDATE threads SET model_provider=? WHERE id=?", journal.provider, thread);
    if (!moved) return moved;
  }
  return {};
}

// The statement is gone when this returns: a table cannot be dropped while a read of it is open.
Result<std::uint64_t> count_routes(sqlite::Connection& index) {
  auto count = index.prepare("SELECT COUNT(*) FROM norrow_session_routes");
  if (!count) return session_failure();
  auto routes = sqlite::query_single_integer(*count);
  if (!routes) return session_failure();
  return *routes;
}

// `found` holds the version each header had when it was read before the transaction began.
Status apply_session_changes(sqlite::Connection& index, const Journal& journal, bool undo,
                             const std::vector<HeaderVersion>& found, const std::filesystem::path& home,
                             HeaderFlushes& flushes, std::vector<WrittenHeader>& written) {
  const HeaderVersion wanted = undo ? HeaderVersion::before : HeaderVersion::after;
  for (std::size_t i = 0; i < journal.changes.size(); ++i) {
    const Change& change = journal.changes[i];
    // Equal versions (only the row moves) are both already in place.
    if (found[i] != wanted && header_sha256(change, HeaderVersion::before) != header_sha256(change, HeaderVersion::after)) {
      auto file = TRY(open_checked(change, home, RolloutFile::Access::read_write));
      TRY(write_session_change(file, change, found[i], wanted));
      platform::crash_point("sessions.after_header_rewrite");
      flushes.add(std::move(file), WrittenHeader{&change, wanted});
      if (flushes.full()) TRY(flushes.flush_into(written));
    }
    const std::string& wanted_provider = undo ? change.provider_before : journal.provider;
    TRY(run(index, "UPDATE threads SET model_provider=? WHERE id=?", wanted_provider, change.id));
  }
  // The new headers are on stable storage before the index that names them is committed.
  TRY(flushes.flush_into(written));
  if (!undo) return {};
  const std::uint64_t routes = TRY(count_routes(index));
  if (routes != 0) return {};
  return conflict_unless(
      index.execute("DROP TRIGGER norrow_session_route_update;DROP TABLE norrow_session_routes;").has_value());
}

// Moves the written headers back, the last written first, and flushes them. A header that can
// no longer be read stops the walk, and that error is the one to report. One that no longer
// holds the version this run wrote was changed since by someone else and is left as it is.
Status restore_written(const std::vector<WrittenHeader>& written, const std::filesystem::path& home) {
  HeaderFlushes flushes;
  std::vector<WrittenHeader> restored;
  Status outcome;
  for (auto entry = written.rbegin(); entry != written.rend(); ++entry) {
    auto file = open_checked(*entry->change, home, RolloutFile::Access::read_write);
    if (!file) {
      outcome = tl::unexpected(std::move(file).error());
      break;
    }
    if (auto header = read_session_header(*file); !header) {
      outcome = tl::unexpected(std::move(header).error());
      break;
    }
    const HeaderVersion back = other_version(entry->version);
    if (!write_session_change(*file, *entry->change, entry->version, back)) continue;
    flushes.add(std::move(*file), WrittenHeader{entry->change, back});
    if (flushes.full()) (void)flushes.flush_into(restored);
  }
  (void)flushes.flush_into(restored);
  return outcome;
}

}  // namespace

Status apply_session_routes(const Journal& journal, bool undo) {
  if (!has_work(journal)) return {};

  auto canonical = files::native_file_system().final_path(path_from_utf8(journal.home));
  if (!canonical) return session_failure();
  const std::filesystem::path& home = *canonical;
  // Opened without the create flag: a missing index is a conflict, never a new file in Codex's folder.
  auto opened = open_session_index(index_folder(journal), sqlite::OpenMode::read_write);
  if (!opened) return tl::unexpected(std::move(opened).error());
  sqlite::Connection& index = *opened;

  const std::vector<HeaderVersion> found = TRY(read_versions(journal, home));

  auto transaction = sqlite::Transaction::begin_immediate(index);
  if (!transaction) return session_failure(SessionFailure::codex_busy);

  for (const Change& change : journal.changes) TRY(verify_row(index, journal, change));
  TRY(prepare_route_table(index));
  TRY(replay_routes(index, journal, undo));

  std::vector<WrittenHeader> written;
  HeaderFlushes flushes;
  if (auto changed = apply_session_changes(index, journal, undo, found, home, flushes, written); !changed) {
    flushes.abandon_into(written);
    auto restored = restore_written(written, home);
    return restored ? changed : restored;
  }
  if (!transaction->commit()) {
    auto restored = restore_written(written, home);
    return restored ? Status(session_failure()) : restored;
  }
  return {};
}

}  // namespace velquor::codex_sessions
