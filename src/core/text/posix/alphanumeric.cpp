/*
 * Uses ICU to count a scalar as alphanumeric when it has the Alphabetic property or the general
 * category of a decimal digit, letter number or other number.
 */
#include <unicode/uchar.h>

#include "core/text/unicode.hpp"

namespace velquor::text {

bool is_unicode_alphanumeric(char32_t c) {
  const auto scalar = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(scalar);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace velquor::text
