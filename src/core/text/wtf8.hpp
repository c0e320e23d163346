#pragma once
// WTF-8: UTF-8 extended to unpaired surrogates, so that every UTF-16 text of the Windows API (file
// names and environment values need not be valid Unicode) has a byte form and comes back
// unchanged.

#include <string>
#include <string_view>

namespace velquor::text {

std::string utf16_to_wtf8(std::u16string_view text);

// The inverse; bytes that are neither UTF-8 nor an encoded surrogate become U+FFFD. An encoded
// surrogate pair (two three-byte forms in a row) joins into its supplementary character.
std::u16string wtf8_to_utf16(std::string_view text);

}  // namespace velquor::text
