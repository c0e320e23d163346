#pragma once
// The page's own origin: a custom URI scheme served from the embedded assets. Navigation never
// leaves it.

#include <string_view>

namespace velquor::shell {

inline constexpr std::string_view app_scheme = "velquor";
inline constexpr std::string_view app_origin = "velquor://localhost";
inline constexpr std::string_view start_page_uri = "velquor://localhost/index.html";

// True for the origin itself and every URI below it ("velquor://localhost/..."), as the engine
// writes them (scheme and host in lower case). Anything else, another host, a port, user
// information or another scheme, is off the origin.
bool is_app_uri(std::string_view uri);

}  // namespace velquor::shell
