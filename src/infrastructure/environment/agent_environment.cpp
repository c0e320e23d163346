/*
 * Builds the AgentEnvironment snapshot. The no-argument form passes the process reader and the
 * build's system and architecture to the general form. The general form settles the path style
 * from os before reading anything, because the home variable and the splitting of PATH depend on
 * it.
 */
#include "infrastructure/environment/agent_environment.hpp"

#include "platform/build_target.hpp"
#include "platform/environment.hpp"

namespace velquor {

AgentEnvironment capture_agent_environment() {
  return capture_agent_environment(platform::read_environment_variable, platform::build_os, platform::build_arch);
}

AgentEnvironment capture_agent_environment(const EnvironmentReader& read, std::string_view os, std::string_view arch) {
  AgentEnvironment env;
  env.os = std::string(os);
  env.arch = std::string(arch);
  const paths::PathStyle style = env.path_style();

  // Stored even when empty, so an empty HOME is present but not absent.
  env.home = read(style == paths::PathStyle::windows ? "USERPROFILE" : "HOME");
  for (std::string_view name : captured_variables) {
    if (std::optional<std::string> value = read(name)) env.vars.emplace(std::string(name), std::move(*value));
  }
  if (const std::optional<std::string> list = read("PATH")) {
    for (std::string& folder : paths::split_path_list(style, *list)) {
      // Relative PATH entries are dropped, so an entry like "." never makes the lookups search the
      // working folder.
      if (paths::is_absolute_path(style, folder)) env.path.push_back(std::move(folder));
    }
  }
  return env;
}

std::optional<std::string> environment_dir(const AgentEnvironment& env, std::string_view name) {
  const auto found = env.vars.find(name);
  // An empty value is treated like an unset variable.
  if (found == env.vars.end() || found->second.empty()) return std::nullopt;
  if (!paths::is_absolute_path(env.path_style(), found->second)) return std::nullopt;
  return found->second;
}

EnvironmentInfo environment_info(const AgentEnvironment& env) {
  return EnvironmentInfo{env.os, env.arch, env.os + " 原生 · " + env.arch};
}

}  // namespace velquor
