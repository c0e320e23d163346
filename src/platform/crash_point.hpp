#pragma once
// Named steps where a test can have this process killed, to prove that whatever it was doing
// leaves every file whole: crash_point("name") raises SIGKILL when the variable
// VELQUOR_CRASH_POINT names that point, as "name" (its first occurrence) or "name#N" (the Nth
// time this process reaches it). Nothing is flushed or cleaned up first, as with a real kill.
//
// Compiled to nothing unless the build enables test hooks (VELQUOR_TEST_HOOKS, on in builds with
// tests and off in a shipping build configured with -DVELQUOR_BUILD_TESTS=OFF), so a shipped
// program never reads the variable.

#include <string_view>

#include "build_settings.hpp"

namespace velquor::platform {

inline constexpr std::string_view crash_point_variable = "VELQUOR_CRASH_POINT";

#if VELQUOR_TEST_HOOKS
void crash_point(std::string_view name);
#else
inline void crash_point(std::string_view) {}
#endif

}  // namespace velquor::platform
