#pragma once
// Locale-independent Unicode case mapping (the full default mappings of the Unicode Character
// Database, as ICU's root locale applies them).

#include <string>
#include <string_view>

namespace velquor::text {

// The lower-case form of a UTF-8 text; bytes that are not valid UTF-8 become U+FFFD first.
std::string to_lower_unicode(std::string_view text);

}  // namespace velquor::text
