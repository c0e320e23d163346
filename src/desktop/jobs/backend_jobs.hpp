#pragma once
// The jobs on BackendState: the settings store, the configuration-source registry and the agent
// inventory, all behind one mutex.

#include <filesystem>
#include <vector>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

struct BootstrapPart {
  std::vector<contract::AgentScan> agents;
  contract::Settings settings;
};

// A copy of the inventory and the settings document; the copy is dropped when the settings
// cannot be read.
Result<BootstrapPart> bootstrap_job(BackendMutex& backend);

Result<contract::Settings> update_settings_job(BackendMutex& backend, contract::UpdateSettings request);

// Scans the six agents, makes the result the whole inventory and answers a copy of it.
Result<std::vector<contract::AgentScan>> scan_agents_job(BackendMutex& backend);

// Registers the chosen file as the agent's manual source and puts the returned entry in place of
// the agent's first inventory entry (the inventory is unchanged when the agent has none, or when
// the registry refuses the file).
Result<contract::AgentScan> choose_manual_source_job(BackendMutex& backend, AgentId agent,
                                                     std::filesystem::path file);

}  // namespace velquor::desktop
