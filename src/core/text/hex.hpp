#pragma once
// Bytes as lower-case hexadecimal text, two digits per byte, most significant nibble first.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::text {

std::string to_hex(std::string_view bytes);

// The bytes of an even number of lower-case hexadecimal digits; nothing for any other text.
std::optional<std::string> from_hex(std::string_view digits);

// True for text that from_hex reads back.
bool is_hex(std::string_view digits);

}  // namespace velquor::text
