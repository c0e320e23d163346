#pragma once
// Named steps of the switch and its recovery, where the kill tests stop the process. A no-op
// until the platform's crash points are in place.

#include <string_view>

namespace velquor::profiles {

inline void crash_point(std::string_view) {}

}  // namespace velquor::profiles
