/*
 * Wraps a sqlite3 handle and its statement cache in a heap State owned by Connection, so moving a
 * Connection leaves the handle and cache entries where they are. Statements are either freshly
 * prepared and owned, or lent from the cache by their text, with an in-use flag whose address goes
 * into the Statement. Destroying the State finalizes every cached statement before closing the
 * database.
 */
#include "infrastructure/sqlite/connection.hpp"

#include <sqlite3.h>

#include <map>
#include <string>

namespace velquor::sqlite {

namespace {

tl::unexpected<Error> error_of(sqlite3* database, int rc) {
  // The primary code is the low byte of rc; the extended code and message are taken from the
  // connection, which holds the last error.
  return tl::unexpected(Error{rc & 0xFF, sqlite3_extended_errcode(database), sqlite3_errmsg(database)});
}

// Spaces, tabs, line breaks and semicolons after the one statement are allowed, so "SELECT 1;"
// passes but "SELECT 1; SELECT 2" does not.
bool only_blank(const char* tail, const char* end) {
  for (; tail < end; ++tail) {
    const char c = *tail;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') return false;
  }
  return true;
}

}  // namespace

struct Connection::State {
  struct Cached {
    sqlite3_stmt* statement = nullptr;
    bool checked_out = false;
  };

  sqlite3* database = nullptr;
  // Node-based, so the flags that lent statements point at stay put.
  std::map<std::string, Cached, std::less<>> cache;

  ~State() {
    for (auto& [sql, entry] : cache) sqlite3_finalize(entry.statement);
    // close_v2 defers the close if a statement was wrongly kept past its connection.
    if (database != nullptr) sqlite3_close_v2(database);
  }

  Expected<sqlite3_stmt*> prepare(std::string_view sql, bool persistent) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &tail);
    if (rc != SQLITE_OK) return error_of(database, rc);
    // SQLite gives no statement for text that holds only blanks or comments.
    if (statement == nullptr) return wrapper_error(SQLITE_MISUSE, "no statement in the SQL text");
    if (tail != nullptr && !only_blank(tail, sql.data() + sql.size())) {
      sqlite3_finalize(statement);
      return wrapper_error(SQLITE_MISUSE, "more than one statement in the SQL text");
    }
    return statement;
  }
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Expected<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = 0;
  switch (mode) {
    case OpenMode::read_only:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case OpenMode::read_write:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::read_write_create:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  auto state = std::make_unique<State>();
  // SQLite takes the file name as UTF-8 on every system (on Windows path.string() would not be).
  const std::u8string name = path.u8string();
  const std::string utf8_name(name.begin(), name.end());
  // c_str() would cut the name at a NUL and open another file.
  if (utf8_name.find('\0') != std::string::npos) return wrapper_error(SQLITE_CANTOPEN, "file name holds a NUL");
  const int rc = sqlite3_open_v2(utf8_name.c_str(), &state->database, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A null handle means SQLite could not allocate one. Otherwise the handle holds the error, and
    // State's destructor closes it on return.
    if (state->database == nullptr) return wrapper_error(SQLITE_NOMEM, "out of memory opening the database");
    return error_of(state->database, rc);
  }
  // From here on, every error code read from this connection is an extended one.
  sqlite3_extended_result_codes(state->database, 1);
  return Connection(std::move(state));
}

std::int64_t Connection::changes() const { return sqlite3_changes64(state_->database); }

Expected<void> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
  const int rc = sqlite3_busy_timeout(state_->database, static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) return error_of(state_->database, rc);
  return {};
}

Expected<void> Connection::execute(std::string_view sql) {
  const std::string text(sql);
  const int rc = sqlite3_exec(state_->database, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return error_of(state_->database, rc);
  return {};
}

Expected<Statement> Connection::prepare(std::string_view sql) {
  auto statement = state_->prepare(sql, false);
  if (!statement) return tl::unexpected(std::move(statement).error());
  return Statement(*statement, state_->database, nullptr);
}

Expected<Statement> Connection::cached(std::string_view sql) {
  // The transparent comparator lets a string_view search the map without building a string.
  auto found = state_->cache.find(sql);
  if (found == state_->cache.end()) {
    auto statement = state_->prepare(sql, true);
    if (!statement) return tl::unexpected(std::move(statement).error());
    found = state_->cache.emplace(std::string(sql), State::Cached{*statement, false}).first;
  } else if (found->second.checked_out) {
    // While the cached statement is lent out, the caller gets an owned one instead, so both can
    // run at once.
    return prepare(sql);
  }
  found->second.checked_out = true;
  return Statement(found->second.statement, state_->database, &found->second.checked_out);
}

bool Connection::autocommit() const { return sqlite3_get_autocommit(state_->database) != 0; }

sqlite3* Connection::handle() const { return state_->database; }

}  // namespace velquor::sqlite
