#pragma once
// Strict RFC 8259 reader into the value model. Locale-free; never converts numbers.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "core/json/value.hpp"

namespace velquor::json {

enum class DuplicateKeys { keep_last, refuse };

// One step from the root towards a value: a member key (decoded) or an array index.
using PathStep = std::variant<std::string_view, std::size_t>;

// Asked, in text order, when an object repeats a key: the path of that object from the root and
// the decoded key. The steps only live for the call.
using DuplicateKeyHook = std::function<DuplicateKeys(std::span<const PathStep> object, std::string_view key)>;

struct ReadOptions {
  // A refused repetition fails once the repeated member's value is read (a fault inside that
  // value comes first), at the offset of the repeated key.
  DuplicateKeys duplicates = DuplicateKeys::keep_last;
  // Largest number of nested arrays/objects accepted; one more is refused.
  std::size_t max_depth = 128;
  // When set, decides each repeated key in place of `duplicates`.
  DuplicateKeyHook on_duplicate = {};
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
