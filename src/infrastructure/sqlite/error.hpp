#pragma once
// What a failed SQLite call reports. The wrapper never turns these into AppErrors itself: each
// caller maps them to its own code and message, since a user never sees SQLite's text.

#include <string>

#include <tl/expected.hpp>

namespace velquor::sqlite {

struct Error {
  int code = 0;           // primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...)
  int extended_code = 0;  // extended result code when SQLite gave one, else equal to code
  std::string message;    // SQLite's own English text, for programmers

  // Another connection holds the lock this call needed for longer than the busy time-out.
  bool busy() const;
};

template <typename T>
using Expected = tl::expected<T, Error>;

// An Error for a condition the wrapper itself detects (a wrong column type, misuse).
tl::unexpected<Error> wrapper_error(int code, std::string message);

}  // namespace velquor::sqlite
