#pragma once
// A write transaction that is rolled back unless it is committed.

#include "infrastructure/sqlite/connection.hpp"

namespace velquor::sqlite {

class Transaction {
 public:
  // BEGIN IMMEDIATE: takes the write lock now (waiting up to the busy time-out), so nothing can
  // change the database between the reads and the writes of the transaction.
  static Expected<Transaction> begin_immediate(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // A COMMIT that fails (a reader still holds the file, a deferred constraint) can leave SQLite
  // inside the transaction; it is rolled back at once, so the connection never stays locked.
  Expected<void> commit();
  Expected<void> rollback();

  bool active() const { return connection_ != nullptr; }

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}

  Connection* connection_;
};

}  // namespace velquor::sqlite
