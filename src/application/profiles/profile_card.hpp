#pragma once
// The profile card: what the front end shows for one agent, built from its stored record and its
// target files as loaded. Building reads but never writes.

#include <vector>

#include "application/profiles/profile_context.hpp"
#include "application/profiles/target_files.hpp"
#include "core/contract/profile_results.hpp"

namespace velquor::profiles {

// The caller holds the store lock.
Result<contract::ProfileCard> build_profile_card(const ProfileContext& context, AgentId agent, const Stored& record,
                                                 const std::vector<RawFile>& files);

// The summary of an agent's own configuration in these files (recorded originals when backed_up).
Result<contract::OriginalSummary> describe_login_mode(AgentId agent, const std::vector<RawFile>& files, bool backed_up);

// Store lock, load, card; the lock is released on every path.
Result<contract::ProfileCard> load_profile_card(ProfileContext& context, AgentId agent);

// Six cards in AgentId order; an agent whose card fails gets a fallback card carrying the error.
std::vector<contract::ProfileCard> list_profile_cards(ProfileContext& context);

}  // namespace velquor::profiles
