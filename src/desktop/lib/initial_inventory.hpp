#pragma once
// The agent inventory before the first scan: one entry per agent, nothing found, not scanned.

#include <span>
#include <string_view>
#include <vector>

#include "core/agent_names.hpp"
#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"

namespace velquor::desktop {

// The build's own system and architecture (from the compile target, never read from the
// machine), labelled "本机".
EnvironmentInfo startup_environment_info();

std::vector<contract::AgentScan> initial_inventory(std::span<const AgentId> agents);

}  // namespace velquor::desktop
