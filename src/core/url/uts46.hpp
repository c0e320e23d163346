#pragma once
// UTS #46 processing of a whole domain as the URL Standard asks (beStrict false): nontransitional,
// with the bidi and joiner checks but without the hyphen and DNS length rules. ICU does it on
// Linux, Windows' own IDN functions on Windows. The URL Standard's own additions (Punycode labels
// kept as written) are host.cpp's.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::url {

// The ASCII form of a UTF-8 domain, or nothing when the domain is not valid.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

// The Unicode form (Punycode labels decoded), or nothing when the domain is not valid.
std::optional<std::string> uts46_to_unicode(std::string_view domain);

}  // namespace velquor::url
