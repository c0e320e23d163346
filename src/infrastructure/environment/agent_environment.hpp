#pragma once
// The environment snapshot every lookup of the agents' files, executables and installations
// reads, instead of the process environment: the home folder, the values of a fixed list of
// variables, the absolute folders of PATH, and the system and architecture the build targets.
// Capturing never fails and touches no file.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment_info.hpp"
#include "core/paths/path_rules.hpp"

namespace velquor {

struct AgentEnvironment {
  // USERPROFILE on Windows, HOME elsewhere, unchanged; present (possibly empty) whenever set.
  std::optional<std::string> home;
  // Each captured variable that is set, by its name as spelled in captured_variables; values are
  // operating-system text.
  std::map<std::string, std::string, std::less<>> vars;
  // The absolute folders of PATH in their order; a folder listed twice stays twice.
  std::vector<std::string> path;
  std::string os;
  std::string arch;

  // The path rules of the snapshot's system.
  paths::PathStyle path_style() const { return paths::path_style_for_os(os); }

  bool operator==(const AgentEnvironment&) const = default;
};

// The variables a snapshot keeps, in capture order.
inline constexpr std::array<std::string_view, 14> captured_variables = {
    "DSH_HOME",        "WORKBUDDY_CONFIG_DIR", "CODEX_HOME",   "CODEX_SQLITE_HOME", "CLAUDE_CONFIG_DIR",
    "OPENCODE_CONFIG", "XDG_CONFIG_HOME",      "APPDATA",      "LOCALAPPDATA",      "ProgramFiles",
    "ProgramFiles(x86)", "NVM_SYMLINK",        "npm_config_cache", "NPM_CONFIG_CACHE"};

// Reads one variable: its value when set (possibly empty), nothing when unset or unreadable.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment, for the system this build targets.
AgentEnvironment capture_agent_environment();

// The same capture from any reader, as a build for `os` would make it: the home folder comes from
// USERPROFILE when os is "windows" and from HOME otherwise, and PATH is split by that system's rule.
AgentEnvironment capture_agent_environment(const EnvironmentReader& read, std::string_view os, std::string_view arch);

// The variable as a folder: its value when it is set, not empty and an absolute path, exactly as
// written. Nothing on the file system is tested.
std::optional<std::string> environment_dir(const AgentEnvironment& env, std::string_view name);

// {os, arch, label}, the label reading e.g. "windows 原生 · x86_64".
EnvironmentInfo environment_info(const AgentEnvironment& env);

// The same record under the name the agent scan knows it by.
inline EnvironmentInfo native_login_label(const AgentEnvironment& env) { return environment_info(env); }

}  // namespace velquor
