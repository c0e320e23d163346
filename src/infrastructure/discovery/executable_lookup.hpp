#pragma once
// Finding an agent's executable: the command-line agents by a fixed list of folders and file
// names, WorkBuddy and Claude Desktop through their desktop installations, DeepSeek Harness also
// through npm's one-off runner cache and then its desktop edition. Lookups never fail: whatever
// cannot be read counts as a miss and the search goes on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enumerations.hpp"
#include "core/executable_info.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

inline constexpr std::size_t npmrc_limit = 65536;
inline constexpr std::size_t npx_package_json_limit = 65536;
inline constexpr std::size_t npx_entry_limit = 512;

// `found` with the path (and, from a desktop finder, a version), or `not_found`. Folders are
// tried in order and, within a folder, the names: codex.cmd in an earlier folder wins over
// codex.exe in a later one.
ExecutableInfo find_agent_executable(const AgentEnvironment& env, AgentId agent,
                                     const files::FileSystem& fs = files::native_file_system());

// Where Node.js package managers put the launchers of global tools on Windows (npm, WinGet, pnpm,
// Volta, Scoop, NVM, Node.js, the .npmrc prefix), those whose base is known; not tested for
// existence. Other systems search fixed system folders instead and get an empty list.
std::vector<std::string> npm_bin_dirs(const AgentEnvironment& env,
                                      const files::FileSystem& fs = files::native_file_system());

// The DeepSeek Harness launcher that npx left in npm's cache, from the most recently modified
// _npx entry that holds the real package.
std::optional<ExecutableInfo> harness_npx_cli(const AgentEnvironment& env,
                                              const files::FileSystem& fs = files::native_file_system());

// The value of the last `prefix = ...` line of an .npmrc text (possibly empty), or nothing.
std::optional<std::string> read_npmrc_value(std::string_view text);

}  // namespace velquor::discovery
