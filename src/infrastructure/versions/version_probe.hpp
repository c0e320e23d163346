#pragma once
// Which version of an agent is installed: the installation is found (executable lookup, desktop
// installs, Claude Desktop's Store package), then the version is read from the installation when
// it carries one, or asked of the program: a command-line agent's --version, Claude Desktop's
// file version through PowerShell, and for Codex installed by npm the package file beside its
// launcher when the version run fails. Every failure is reported inside the status; the only error
// of the call is VERSION_BUSY.

#include <functional>
#include <optional>
#include <string>

#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/versions/version_runner.hpp"
#include "infrastructure/versions/version_services.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::versions {

inline constexpr std::size_t codex_package_file_limit = 65536;

// What a probe runs things with. The defaults are the real ones; tests hand in a shorter deadline,
// a file tree of their own or a stand-in for Windows PowerShell.
struct ProbeServices {
  const files::FileSystem* fs = &files::native_file_system();
  // (script, file path given to the script) -> what the script printed.
  std::function<Result<std::string>(std::string_view script, const std::optional<std::string>& file)> powershell =
      [](std::string_view script, const std::optional<std::string>& file) { return run_hidden_powershell(script, file); };
  platform::RunLimits version_limits = versions::version_limits();
  EnvironmentReader read_own = platform_environment_reader();

  static EnvironmentReader platform_environment_reader();
};

// Prints the product version of the file named by VELQUOR_VERSION_FILE.
inline constexpr std::string_view file_version_script =
    "(Get-Item -LiteralPath $env:VELQUOR_VERSION_FILE).VersionInfo.ProductVersion";

// Claims the agent's flag for the whole probe (VERSION_BUSY when another probe holds it, which is
// then left alone) and clears it on every way out.
Result<contract::AgentVersionStatus> detect_agent_version(VersionFlags& flags, const AgentEnvironment& env, AgentId agent,
                                                          const ProbeServices& services = {});

// The version in node_modules/@openai/codex/package.json beside a Codex launcher (.cmd or .bat,
// Windows snapshots only): a regular file of at most 64 KiB whose `version` is a semantic version.
std::optional<std::string> codex_package_version(std::string_view launcher, AgentId agent, const AgentEnvironment& env,
                                                 const files::FileSystem& fs = files::native_file_system());

}  // namespace velquor::versions
