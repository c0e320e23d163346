/*
 * Asks Windows for the CT_CTYPE1 type of one character, passed as one or two UTF-16 units, and
 * tests the alphabetic and digit bits of the first result; a failed call means not alphanumeric.
 */
#include <windows.h>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velquor::text {

bool is_unicode_alphanumeric(char32_t c) {
  std::string utf8;
  encode_scalar(utf8, c);
  const std::u16string units = to_utf16(utf8);
  WORD types[2] = {0, 0};
  if (!GetStringTypeW(CT_CTYPE1, reinterpret_cast<LPCWSTR>(units.data()), static_cast<int>(units.size()), types)) {
    return false;
  }
  return (types[0] & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace velquor::text
