#pragma once
// Where every profile use case starts: the agent's stored record (or a fresh default), with a
// switch left pending rolled back first, older record layouts brought up to date, the saved-draft
// flag decided, and a fresh read of the agent's targets.

#include <vector>

#include "application/profiles/profile_context.hpp"
#include "application/profiles/target_files.hpp"
#include "core/result.hpp"

namespace velquor::profiles {

struct LoadedAgentState {
  Stored record;
  std::vector<RawFile> files;
};

// The default record of an agent that has none yet.
Stored default_record(AgentId agent);

// The caller holds the store lock. Only a recovery writes to disk here; every other change stays
// in memory until a use case saves the record. PROFILE_TARGET_CHANGED when the recorded originals
// are no longer the agent's targets.
Result<LoadedAgentState> load_agent_state(ProfileContext& context, AgentId agent);

}  // namespace velquor::profiles
