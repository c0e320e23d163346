#pragma once
// How another program is prepared before Velquor asks it something: the agents' own command-line
// tools (their version, Codex's catalog) and hidden Windows PowerShell. The environment is built
// from nothing, so the child sees only what it needs and none of Velquor's own settings.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"
#include "platform/process/process.hpp"

namespace velquor::versions {

// Variables copied from Velquor's own environment, in this order, when set (empty values too).
inline constexpr std::array<std::string_view, 10> inherited_variables = {
    "HOME", "USERPROFILE", "SystemRoot", "WINDIR", "ComSpec", "PATHEXT", "TEMP", "TMP", "TMPDIR", "LANG"};

// The child's environment as it is built up: a later entry of the same name replaces the earlier
// one, names compared without case on Windows.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(paths::PathStyle style) : style_(style) {}
  void set(std::string_view name, std::string_view value);
  const platform::EnvironmentBlock& entries() const { return entries_; }
  const std::string* find(std::string_view name) const;

 private:
  bool same_name(std::string_view a, std::string_view b) const;
  paths::PathStyle style_;
  platform::EnvironmentBlock entries_;
};

// The child's PATH folders: the executable's folder, the snapshot's PATH folders, then the
// folders where Node.js package managers put launchers (on POSIX /opt/homebrew/bin,
// /usr/local/bin, /usr/bin and /bin instead). Neither tested nor made unique.
std::vector<std::string> child_search_folders(std::string_view executable, const AgentEnvironment& env,
                                              const files::FileSystem& fs = files::native_file_system());

// An agent's executable, prepared with no arguments: standard input on the null device, both
// output streams piped, the system's temporary folder as working folder, no window, and the
// environment built from the inherited variables (read through `read_own`), the snapshot's
// variables, PATHEXT when Velquor has none, the rebuilt PATH (left out when the folders cannot be
// joined) and the switches that turn off colours and self-updates.
platform::ProcessSpec agent_command(std::string_view executable, const AgentEnvironment& env,
                                    const EnvironmentReader& read_own,
                                    const files::FileSystem& fs = files::native_file_system());
platform::ProcessSpec agent_command(std::string_view executable, const AgentEnvironment& env);

}  // namespace velquor::versions
