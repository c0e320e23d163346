#pragma once
// Punycode (RFC 3492): the ASCII encoding of a Unicode label, without the "xn--" prefix. The
// Windows build encodes some labels itself (see windows/domain_to_ascii.cpp); ICU does it on Linux.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::url {

std::string punycode_encode(std::u32string_view label);

// The label an encoding stands for; nothing when it is not valid Punycode (a digit out of range,
// an overflow, a code point past U+10FFFF or a surrogate). Upper- and lower-case digits alike.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace velquor::url
