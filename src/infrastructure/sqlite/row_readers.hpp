#pragma once
// Strict readers of result columns, shared by the stores that read databases they do not own:
// a value of the wrong storage class is an error, never silently converted.

#include <cstdint>
#include <optional>
#include <string>

#include "infrastructure/sqlite/statement.hpp"

namespace velquor::sqlite {

// The column as owned text; NULL, numbers, blobs and text that is not valid UTF-8 are refused.
Expected<std::string> column_text(const Statement& row, int index);

// The column as owned text, or none for NULL.
Expected<std::optional<std::string>> column_optional_text(const Statement& row, int index);

// The column as an integer of zero or more.
Expected<std::uint64_t> column_unsigned(const Statement& row, int index);

// Column 0 as a boolean (an integer, true when not zero).
Expected<bool> column_bool(const Statement& row);

// Runs a statement without parameters and reads column 0 of its first row as an integer of zero
// or more.
Expected<std::uint64_t> query_single_integer(Statement& statement);

}  // namespace velquor::sqlite
