/*
 * Converts between the WTF-8 text the program keeps and Windows wide strings through core's UTF-16
 * conversions, copying code units one by one.
 */
#include "platform/windows/wide_text.hpp"

#include "core/text/wtf8.hpp"

namespace velquor::platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's wide characters are UTF-16 code units");

std::wstring to_wide(std::string_view text) {
  const std::u16string wide = velquor::text::wtf8_to_utf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string from_wide(std::wstring_view text) {
  return velquor::text::utf16_to_wtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace velquor::platform::windows
