#pragma once
// What agent_launch starts on Windows, decided without touching the system: which target wins
// (a Store app before the installation search for the agents that come from the Store) and the
// process that starts it. The command gathers the facts (the Store query, the installation search,
// the environment) and starts the planned process.

#include <optional>
#include <string>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/launch/launch_targets.hpp"
#include "platform/process/process.hpp"

namespace velquor::launch {

// The Store app (family!app) when the Store query found one, else what the installation search
// found; none when neither did.
std::optional<LaunchTarget> choose_launch_target(AgentId agent, std::optional<std::string> store_app_id,
                                                 std::optional<LaunchTarget> installed);

struct LaunchFacts {
  // SystemRoot of the application's own environment, read at the moment of the launch.
  std::optional<std::string> system_root;
  // The application's own environment; a command-line tool gets it with PATH replaced.
  platform::EnvironmentBlock own_environment;
  // launch_path for a command-line tool: none when its folders cannot be joined.
  std::optional<std::string> tool_path;
};

struct LaunchPlan {
  platform::ProcessSpec process;
  contract::LaunchMode mode = contract::LaunchMode::desktop;
};

// The process for the target: explorer.exe "shell:AppsFolder\<id>" for a Store app, the program
// itself for a desktop program, the tool in a console of its own with PATH replaced for a
// command-line tool; the snapshot's home folder as working folder when it has one.
// AGENT_LAUNCH_FAILED without SystemRoot for a Store app or without a PATH for a tool.
Result<LaunchPlan> plan_launch(const LaunchTarget& target, const AgentEnvironment& env, const LaunchFacts& facts);

}  // namespace velquor::launch
