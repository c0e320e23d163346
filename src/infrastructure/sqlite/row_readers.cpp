/*
 * Reads columns of a stepped statement only when SQLite's storage class matches, and returns
 * SQLITE_MISMATCH errors otherwise.
 */
#include "infrastructure/sqlite/row_readers.hpp"

#include <sqlite3.h>

#include "core/text/utf8.hpp"

namespace velquor::sqlite {

Expected<std::string> column_text(const Statement& row, int index) {
  if (row.column_type(index) != ColumnType::text) return wrapper_error(SQLITE_MISMATCH, "column is not text");
  const std::string_view bytes = row.column_bytes(index);
  // The bytes are checked before copying, so every returned string is valid UTF-8.
  if (!text::is_valid_utf8(bytes)) return wrapper_error(SQLITE_MISMATCH, "column text is not valid UTF-8");
  return std::string(bytes);
}

Expected<std::optional<std::string>> column_optional_text(const Statement& row, int index) {
  // Only NULL gives none; a number or blob is still refused by column_text.
  if (row.column_type(index) == ColumnType::null) return std::optional<std::string>();
  auto text = column_text(row, index);
  if (!text) return tl::unexpected(std::move(text).error());
  return std::optional<std::string>(std::move(*text));
}

Expected<std::uint64_t> column_unsigned(const Statement& row, int index) {
  if (row.column_type(index) != ColumnType::integer) return wrapper_error(SQLITE_MISMATCH, "column is not an integer");
  const std::int64_t value = row.column_int64(index);
  // SQLite stores signed 64-bit values, so a negative one is refused rather than wrapped into a
  // huge unsigned number.
  if (value < 0) return wrapper_error(SQLITE_MISMATCH, "integer is negative");
  return static_cast<std::uint64_t>(value);
}

Expected<bool> column_bool(const Statement& row) {
  if (row.column_type(0) != ColumnType::integer) return wrapper_error(SQLITE_MISMATCH, "column is not an integer");
  return row.column_int64(0) != 0;
}

Expected<std::uint64_t> query_single_integer(Statement& statement) {
  // Refused up front, since unbound parameters would read as NULL.
  if (statement.parameter_count() != 0) return wrapper_error(SQLITE_MISUSE, "statement takes parameters");
  auto row = statement.step();
  if (!row) return tl::unexpected(std::move(row).error());
  // Only the first row is read, and an empty result is an error rather than zero.
  if (!*row) return wrapper_error(SQLITE_MISMATCH, "query returned no row");
  return column_unsigned(statement, 0);
}

}  // namespace velquor::sqlite
