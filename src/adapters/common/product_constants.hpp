#pragma once
// What Velquor writes into the agents' files to name itself and its model service.

#include <string_view>

#include "build_settings.hpp"

namespace velquor::adapters {

inline constexpr std::string_view product_display_name = "Velquor";

// The service's https origin (scheme and host, no path, no trailing slash). A build setting, never
// taken from the settings, so a profile always points at the real service.
inline constexpr std::string_view product_api_origin = build_settings::api_origin;

}  // namespace velquor::adapters
