#pragma once
// Recognises the UTF-16 and UTF-32 texts that some Windows editors and shells write by default
// ("Unicode" in their save dialogs), so a reader can say what is wrong with such a file instead
// of calling it malformed.

#include <optional>
#include <string_view>

namespace velquor::text {

// "UTF-16" or "UTF-32" when the bytes start with that encoding's byte-order mark (either byte
// order) or, without one, with an ASCII character in that encoding (a configuration file starts
// with a brace, a bracket, a letter, a hash or white space, and UTF-8 text never holds a NUL
// there).
std::optional<std::string_view> wide_unicode_encoding(std::string_view bytes);

}  // namespace velquor::text
