/*
 * Classifies lock failures by primary code and builds wrapper errors whose primary and extended
 * codes match.
 */
#include "infrastructure/sqlite/error.hpp"

#include <sqlite3.h>

namespace velquor::sqlite {

bool Error::busy() const { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

tl::unexpected<Error> wrapper_error(int code, std::string message) {
  return tl::unexpected(Error{code, code, std::move(message)});
}

}  // namespace velquor::sqlite
