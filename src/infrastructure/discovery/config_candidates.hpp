#pragma once
// Every file where an agent's configuration may live, in the order Velquor prefers them: the
// location an environment variable names first, then the default under the home folder. Formed
// from the snapshot alone (Claude Desktop's group also looks at which folders exist); a candidate
// may or may not exist.

#include <string>
#include <vector>

#include "core/enumerations.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

// Without duplicates (component-wise equality, the first occurrence kept); possibly empty.
std::vector<std::string> config_candidates(const AgentEnvironment& env, AgentId agent,
                                           const files::FileSystem& fs = files::native_file_system());

}  // namespace velquor::discovery
