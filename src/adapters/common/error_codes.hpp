/*
 * Codes are plain strings rather than an enum, so they travel as text inside AppError. The library
 * adapter refuses with config_write_unsupported, and the YAML side refuses with
 * harness_config_unsupported.
 */
#pragma once
// The error codes the configuration adapters raise.

#include <string_view>

namespace velquor::adapters {

inline constexpr std::string_view config_parse_error = "CONFIG_PARSE_ERROR";
inline constexpr std::string_view config_write_unsupported = "CONFIG_WRITE_UNSUPPORTED";
inline constexpr std::string_view profile_conflict = "PROFILE_CONFLICT";
inline constexpr std::string_view harness_config_unsupported = "HARNESS_CONFIG_UNSUPPORTED";
inline constexpr std::string_view workbuddy_config_invalid = "WORKBUDDY_CONFIG_INVALID";

}  // namespace velquor::adapters
