#pragma once
// Asking another program a short question: an agent's version command, and hidden Windows
// PowerShell for what only it can tell (desktop file versions, Store packages). Every run is
// bounded: 8,192 bytes per stream, 15 seconds, and the child's whole tree is ended by the
// process layer whenever a run fails. Output that is not UTF-8 becomes U+FFFD before anything
// reads it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/process/process.hpp"

namespace velquor::versions {

inline constexpr std::size_t version_output_cap = 8192;
inline constexpr std::chrono::milliseconds version_run_limit{15000};
inline constexpr std::size_t version_text_cap = 80;

// The limits of a version run; tests shorten the deadline.
inline platform::RunLimits version_limits(std::chrono::milliseconds deadline = version_run_limit) {
  return platform::RunLimits{deadline, version_output_cap, version_output_cap};
}

// Runs a prepared agent command (its arguments added) and finds the version in its answer.
// VERSION_START_FAILED, VERSION_IO, VERSION_OUTPUT_LIMIT, VERSION_EXIT_FAILED, VERSION_FORMAT or
// VERSION_TIMEOUT otherwise.
Result<std::string> run_version_command(AgentId agent, const platform::ProcessSpec& command,
                                        const platform::RunLimits& limits = version_limits());

// The first line of standard output, then of standard error, that is a semantic version once
// trimmed, stripped of the agent's marker ("codex-cli ", " (Claude Code)", "opencode ", "dsh ")
// and of leading lower-case v's, and at most 80 bytes long; returned as written.
std::optional<std::string> parse_version_output(AgentId agent, std::string_view standard_output,
                                                std::string_view standard_error);

// Where Windows PowerShell lives and what it may see: its powershell.exe under
// R\System32\WindowsPowerShell\v1.0 for R = SystemRoot, with only SystemRoot, WINDIR and
// PSModulePath set (and VELQUOR_VERSION_FILE when a file is given, so no path is ever quoted into
// a script).
platform::ProcessSpec hidden_powershell_command(std::string_view system_root, std::string_view script,
                                                const std::optional<std::string>& file_path);

// Runs a script in hidden PowerShell and returns what it wrote to standard output, unchanged.
// VERSION_FAILED when SystemRoot is not set (`read_own` reads Velquor's environment), PowerShell
// cannot start, time runs out, it fails or its output is not UTF-8; VERSION_IO or
// VERSION_OUTPUT_LIMIT when its output cannot be read.
Result<std::string> run_hidden_powershell(std::string_view script, const std::optional<std::string>& file_path,
                                          const EnvironmentReader& read_own,
                                          const platform::RunLimits& limits = version_limits());
Result<std::string> run_hidden_powershell(std::string_view script, const std::optional<std::string>& file_path = {});

}  // namespace velquor::versions
