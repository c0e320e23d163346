#include "platform/environment.hpp"

#include <windows.h>

#include <cwchar>

#include "platform/windows/wide_text.hpp"

namespace velquor::platform {

std::optional<std::string> read_environment_variable(std::string_view name) {
  const std::wstring wide_name = windows::to_wide(name);
  std::wstring value(256, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of a variable set to the empty text.
      if (GetLastError() == ERROR_SUCCESS) return std::string();
      return std::nullopt;
    }
    if (length < value.size()) {
      value.resize(length);
      return windows::from_wide(value);
    }
    value.assign(length, L'\0');  // the size asked for, terminator included
  }
}

std::vector<std::pair<std::string, std::string>> environment_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return variables;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Entries like "=C:=C:\" (the drive folders cmd.exe keeps) start with '=' and are skipped.
    const auto equals = text.find(L'=', 1);
    if (text.front() == L'=' || equals == std::wstring_view::npos) continue;
    variables.emplace_back(windows::from_wide(text.substr(0, equals)), windows::from_wide(text.substr(equals + 1)));
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

}  // namespace velquor::platform
