/*
 * Opens a UTF-8 address or a folder path with the shell's "open" verb and turns a failed
 * ShellExecuteW result into a std::error_code in the system category; success gives an empty code.
 */
#include "platform/open_with_system.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/windows/wide_text.hpp"

namespace velquor::platform {

namespace {

std::error_code shell_open(const std::wstring& wide) {
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; the others are the system's error codes.
  const auto code = reinterpret_cast<std::intptr_t>(result);
  if (code > 32) return {};
  // The thread's last error is preferred when it is set; otherwise the shell's own small return
  // value becomes the error code.
  const DWORD last = ::GetLastError();
  return {static_cast<int>(last != 0 ? last : static_cast<DWORD>(code)), std::system_category()};
}

}  // namespace

std::error_code open_with_system(const std::string& address) { return shell_open(windows::to_wide(address)); }

std::error_code open_folder_with_system(const std::filesystem::path& folder) { return shell_open(folder.wstring()); }

}  // namespace velquor::platform
