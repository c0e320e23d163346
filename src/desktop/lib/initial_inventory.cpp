/*
 * Builds the agent inventory shown before any scan. It makes one entry per given agent, in the
 * given order, each with no executable found, its config not scanned, and the build's own
 * environment.
 */
#include "desktop/lib/initial_inventory.hpp"

#include "platform/build_target.hpp"

namespace velquor::desktop {

EnvironmentInfo startup_environment_info() {
  return EnvironmentInfo{std::string(platform::build_os), std::string(platform::build_arch), "本机"};
}

std::vector<contract::AgentScan> initial_inventory(std::span<const AgentId> agents) {
  std::vector<contract::AgentScan> inventory;
  inventory.reserve(agents.size());
  for (const AgentId agent : agents) {
    contract::AgentScan entry;
    entry.agent_id = agent;
    entry.name = std::string(agent_display_name(agent));
    entry.executable = ExecutableInfo{ExecutableStatus::not_found, std::nullopt, std::nullopt};
    entry.config_status = ConfigStatus::not_scanned;
    // Each entry gets its own copy, built only from compile-time constants.
    entry.environment = startup_environment_info();
    inventory.push_back(std::move(entry));
  }
  return inventory;
}

}  // namespace velquor::desktop
