#pragma once
// An open SQLite database: opening with explicit flags, the busy time-out, parameterless SQL
// batches, and prepared statements, owned or lent from the connection's statement cache.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "infrastructure/sqlite/error.hpp"
#include "infrastructure/sqlite/statement.hpp"

struct sqlite3;

namespace velquor::sqlite {

enum class OpenMode {
  read_only,
  // The file must exist: another program's database is never created by opening it.
  read_write,
  read_write_create,
};

class Connection {
 public:
  static Expected<Connection> open(const std::filesystem::path& path, OpenMode mode);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  Expected<void> set_busy_timeout(std::chrono::milliseconds timeout);

  // Runs one or more statements that take no parameters, separated by semicolons.
  Expected<void> execute(std::string_view sql);

  // A statement of its own, finalized when dropped. Exactly one statement is accepted.
  Expected<Statement> prepare(std::string_view sql);

  // The cache's statement for this text, reset when dropped and kept for the next call. While one
  // is lent out, a second request for the same text gets a statement of its own.
  Expected<Statement> cached(std::string_view sql);

  // The rows that the last finished INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const;

  // False while a transaction is open on this connection.
  bool autocommit() const;

  sqlite3* handle() const;

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace velquor::sqlite
