/*
 * Wraps a prepared SQLite statement handle for one connection: binds, steps and column reads go
 * straight to the SQLite C API, and each failing call becomes an Error built from the connection's
 * latest error state. A Statement either owns its handle and finalizes it on release, or borrows a
 * cached handle through a checked_out flag, which it clears after resetting the handle. Moves pass
 * the handle, connection and flag along and null the source, so only one Statement releases a
 * given handle.
 */
#include "infrastructure/sqlite/statement.hpp"

#include <sqlite3.h>

#include <utility>

namespace velquor::sqlite {

namespace {

// The primary code is the low byte of rc, where SQLite keeps it inside an extended code. The
// extended code and message are read from the connection, so this must run before another call on
// that connection replaces them.
tl::unexpected<Error> error_of(sqlite3* database, int rc) {
  return tl::unexpected(Error{rc & 0xFF, sqlite3_extended_errcode(database), sqlite3_errmsg(database)});
}

}  // namespace

Statement::Statement(sqlite3_stmt* statement, sqlite3* database, bool* checked_out)
    : statement_(statement), database_(database), checked_out_(checked_out) {}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      database_(std::exchange(other.database_, nullptr)),
      checked_out_(std::exchange(other.checked_out_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The current handle is released first, so a cached statement is handed back or an owned one
    // finalized before this object takes the other's.
    release();
    statement_ = std::exchange(other.statement_, nullptr);
    database_ = std::exchange(other.database_, nullptr);
    checked_out_ = std::exchange(other.checked_out_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (statement_ == nullptr) return;
  if (checked_out_ != nullptr) {
    // Resetting before clearing the flag means the next borrower gets a statement with no pending
    // row and no leftover binds.
    reset();
    *checked_out_ = false;
  } else {
    sqlite3_finalize(statement_);
  }
  statement_ = nullptr;
  checked_out_ = nullptr;
}

Expected<void> Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) return error_of(database_, rc);
  return {};
}

Expected<void> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  return check_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Expected<void> Statement::bind_blob(int index, std::string_view bytes) {
  return check_bind(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

Expected<void> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_, index, value));
}

Expected<void> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(statement_, index)); }

Expected<bool> Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error_of(database_, rc);
}

// Rows are stepped over without being read; the loop ends at SQLITE_DONE or at the first error.
Expected<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return tl::unexpected(std::move(row).error());
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(statement_); }

int Statement::column_count() const { return sqlite3_column_count(statement_); }

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return ColumnType::integer;
    case SQLITE_FLOAT:
      return ColumnType::real;
    case SQLITE_TEXT:
      return ColumnType::text;
    case SQLITE_BLOB:
      return ColumnType::blob;
    default:
      // SQLITE_NULL, and any code not listed, maps to null.
      return ColumnType::null;
  }
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(statement_, index); }

std::string_view Statement::column_bytes(int index) const {
  // TEXT is asked for as UTF-8 (a UTF-16 database converts it); column_bytes must come after.
  const void* data = sqlite3_column_type(statement_, index) == SQLITE_TEXT
                         ? static_cast<const void*>(sqlite3_column_text(statement_, index))
                         : sqlite3_column_blob(statement_, index);
  const int size = sqlite3_column_bytes(statement_, index);
  // An empty TEXT or BLOB and a NULL column both give an empty view.
  if (data == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(statement_, index);
  return name == nullptr ? std::string() : std::string(name);
}

}  // namespace velquor::sqlite
