#pragma once
// A prepared statement: typed binds by position (1-based, as SQLite counts), stepping, and
// column reads of the current row. A statement must not outlive its connection.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "infrastructure/sqlite/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velquor::sqlite {

enum class ColumnType { integer, real, text, blob, null };

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // An owned statement is finalized; a cached one is reset, its binds cleared, and handed back.
  ~Statement();

  Expected<void> bind_text(int index, std::string_view text);
  Expected<void> bind_blob(int index, std::string_view bytes);
  Expected<void> bind_int64(int index, std::int64_t value);
  Expected<void> bind_null(int index);

  // Binds every argument in order from position 1: texts as TEXT, integers as INTEGER.
  template <typename... Args>
  Expected<void> bind_all(const Args&... args) {
    int index = 0;
    Expected<void> outcome;
    ((outcome = bind_one(++index, args)) && ...);
    return outcome;
  }

  // True when a row is ready to be read, false when the statement has run to its end.
  Expected<bool> step();
  // Steps to the end, passing over any rows (for INSERT, UPDATE, DELETE and the like).
  Expected<void> run();
  // Makes the statement ready to run again; binds are cleared too.
  void reset();

  int parameter_count() const;
  int column_count() const;
  ColumnType column_type(int index) const;
  std::int64_t column_int64(int index) const;
  // The stored bytes of a TEXT or BLOB column, valid until the next step or reset.
  std::string_view column_bytes(int index) const;
  std::string column_name(int index) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* statement, sqlite3* database, bool* checked_out);

  Expected<void> check_bind(int rc);
  Expected<void> bind_one(int index, std::string_view text) { return bind_text(index, text); }
  Expected<void> bind_one(int index, const std::string& text) { return bind_text(index, text); }
  Expected<void> bind_one(int index, const char* text) { return bind_text(index, text); }
  template <typename I>
    requires std::is_integral_v<I>
  Expected<void> bind_one(int index, I value) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  }
  void release();

  sqlite3_stmt* statement_ = nullptr;
  sqlite3* database_ = nullptr;
  // Set while a cached statement is lent out; null for an owned statement.
  bool* checked_out_ = nullptr;
};

}  // namespace velquor::sqlite
