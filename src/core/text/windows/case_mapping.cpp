#include <windows.h>

#include "core/text/case_mapping.hpp"
#include "core/text/utf8.hpp"
#include "core/text/wtf8.hpp"

namespace velquor::text {

// Windows' invariant lower-casing is the simple (one to one) mapping; the one unconditional full
// mapping that differs, U+0130 to "i" and a combining dot above, is applied first.
std::string to_lower_unicode(std::string_view text) {
  const std::string valid = make_valid_utf8(text);
  std::u16string source;
  for (const char16_t unit : to_utf16(valid)) {
    if (unit == u'\u0130') {
      source += u"i\u0307";
    } else {
      source.push_back(unit);
    }
  }
  if (source.empty()) return {};
  std::u16string lowered(source.size(), u'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, reinterpret_cast<LPCWSTR>(source.data()),
                                   static_cast<int>(source.size()), reinterpret_cast<LPWSTR>(lowered.data()),
                                   static_cast<int>(lowered.size()), nullptr, nullptr, 0);
  if (length <= 0) return valid;
  lowered.resize(static_cast<std::size_t>(length));
  // The input was valid UTF-8, so the result has no lone surrogates and its WTF-8 is UTF-8.
  return utf16_to_wtf8(lowered);
}

}  // namespace velquor::text
