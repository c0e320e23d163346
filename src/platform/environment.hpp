#pragma once
// Reading the process environment. Values are operating-system text: bytes on POSIX, WTF-8 on
// Windows (where names compare without regard to case).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::platform {

// The variable's value when it is set (possibly empty); nothing when it is not set or cannot be
// read.
std::optional<std::string> read_environment_variable(std::string_view name);

// Every variable of this process, in the system's order (a program started for the user gets
// them with one or two changed).
std::vector<std::pair<std::string, std::string>> environment_variables();

}  // namespace velquor::platform
