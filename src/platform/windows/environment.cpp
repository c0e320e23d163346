#include "platform/environment.hpp"

#include <windows.h>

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

}  // namespace velquor::platform
