#pragma once
// UUID text: the strict reader behind the request guard (request ids, file stems named by a
// UUID) and fresh random version-4 identifiers (credential entry names).

#include <array>
#include <concepts>
#include <cstddef>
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

// The version-4 UUID made of 16 random bytes: their version and variant bits set, in the
// 36-character lower-case form.
std::string format_uuid_v4(UuidBytes random);

// Something that fills bytes from a cryptographically secure generator, answering false when it
// cannot (the platform's random source; core takes it from its caller).
template <typename Source>
concept RandomFill = requires(const Source& source, unsigned char* out, std::size_t size) {
  { source.fill(out, size) } -> std::convertible_to<bool>;
};

// A random version-4 UUID from `random`. Fails with LOCAL_CORE_UNAVAILABLE only when the generator
// cannot deliver (no entropy source).
template <RandomFill Source>
Result<std::string> new_uuid_v4(const Source& random) {
  UuidBytes bytes{};
  if (!random.fill(bytes.data(), bytes.size())) {
    return fail("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true);
  }
  return format_uuid_v4(bytes);
}

}  // namespace velquor
