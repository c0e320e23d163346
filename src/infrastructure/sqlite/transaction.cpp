/*
 * Runs BEGIN IMMEDIATE, COMMIT and ROLLBACK on a borrowed Connection. A non-null connection_ is
 * the only mark of an open transaction. Both commit and rollback null it first, so the destructor
 * rolls back only a transaction that nobody ended.
 */
#include "infrastructure/sqlite/transaction.hpp"

#include <sqlite3.h>

#include <utility>

namespace velquor::sqlite {

Expected<Transaction> Transaction::begin_immediate(Connection& connection) {
  if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) return tl::unexpected(std::move(begun).error());
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_ != nullptr) (void)rollback();
}

Expected<void> Transaction::commit() {
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return wrapper_error(SQLITE_MISUSE, "the transaction has already ended");
  auto committed = connection->execute("COMMIT");
  // A rollback is sent only if the connection has left autocommit, so a transaction SQLite already
  // closed raises no second error.
  if (!committed && !connection->autocommit()) (void)connection->execute("ROLLBACK");
  return committed;
}

Expected<void> Transaction::rollback() {
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return {};
  if (connection->autocommit()) return {};  // SQLite already ended it (some errors roll back by themselves)
  return connection->execute("ROLLBACK");
}

}  // namespace velquor::sqlite
