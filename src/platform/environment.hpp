#pragma once
// Reading the process environment. Values are operating-system text: bytes on POSIX, WTF-8 on
// Windows (where names compare without regard to case).

#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform {

// The variable's value when it is set (possibly empty); nothing when it is not set or cannot be
// read.
std::optional<std::string> read_environment_variable(std::string_view name);

}  // namespace velquor::platform
