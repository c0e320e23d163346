/*
 * Lower-cases text with ICU: the repaired UTF-8 is converted to UTF-16, u_strToLower runs with an
 * empty locale name, and the result is encoded back to UTF-8 one scalar at a time.
 */
#include "core/text/case_mapping.hpp"

#include <unicode/ustring.h>

#include "core/text/utf8.hpp"

namespace velquor::text {

std::string to_lower_unicode(std::string_view text) {
  const std::u16string source = to_utf16(make_valid_utf8(text));
  // Empty input returns empty text without calling ICU.
  if (source.empty()) return {};
  // Full lower-casing can grow a text (U+0130 becomes two code units); retry once at the size
  // ICU asks for.
  std::u16string lowered(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                     reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    // On overflow, ICU reports the length it needs, so the buffer is resized to it for the second
    // attempt.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    // Any other ICU failure returns the repaired input without case mapping.
    if (U_FAILURE(status)) return make_valid_utf8(text);
    lowered.resize(static_cast<std::size_t>(length));
    std::string out;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
      char32_t c = lowered[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < lowered.size()) {
        // Joins a surrogate pair into one scalar: D801 DC00 gives 0x10000 + (1 << 10) + 0 =
        // 0x10400.
        c = 0x10000 + ((c - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
        ++i;
      }
      encode_scalar(out, c);
    }
    return out;
  }
  // Reached only when the second attempt also overflows; the repaired input is returned.
  return make_valid_utf8(text);
}

}  // namespace velquor::text
