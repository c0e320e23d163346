/*
 * Finds what can be launched for each agent and builds the texts a launch needs. Store apps follow
 * a fixed path: store_package_name gives the package, appx_query_script gives the query to run for
 * it, and parse_appx_app_id turns that query's JSON output into a "family!app" id.
 * find_launch_target searches installed desktop programs and command-line executables through the
 * discovery helpers. launch_path and launch_environment build the PATH a launched tool runs with,
 * or on macOS the whole shell line.
 */
#include "infrastructure/launch/launch_targets.hpp"

#include "core/json/reader.hpp"
#include "core/paths/path_list.hpp"
#include "core/paths/path_rules.hpp"
#include "core/text/unicode.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::launch {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Accepts 1 to 255 ASCII letters, digits, '.', '_' or '-': "App" passes, and "my app" fails on the
// space.
bool is_identity_text(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  // Null when the key is missing or its value is not a string.
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

std::optional<LaunchTarget> desktop_target(const std::optional<ExecutableInfo>& install, const files::FileSystem& fs) {
  // Only a recorded path that names an existing regular file makes a desktop target.
  if (!install || !install->path || !discovery::is_regular_file(fs, *install->path)) return std::nullopt;
  return LaunchTarget{TargetKind::desktop_application, *install->path};
}

std::optional<LaunchTarget> cli_target(const AgentEnvironment& env, AgentId agent, const files::FileSystem& fs) {
  const ExecutableInfo found = discovery::find_agent_executable(env, agent, fs);
  // The command-line search must report found, with a path that is a regular file.
  if (found.status != ExecutableStatus::found || !found.path || !discovery::is_regular_file(fs, *found.path)) {
    return std::nullopt;
  }
  return LaunchTarget{TargetKind::command_line_tool, *found.path};
}

}  // namespace

AppError agent_launch_failed() {
  return make_app_error("AGENT_LAUNCH_FAILED", "无法启动 Agent，请检查安装或系统权限后重试。", true);
}
AppError agent_not_installed() {
  return make_app_error("AGENT_NOT_INSTALLED", "未找到可启动的 Agent，请先安装后重新检测。", true);
}
AppError agent_launch_unsupported() { return make_app_error("AGENT_LAUNCH_UNSUPPORTED", "当前系统暂不支持辅助启动。", false); }

std::optional<std::string_view> store_package_name(AgentId agent) {
  if (agent == AgentId::codex) return "OpenAI.Codex";
  if (agent == AgentId::claude_desktop) return "Claude";
  return std::nullopt;
}

// Takes the highest version of the named package and the first application in its manifest. It
// prints one compact JSON object with Name, Family and App, or nothing when no package matches.
std::string appx_query_script(std::string_view package_name) {
  return "$p = Get-AppxPackage -Name '" + std::string(package_name) +
         "' -ErrorAction Stop | Sort-Object Version -Descending | Select-Object -First 1; if ($null -ne $p) { $m = "
         "Get-AppxPackageManifest -Package $p.PackageFullName -ErrorAction Stop; $a = "
         "@($m.Package.Applications.Application)[0]; @{ Name = $p.Name; Family = $p.PackageFamilyName; App = $a.Id } | "
         "ConvertTo-Json -Compress }";
}

std::optional<std::string> parse_appx_app_id(std::string_view output, std::string_view package_name) {
  while (output.starts_with(byte_order_mark)) output.remove_prefix(byte_order_mark.size());
  const auto reply = json::read(text::trim_unicode_white_space(output));
  if (!reply || !reply->is_object()) return std::nullopt;
  const std::string* name = string_member(*reply, "Name");
  const std::string* family = string_member(*reply, "Family");
  const std::string* app = string_member(*reply, "App");
  // Name must equal the package asked for, and Family must start with it plus '_': for package
  // "Demo", Family "Demo_x1" and App "App" give "Demo_x1!App", while Family "Other_x1" gives none.
  if (name == nullptr || *name != package_name || family == nullptr || app == nullptr) return std::nullopt;
  if (!family->starts_with(std::string(package_name) + "_")) return std::nullopt;
  if (!is_identity_text(*family) || !is_identity_text(*app)) return std::nullopt;
  return *family + "!" + *app;
}

std::optional<LaunchTarget> find_launch_target(const AgentEnvironment& env, AgentId agent, const files::FileSystem& fs) {
  // One agent tries its desktop install before the command-line search, two have only a desktop
  // target, and the rest use the command-line search.
  switch (agent) {
    case AgentId::deepseek_harness:
      if (auto desktop = desktop_target(discovery::find_harness_desktop(env, fs), fs)) return desktop;
      return cli_target(env, agent, fs);
    case AgentId::workbuddy: return desktop_target(discovery::find_workbuddy_desktop(env, fs), fs);
    case AgentId::claude_desktop: return desktop_target(discovery::find_claude_desktop(env, fs), fs);
    case AgentId::codex:
    case AgentId::claude_code:
    case AgentId::opencode: break;
  }
  return cli_target(env, agent, fs);
}

std::optional<std::string> launch_path(const AgentEnvironment& env, std::string_view executable,
                                       const files::FileSystem& fs) {
  // The environment's PATH comes first, then the executable's folder, then the npm bin folders.
  std::vector<std::string> folders = env.path;
  if (auto parent = paths::parent_path(paths::PathStyle::windows, executable); parent && !parent->empty()) {
    folders.emplace_back(*parent);
  }
  for (std::string& folder : discovery::npm_bin_dirs(env, fs)) folders.push_back(std::move(folder));
  return paths::join_path_list(paths::PathStyle::windows, folders);
}

// Wraps text in single quotes for a POSIX shell and writes each quote as '\'': it's becomes
// 'it'\''s'.
std::string shell_single_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::optional<std::string> launch_environment(const AgentEnvironment& env, std::string_view executable) {
  // Only macOS gets a line, and the fixed folders come after the environment's PATH and the
  // executable's folder. The line is cd '<home>' && when a home is known, then env 'PATH=...',
  // then each of the five named variables that is set, then the quoted executable.
  if (env.os != "macos") return std::nullopt;
  std::vector<std::string> folders = env.path;
  if (auto parent = paths::parent_path(paths::PathStyle::posix, executable); parent && !parent->empty()) {
    folders.emplace_back(*parent);
  }
  for (std::string_view folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"}) folders.emplace_back(folder);
  const auto path = paths::join_path_list(paths::PathStyle::posix, folders);
  if (!path) return std::nullopt;
  std::string line;
  if (env.home) line = "cd " + shell_single_quote(*env.home) + " && ";
  line += "env " + shell_single_quote("PATH=" + *path);
  for (std::string_view name : {"CODEX_HOME", "CLAUDE_CONFIG_DIR", "OPENCODE_CONFIG", "XDG_CONFIG_HOME", "DSH_HOME"}) {
    if (auto value = env.vars.find(name); value != env.vars.end()) {
      line += " " + shell_single_quote(std::string(name) + "=" + value->second);
    }
  }
  line += " " + shell_single_quote(executable);
  return line;
}

}  // namespace velquor::launch
