#pragma once
// The operating system and processor architecture this build targets, as the environment
// snapshot names them.

#include <string_view>

namespace velquor::platform {

#if defined(_WIN32)
inline constexpr std::string_view build_os = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view build_os = "macos";
#elif defined(__linux__)
inline constexpr std::string_view build_os = "linux";
#else
inline constexpr std::string_view build_os = "unknown";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view build_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view build_arch = "aarch64";
#else
inline constexpr std::string_view build_arch = "unknown";
#endif

}  // namespace velquor::platform
