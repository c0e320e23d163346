#pragma once
// Joining folders into a PATH-style list, the reverse of split_path_list.

#include <optional>
#include <string>
#include <vector>

#include "core/paths/path_rules.hpp"

namespace velquor::paths {

// Windows: ';' between folders, a folder that holds ';' enclosed in double quotes; nothing when a
// folder holds a double quote. POSIX: ':' between folders; nothing when a folder holds ':'.
std::optional<std::string> join_path_list(PathStyle style, const std::vector<std::string>& folders);

}  // namespace velquor::paths
