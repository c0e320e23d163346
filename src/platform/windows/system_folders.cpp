/*
 * Returns the temporary folder as WTF-8 text, using GetTempPath2W when kernel32 exports it and
 * GetTempPathW otherwise; any failure gives an empty string.
 */
#include "platform/system_folders.hpp"

#include <windows.h>

#include <array>

#include "platform/windows/wide_text.hpp"

namespace velquor::platform {

std::string system_temp_directory() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  std::array<wchar_t, MAX_PATH + 2> buffer{};
  DWORD length = 0;
  // Windows 11 and later; it gives SYSTEM processes their own folder.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // The function is looked up at run time, so the executable still starts on systems that lack it.
  const auto get_temp_path2 =
      kernel != nullptr ? reinterpret_cast<GetTempPath2>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")))
                        : nullptr;
  if (get_temp_path2 != nullptr) {
    length = get_temp_path2(static_cast<DWORD>(buffer.size()), buffer.data());
  } else {
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  // Zero is failure, and a length not below the buffer size is the size a path that did not fit
  // would need.
  if (length == 0 || length >= buffer.size()) return {};
  return windows::from_wide(std::wstring_view(buffer.data(), length));
}

}  // namespace velquor::platform
