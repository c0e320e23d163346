#pragma once
// The Windows API's UTF-16 text and the WTF-8 path and environment text the rest of the code
// keeps.

#include <string>
#include <string_view>

namespace velquor::platform::windows {

std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);

}  // namespace velquor::platform::windows
