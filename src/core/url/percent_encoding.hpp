#pragma once
// The URL Standard's percent-encode sets and the percent-decoder, over UTF-8 text.

#include <string>
#include <string_view>

namespace velquor::url {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Appends the UTF-8 bytes of one code point, each byte of the set written as "%XX" (upper-case
// hexadecimal digits).
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// The bytes with every "%" followed by two hexadecimal digits turned into that byte.
std::string percent_decode(std::string_view text);

}  // namespace velquor::url
