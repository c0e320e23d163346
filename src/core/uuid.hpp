#pragma once
// UUID text: the strict reader behind the request guard (request ids, file stems named by a
// UUID) and fresh random version-4 identifiers (credential entry names).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velquor {

using UuidBytes = std::array<std::uint8_t, 16>;

// Accepts exactly four shapes, hexadecimal digits of either case:
//   32 digits; 36 with hyphens at 8, 13, 18 and 23; the 36 form in "{" "}" (38);
//   "urn:uuid:" in lower case before the 36 form (45).
// Nothing is trimmed; version and variant bits are not checked (the all-zero UUID passes).
std::optional<UuidBytes> parse_uuid(std::string_view text);
bool is_uuid_text(std::string_view text);

// The lower-case hyphenated 36-character form.
std::string format_uuid(const UuidBytes& bytes);

// A random version-4 UUID in the 36-character lower-case form, from the system's CSPRNG. Fails with
// LOCAL_CORE_UNAVAILABLE only when the generator cannot deliver (no entropy source).
Result<std::string> new_uuid_v4();

}  // namespace velquor
