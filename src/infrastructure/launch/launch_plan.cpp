/*
 * Turns a chosen launch target into a process description without touching the system.
 * choose_launch_target picks the Store app only for agents that store_package_name lists.
 * plan_launch then fills a ProcessSpec with output and error discarded, using the facts the caller
 * gathered.
 */
#include "infrastructure/launch/launch_plan.hpp"

#include <utility>

#include "core/paths/path_rules.hpp"
#include "core/text/ascii_case.hpp"

namespace velquor::launch {

std::optional<LaunchTarget> choose_launch_target(AgentId agent, std::optional<std::string> store_app_id,
                                                 std::optional<LaunchTarget> installed) {
  // A Store id is ignored for agents with no Store package name, so the installed target wins for
  // them.
  if (store_app_id && store_package_name(agent)) {
    return LaunchTarget{TargetKind::store_application, std::move(*store_app_id)};
  }
  return installed;
}

Result<LaunchPlan> plan_launch(const LaunchTarget& target, const AgentEnvironment& env, const LaunchFacts& facts) {
  LaunchPlan plan;
  plan.mode = target.mode();
  platform::ProcessSpec& process = plan.process;
  process.standard_output = platform::OutputMode::discard;
  process.standard_error = platform::OutputMode::discard;
  if (env.home) process.working_directory = *env.home;
  switch (target.kind) {
    case TargetKind::store_application:
      if (!facts.system_root) return fail(agent_launch_failed());
      process.program = paths::join_path(paths::PathStyle::windows, *facts.system_root, "explorer.exe");
      process.arguments = {"shell:AppsFolder\\" + target.value};
      break;
    case TargetKind::desktop_application:
      process.program = target.value;
      break;
    case TargetKind::command_line_tool: {
      if (!facts.tool_path) return fail(agent_launch_failed());
      process.program = target.value;
      process.new_console = true;
      platform::EnvironmentBlock environment;
      bool replaced = false;
      // The first PATH entry, in any case, keeps its own spelling with tool_path as its value, and
      // later ones are dropped: "Path" and "PATH" together give one "Path=<tool_path>".
      for (const auto& [name, value] : facts.own_environment) {
        // Windows names are case-insensitive: one PATH however it is written.
        if (text::equal_ignoring_ascii_case(name, "PATH")) {
          if (!replaced) environment.emplace_back(name, *facts.tool_path);
          replaced = true;
        } else {
          environment.emplace_back(name, value);
        }
      }
      if (!replaced) environment.emplace_back("PATH", *facts.tool_path);
      process.environment = std::move(environment);
      break;
    }
  }
  return plan;
}

}  // namespace velquor::launch
