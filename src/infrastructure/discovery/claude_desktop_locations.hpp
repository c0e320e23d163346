#pragma once
// Where Claude Desktop keeps its configuration: the `Claude` folder with its own
// claude_desktop_config.json, and the `Claude-3p` folder with a second one and the configuration
// library (configLibrary/_meta.json and one file per entry, Velquor's own named after
// LIBRARY_ENTRY_ID). A classic install keeps them under the user's application data, a Store
// install inside its package folder under LOCALAPPDATA\Packages. These lookups never fail and
// never write; what cannot be read gives fewer candidates or a fallback.

#include <string>
#include <vector>

#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

// The four files of one location, in this order: Velquor's library entry, the `Claude` folder's
// configuration, the `Claude-3p` folder's configuration, the library index.
std::vector<std::string> claude_file_group(paths::PathStyle style, std::string_view claude_folder,
                                           std::string_view third_party_folder);

// The file group in use now; empty when no base folder can be formed. On Windows the folders are
// chosen by what exists; elsewhere they sit under one root without any test.
std::vector<std::string> claude_desktop_config_files(const AgentEnvironment& env,
                                                     const files::FileSystem& fs = files::native_file_system());

// The Store package folders of Claude Desktop (LOCALAPPDATA\Packages\Claude_*), in component order.
std::vector<std::string> claude_store_package_dirs(const AgentEnvironment& env,
                                                   const files::FileSystem& fs = files::native_file_system());

// A listing entry that is a real folder (not a link or junction) named Claude_..., case-sensitive.
bool is_claude_package_dir(paths::PathStyle style, const files::DirectoryEntry& entry);

// The file group under each retired roaming root (APPDATA, each package's LocalCache\Roaming,
// LOCALAPPDATA), duplicates kept; empty on systems other than Windows.
std::vector<std::vector<std::string>> claude_roaming_roots(const AgentEnvironment& env,
                                                           const files::FileSystem& fs = files::native_file_system());

}  // namespace velquor::discovery
