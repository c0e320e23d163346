#pragma once
// The URL Standard's host parser: IPv6 in brackets, opaque hosts of non-special schemes, and
// domains (percent-decoded, mapped through UTS #46 to ASCII, then read as IPv4 when they end in
// a number). Answers the serialized host.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::url {

// `input` is UTF-8; `is_opaque` is true for hosts of non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace velquor::url
