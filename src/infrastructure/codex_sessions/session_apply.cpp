#include "infrastructure/codex_sessions/session_apply.hpp"

#include <vector>

#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "infrastructure/sqlite/transaction.hpp"
#include "platform/files/file_info.hpp"

namespace velquor::codex_sessions {

namespace {

constexpr std::string_view route_trigger_batch =
    "DROP TRIGGER IF EXISTS norrow_session_route_update;\n"
    "CREATE TRIGGER norrow_session_route_update AFTER UPDATE OF model_provider ON threads\n"
    "WHEN EXISTS(SELECT 1 FROM norrow_session_routes WHERE thread_id=NEW.id AND provider_id<>NEW.model_provider\n"
    " AND (NEW.model_provider IN ('openai','OpenAI','custom','velquor','velq') OR source_provider=NEW.model_provider))\n"
    "BEGIN UPDATE threads SET model_provider=(SELECT provider_id FROM norrow_session_routes WHERE thread_id=NEW.id) "
    "WHERE id=NEW.id; END;";

// A header this run overwrote, with the bytes it held just before.
struct Written {
  const Change* change;
  std::string previous;
};

Status conflict_unless(bool ok) {
  if (!ok) return session_failure();
  return {};
}

// The rollout path must still be a regular file inside the home, checked on every open: a
// journal replayed at recovery may be older than the file system it meets.
Result<std::string> read_checked_header(const Change& change, const std::filesystem::path& home) {
  auto file = TRY(open_existing_rollout(path_from_utf8(change.path), home, RolloutFile::Access::read));
  return read_session_header(file);
}

Status write_checked_header(const Change& change, const std::filesystem::path& home, std::string_view expected,
                            std::string_view replacement) {
  auto file = open_existing_rollout(path_from_utf8(change.path), home, RolloutFile::Access::read_write);
  if (!file) return tl::unexpected(std::move(file).error());
  return write_session_header(*file, expected, replacement);
}

Status run(sqlite::Connection& index, std::string_view sql, std::string_view first, std::string_view second) {
  auto statement = index.cached(sql);
  return conflict_unless(statement && statement->bind_all(first, second) && statement->run());
}

Status verify_change(sqlite::Connection& index, const Journal& journal, const Change& change,
                     const std::filesystem::path& home) {
  auto row = index.cached("SELECT rollout_path,model_provider FROM threads WHERE id=?");
  if (!row || !row->bind_all(change.id)) return session_failure();
  auto found = row->step();
  if (!found || !*found) return session_failure();
  auto path = sqlite::column_text(*row, 0);
  auto provider = sqlite::column_text(*row, 1);
  if (!path || !provider) return session_failure();

  auto header = read_checked_header(change, home);
  if (!header) return tl::unexpected(std::move(header).error());
  return conflict_unless(path_from_utf8(*path) == path_from_utf8(change.path) &&
                         (*provider == change.provider_before || *provider == journal.provider) &&
                         (*header == as_text(change.header_before) || *header == as_text(change.header_after)));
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

Status apply_session_changes(sqlite::Connection& index, const Journal& journal, bool undo,
                             std::vector<Written>& written, const std::filesystem::path& home) {
  for (const Change& change : journal.changes) {
    const std::string& wanted_provider = undo ? change.provider_before : journal.provider;
    const std::string_view wanted = as_text(undo ? change.header_before : change.header_after);
    const std::string_view other = as_text(undo ? change.header_after : change.header_before);

    auto current = read_checked_header(change, home);
    if (!current) return tl::unexpected(std::move(current).error());
    if (*current != wanted) {
      auto header_written = write_checked_header(change, home, other, wanted);
      if (!header_written) return header_written;
      written.push_back(Written{&change, std::move(*current)});
    }
    auto moved = run(index, "UPDATE threads SET model_provider=? WHERE id=?", wanted_provider, change.id);
    if (!moved) return moved;
  }
  if (!undo) return {};
  auto routes = count_routes(index);
  if (!routes) return tl::unexpected(std::move(routes).error());
  if (*routes != 0) return {};
  return conflict_unless(
      index.execute("DROP TRIGGER norrow_session_route_update;DROP TABLE norrow_session_routes;").has_value());
}

// Writes the overwritten headers back, the last written first. A header that can no longer be
// read stops the walk, and that error is the one to report.
Status restore_written(const std::vector<Written>& written, const std::filesystem::path& home) {
  for (auto entry = written.rbegin(); entry != written.rend(); ++entry) {
    auto current = read_checked_header(*entry->change, home);
    if (!current) return tl::unexpected(std::move(current).error());
    (void)write_checked_header(*entry->change, home, *current, entry->previous);
  }
  return {};
}

}  // namespace

Status apply_session_routes(const Journal& journal, bool undo) {
  if (!has_work(journal)) return {};

  auto canonical = files::final_path(path_from_utf8(journal.home));
  if (!canonical) return session_failure();
  const std::filesystem::path& home = *canonical;
  // Opened without the create flag: a missing index is a conflict, never a new file in Codex's folder.
  auto opened = open_session_index(home, sqlite::OpenMode::read_write);
  if (!opened) return tl::unexpected(std::move(opened).error());
  sqlite::Connection& index = *opened;

  auto transaction = sqlite::Transaction::begin_immediate(index);
  if (!transaction) return session_failure(SessionFailure::codex_busy);

  for (const Change& change : journal.changes) {
    if (auto verified = verify_change(index, journal, change, home); !verified) return verified;
  }
  if (auto prepared = prepare_route_table(index); !prepared) return prepared;
  if (auto routed = replay_routes(index, journal, undo); !routed) return routed;

  std::vector<Written> written;
  if (auto changed = apply_session_changes(index, journal, undo, written, home); !changed) {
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
