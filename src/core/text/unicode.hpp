#pragma once
// Character classes that the input rules share: the Unicode White_Space property and the control
// characters (general category Cc). Keys, model names, notes and whitelists are all checked and
// trimmed with these, never with the locale-dependent <cctype> functions.
//
// The text functions decode UTF-8; bytes that are not valid UTF-8 are neither white space nor
// control characters, are never trimmed and are copied through unchanged.

#include <string>
#include <string_view>

namespace velquor::text {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000: the exact White_Space set of the Unicode Character Database.
constexpr bool is_unicode_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// U+0000..U+001F and U+007F..U+009F.
constexpr bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Letters and numbers: the Alphabetic property or a number category (Nd, Nl, No), from ICU's
// character database on Linux and Windows' character types (C1_ALPHA, C1_DIGIT) on Windows.
bool is_unicode_alphanumeric(char32_t c);

// The text without the white space at both ends (a view into the argument).
std::string_view trim_unicode_white_space(std::string_view text);

bool contains_unicode_white_space(std::string_view text);
bool contains_control_character(std::string_view text);

// The rule for keys and model names: no character that is white space or a control character.
bool contains_white_space_or_control(std::string_view text);

// The text with every control character removed except those listed in `keep`
// (U"\n" keeps line feeds).
std::string remove_control_characters(std::string_view text, std::u32string_view keep = {});

}  // namespace velquor::text
