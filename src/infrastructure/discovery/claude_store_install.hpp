#pragma once
// Claude Desktop installed from the Microsoft Store, as the Store package query tells it. The
// query runs in Windows PowerShell; the runner is handed in, so the lookup can be exercised
// without one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/executable_info.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

// Prints {"Name","Version","InstallLocation"} of the newest installed package named Claude, or
// nothing when none is installed.
inline constexpr std::string_view claude_store_query_script =
    "$p = Get-AppxPackage -Name Claude -ErrorAction Stop | Sort-Object Version -Descending | Select-Object -First 1; "
    "if ($null -ne $p) { @{ Name = $p.Name; Version = $p.Version.ToString(); InstallLocation = $p.InstallLocation } | "
    "ConvertTo-Json -Compress }";

// Runs a script in hidden Windows PowerShell and answers what it wrote to standard output.
using PowerShellRunner = std::function<Result<std::string>(std::string_view script)>;

// The install the query's output names: always with a version, the executable under the install
// location (app\Claude.exe, Claude.exe, claude.exe) or the location itself; nothing when the
// output is not such a reply.
std::optional<ExecutableInfo> claude_appx_install(const AgentEnvironment& env, std::string_view output,
                                                  const files::FileSystem& fs = files::native_file_system());

// The Store package when the query runs and names one; otherwise (any failure is dropped) the
// installation that the executable lookup finds.
ExecutableInfo find_claude_desktop_install(const AgentEnvironment& env, const PowerShellRunner& run_powershell,
                                           const files::FileSystem& fs = files::native_file_system());

}  // namespace velquor::discovery
