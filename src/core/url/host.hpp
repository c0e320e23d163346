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

// A serialized domain as people read it (Punycode labels decoded, UTS #46), or none where it
// does not decode.
std::optional<std::string> domain_to_unicode(std::string_view ascii_domain);

}  // namespace velquor::url
