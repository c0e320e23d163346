/*
 * Runs an agent's --version command and reads a version from its output. Also prepares and runs
 * Windows PowerShell with a minimal environment for scripted queries. run_version_command maps
 * each way a run can end to its own error. parse_version_output then scans standard output before
 * standard error, line by line, for the first line that forms a semantic version once the agent's
 * marker and leading 'v's are removed. run_hidden_powershell locates PowerShell under SystemRoot
 * and folds most failures into VERSION_FAILED.
 */
#include "infrastructure/versions/version_runner.hpp"

#include "core/paths/path_rules.hpp"
#include "core/semver.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/versions/version_errors.hpp"
#include "platform/environment.hpp"

namespace velquor::versions {
namespace {

// Drops the agent's marker from a trimmed line, when the line carries it.
std::string_view without_marker(AgentId agent, std::string_view line) {
  // The lambda edits the captured line in place and reports whether the prefix was there.
  const auto drop_prefix = [&](std::string_view prefix) {
    if (!line.starts_with(prefix)) return false;
    line.remove_prefix(prefix.size());
    return true;
  };
  switch (agent) {
    case AgentId::codex:
      // "codex-cli " is tried first and "codex " only when it is absent, so "codex-cli 0.5.0"
      // becomes "0.5.0".
      if (!drop_prefix("codex-cli ")) drop_prefix("codex ");
      break;
    case AgentId::claude_code:
      // "1.0.3 (Claude Code)" becomes "1.0.3".
      if (line.ends_with(" (Claude Code)")) line.remove_suffix(std::string_view(" (Claude Code)").size());
      break;
    case AgentId::opencode: drop_prefix("opencode "); break;
    case AgentId::deepseek_harness: drop_prefix("dsh "); break;
    case AgentId::workbuddy:
    case AgentId::claude_desktop: break;
  }
  return line;
}

std::optional<std::string> version_in(AgentId agent, std::string_view bytes) {
  // The bytes are made valid UTF-8 first, so trimming and the version check work on valid text.
  const std::string text = text::make_valid_utf8(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trimming comes before marker removal, so "  codex 1.2.3 " still yields "1.2.3".
    line = without_marker(agent, text::trim_unicode_white_space(line));
    while (line.starts_with('v')) line.remove_prefix(1);
    // Length is checked before the semantic-version test. The first matching line wins, and later
    // lines are ignored.
    if (line.size() <= version_text_cap && is_semantic_version(line)) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_version_output(AgentId agent, std::string_view standard_output,
                                                std::string_view standard_error) {
  // Standard error is searched only when standard output holds no version.
  if (auto version = version_in(agent, standard_output)) return version;
  return version_in(agent, standard_error);
}

Result<std::string> run_version_command(AgentId agent, const platform::ProcessSpec& command,
                                        const platform::RunLimits& limits) {
  const auto outcome = platform::run_process(command, limits);
  if (!outcome) return fail(version_start_failed());
  switch (outcome->end) {
    case platform::RunEnd::deadline: return fail(version_timeout());
    case platform::RunEnd::output_limit: return fail(version_output_limit());
    case platform::RunEnd::read_failed: return fail(version_read_failed());
    case platform::RunEnd::wait_failed: return fail(version_wait_failed());
    case platform::RunEnd::exited: break;
  }
  // A nonzero exit fails even when the output names a version.
  if (outcome->exit_code != 0) return fail(version_exit_failed());
  auto version = parse_version_output(agent, outcome->standard_output, outcome->standard_error);
  if (!version) return fail(version_format());
  return std::move(*version);
}

platform::ProcessSpec hidden_powershell_command(std::string_view system_root, std::string_view script,
                                                const std::optional<std::string>& file_path) {
  // Windows path rules are used whatever the snapshot's style.
  const paths::PathStyle style = paths::PathStyle::windows;
  platform::ProcessSpec spec;
  // With system_root "C:\Windows", the program is
  // C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe.
  spec.program = paths::join_path(style, system_root, "System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  spec.arguments = {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                    "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; " + std::string(script)};
  // These variables, plus the optional file path, form the whole environment.
  platform::EnvironmentBlock environment = {
      {"SystemRoot", std::string(system_root)},
      {"WINDIR", std::string(system_root)},
      {"PSModulePath", paths::join_path(style, system_root, "System32\\WindowsPowerShell\\v1.0\\Modules")}};
  if (file_path) environment.emplace_back("VELQUOR_VERSION_FILE", *file_path);
  spec.environment = std::move(environment);
  // Only standard output is kept; standard error is discarded.
  spec.standard_error = platform::OutputMode::discard;
  return spec;
}

Result<std::string> run_hidden_powershell(std::string_view script, const std::optional<std::string>& file_path,
                                          const EnvironmentReader& read_own, const platform::RunLimits& limits) {
  const auto system_root = read_own("SystemRoot");
  // Without SystemRoot, nothing is started.
  if (!system_root) return fail(version_failed());
  const auto outcome = platform::run_process(hidden_powershell_command(*system_root, script, file_path), limits);
  if (!outcome) return fail(version_failed());
  switch (outcome->end) {
    case platform::RunEnd::output_limit: return fail(version_output_limit());
    case platform::RunEnd::read_failed: return fail(version_read_failed());
    // Unlike run_version_command, a deadline or a failed wait is reported as VERSION_FAILED.
    case platform::RunEnd::deadline:
    case platform::RunEnd::wait_failed: return fail(version_failed());
    case platform::RunEnd::exited: break;
  }
  // Output that is not valid UTF-8 fails just as a nonzero exit does.
  if (outcome->exit_code != 0 || !text::is_valid_utf8(outcome->standard_output)) return fail(version_failed());
  return outcome->standard_output;
}

Result<std::string> run_hidden_powershell(std::string_view script, const std::optional<std::string>& file_path) {
  return run_hidden_powershell(script, file_path, platform::read_environment_variable);
}

}  // namespace velquor::versions
