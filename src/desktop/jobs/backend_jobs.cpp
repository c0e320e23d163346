/*
 * Implements the jobs on the backend state, each as a single locked_job call, so each whole body
 * runs while BackendMutex is held.
 */
#include "desktop/jobs/backend_jobs.hpp"

#include <utility>

#include "desktop/jobs/lock_patterns.hpp"
#include "infrastructure/settings_store/settings_store.hpp"

namespace velquor::desktop {

Result<BootstrapPart> bootstrap_job(BackendMutex& backend) {
  return locked_job(backend, [](Backend& state) -> Result<BootstrapPart> {
    BootstrapPart part;
    // The inventory is copied first. If reading the settings fails, TRY returns that error and the
    // partial copy is dropped.
    part.agents = state.inventory;
    part.settings = TRY(settings_store::read_settings(*state.settings));
    return part;
  });
}

Result<contract::Settings> update_settings_job(BackendMutex& backend, contract::UpdateSettings request) {
  return locked_job(backend, [&](Backend& state) {
    // The request's patch is moved into the store together with the revision the page expects.
    return settings_store::update_settings(*state.settings, request.expected_revision, std::move(request.patch));
  });
}

Result<std::vector<contract::AgentScan>> scan_agents_job(BackendMutex& backend) {
  return locked_job(backend, [](Backend& state) -> Result<std::vector<contract::AgentScan>> {
    if (!state.sources) return fail(local_core_unavailable());
    // The new scan replaces the whole inventory, and the caller receives a copy of it.
    state.inventory = state.sources->scan_agents();
    return state.inventory;
  });
}

Result<contract::AgentScan> choose_manual_source_job(BackendMutex& backend, AgentId agent,
                                                     std::filesystem::path file) {
  return locked_job(backend, [&](Backend& state) -> Result<contract::AgentScan> {
    if (!state.sources) return fail(local_core_unavailable());
    contract::AgentScan scan = TRY(state.sources->choose_manual_source(agent, std::move(file)));
    // Only the first entry with this agent id is replaced. If there is none, the inventory is left
    // as it was, and the new scan is still returned.
    for (auto& entry : state.inventory) {
      if (entry.agent_id == agent) {
        entry = scan;
        break;
      }
    }
    return scan;
  });
}

}  // namespace velquor::desktop
