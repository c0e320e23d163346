/*
 * Finds an agent's installation and works out its version, filling one AgentVersionStatus.
 * detect_agent_version holds the agent's flag for the whole probe and looks up the install, using
 * the PowerShell service's Store query for Claude Desktop on Windows. It then takes the version
 * from one of four places: the install record, Claude Desktop's file version, a --version run, or,
 * for Codex on Windows, the package.json beside its batch launcher. Every tool comes from
 * ProbeServices, so the file system, PowerShell and environment reader can be swapped.
 */
#include "infrastructure/versions/version_probe.hpp"

#include "core/json/reader.hpp"
#include "core/paths/path_rules.hpp"
#include "core/semver.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/time/rfc3339.hpp"
#include "infrastructure/discovery/claude_store_install.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/dotted_version.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/discovery/file_checks.hpp"
#include "infrastructure/versions/agent_command.hpp"
#include "infrastructure/versions/version_errors.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/process/windows_command_line.hpp"

namespace velquor::versions {
namespace {

using contract::AgentEdition;
using contract::VersionProbeStatus;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool on_windows(const AgentEnvironment& env) { return env.os == "windows"; }

ExecutableInfo find_installation(const AgentEnvironment& env, AgentId agent, const ProbeServices& services) {
  if (agent == AgentId::claude_desktop && on_windows(env)) {
    // The Store query passes no file path to the PowerShell service.
    const discovery::PowerShellRunner store_query = [&services](std::string_view script) {
      return services.powershell(script, std::nullopt);
    };
    return discovery::find_claude_desktop_install(env, store_query, *services.fs);
  }
  return discovery::find_agent_executable(env, agent, *services.fs);
}

// The first word of the file-version script's output, as a dotted version.
std::optional<std::string> claude_file_version(const std::string& path, const ProbeServices& services) {
  // With the default service, the path travels in VELQUOR_VERSION_FILE rather than inside the
  // script text.
  const auto output = services.powershell(file_version_script, path);
  if (!output) return std::nullopt;
  std::string_view text = text::trim_unicode_white_space(*output);
  while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  std::string_view word = text;
  for (std::size_t at = 0; at < text.size();) {
    const text::DecodedScalar scalar = text::decode_scalar_at(text, at);
    if (text::is_unicode_white_space(scalar.scalar)) {
      word = text.substr(0, at);
      break;
    }
    at += scalar.length;
  }
  // Empty output, or output that begins with white space once the marks are removed, gives no
  // version.
  if (word.empty()) return std::nullopt;
  return discovery::parse_dotted_version(word);
}

}  // namespace

EnvironmentReader ProbeServices::platform_environment_reader() { return platform::read_environment_variable; }

std::optional<std::string> codex_package_version(std::string_view launcher, AgentId agent, const AgentEnvironment& env,
                                                 const files::FileSystem& fs) {
  // Only Codex on a Windows snapshot has a package fallback.
  if (agent != AgentId::codex || !on_windows(env)) return std::nullopt;
  const paths::PathStyle style = env.path_style();
  const auto name = paths::file_name(style, launcher);
  // The launcher must be a batch file; any other launcher gives nothing.
  if (!name || !platform::is_batch_file(*name)) return std::nullopt;
  const auto folder = paths::parent_path(style, launcher);
  if (!folder) return std::nullopt;
  // For a launcher C:\npm\codex.cmd, this reads C:\npm\node_modules\@openai\codex\package.json.
  const std::string manifest = paths::join_path(style, *folder, "node_modules\\@openai\\codex\\package.json");
  // One byte over the limit is requested so an oversized file can be detected. Getting back 65,537
  // bytes means the file exceeds 64 KiB, and it is rejected.
  const auto bytes = files::read_at_most(fs, files::path_from_utf8(manifest), codex_package_file_limit + 1);
  if (!bytes || bytes->size() > codex_package_file_limit) return std::nullopt;
  const auto package = json::read(*bytes);
  if (!package || !package->is_object()) return std::nullopt;
  const json::Value* version = package->find("version");
  // The value is returned exactly as written, with no 'v' stripping.
  if (version == nullptr || !version->is_string() || !is_semantic_version(version->as_string())) return std::nullopt;
  return version->as_string();
}

Result<contract::AgentVersionStatus> detect_agent_version(VersionFlags& flags, const AgentEnvironment& env, AgentId agent,
                                                          const ProbeServices& services) {
  auto claim = claim_agent_flag(flags, agent);
  if (!claim) return fail(version_busy());

  const ExecutableInfo install = find_installation(env, agent, services);
  contract::AgentVersionStatus status;
  // The timestamp is taken when the probe starts, before any program runs.
  status.checked_at = time_text::check_time(platform::system_clocks().now());
  status.agent_id = agent;
  status.path = install.path;
  status.status = VersionProbeStatus::not_installed;

  const bool desktop_agent = agent == AgentId::workbuddy || agent == AgentId::claude_desktop;
  // The edition is desktop when the install record carried a version or the agent is a desktop
  // app, and cli otherwise.
  status.edition = install.version || desktop_agent ? AgentEdition::desktop : AgentEdition::cli;
  if (agent == AgentId::deepseek_harness) {
    // The Harness desktop version is recorded whatever the command-line result turns out to be.
    if (auto desktop = discovery::find_harness_desktop(env, *services.fs)) status.desktop_version = desktop->version;
  }

  // A version in the install record wins, and no program is run.
  if (install.version) {
    status.status = VersionProbeStatus::success;
    status.version = install.version;
  } else if (!install.path) {
    status.status = VersionProbeStatus::not_installed;
  } else if (agent == AgentId::workbuddy) {
    status.status = VersionProbeStatus::failed;
    status.error = version_failed();
  } else if (agent == AgentId::claude_desktop) {
    // Claude Desktop stays installed_unknown, with no error, unless the Windows file-version query
    // succeeds on a regular file.
    status.status = VersionProbeStatus::installed_unknown;
    if (on_windows(env) && discovery::is_regular_file(*services.fs, *install.path)) {
      if (auto version = claude_file_version(*install.path, services)) {
        status.status = VersionProbeStatus::success;
        status.version = std::move(version);
      }
    }
  } else {
    platform::ProcessSpec command = agent_command(*install.path, env, services.read_own, *services.fs);
    // The command is built with agent_command's environment, and its only argument is --version.
    command.arguments = {"--version"};
    auto version = run_version_command(agent, command, services.version_limits);
    if (version) {
      status.status = VersionProbeStatus::success;
      status.version = std::move(*version);
    } else if (auto packaged = codex_package_version(*install.path, agent, env, *services.fs)) {
      status.status = VersionProbeStatus::success;
      status.version = std::move(packaged);
    } else {
      status.status = VersionProbeStatus::failed;
      // The run's own error is kept, so the reported cause is the version run's failure.
      status.error = std::move(version.error());
    }
  }
  // Released before the only return that follows a successful claim.
  claim->release();
  return status;
}

}  // namespace velquor::versions
