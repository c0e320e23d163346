#pragma once
// Strict RFC 8259 reader into the value model. Locale-free; never converts numbers.

#include <cstddef>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/json/value.hpp"

namespace velquor::json {

enum class DuplicateKeys { keep_last, refuse };

struct ReadOptions {
  DuplicateKeys duplicates = DuplicateKeys::keep_last;
  // Largest number of nested arrays/objects accepted; one more is refused.
  std::size_t max_depth = 128;
};

// invalid_utf8 wins over every other kind: bytes that are not UTF-8 anywhere in the text are
// reported at the first such byte even when another error comes earlier. An escape that yields a
// lone surrogate is a syntax error (the text itself is valid UTF-8). Text that is empty or only
// white space is empty. The reader never recurses: its C++ stack use does not grow with nesting.
enum class ReadErrorKind { syntax, duplicate_key, too_deep, byte_order_mark, invalid_utf8, trailing_characters, empty };

// What went wrong and where. The description is English for programmers; it may quote nothing
// of the text, since read texts can hold credentials.
struct ReadError {
  ReadErrorKind kind = ReadErrorKind::syntax;
  std::size_t offset = 0;
  std::string description;
};

tl::expected<Value, ReadError> read(std::string_view text, const ReadOptions& options = {});

}  // namespace velquor::json
