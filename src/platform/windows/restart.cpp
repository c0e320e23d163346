/*
 * Finds the running executable's full path by growing a buffer until GetModuleFileNameW fits in
 * it; restart_as ends the current process with exit code 0.
 */
#include "platform/restart.hpp"

#include <windows.h>

#include <string>

namespace velquor::platform {

std::optional<std::filesystem::path> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // A length equal to the buffer size means the path was cut short; doubling from MAX_PATH stops
    // once the size reaches 32768.
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::error_code restart_as(const std::filesystem::path&) {
  ExitProcess(0);
}

}  // namespace velquor::platform
