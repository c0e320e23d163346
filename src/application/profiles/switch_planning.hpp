#pragma once
// The switch use case: from the loaded record and the current files it computes, in memory, the
// text every target must end up with, the Codex session plan and the record to save once the
// switch is complete, and hands them to the switch transaction.

#include <optional>
#include <string>
#include <vector>

#include "application/profiles/agent_state.hpp"
#include "core/contract/profile_results.hpp"
#include "infrastructure/codex_sessions/journal.hpp"

namespace velquor::profiles {

Result<contract::ProfileCard> switch_profile(ProfileContext& context, AgentId agent, std::string_view revision,
                                             ProfileKind kind);

// Plans the site profile of `commit` (changed in place) over the current files and runs the
// transaction. AGENT_UNAVAILABLE while the card does not allow applying.
Status activate_site_profile(ProfileContext& context, AgentId agent, const LoadedAgentState& loaded, Stored& commit);

// The current files with the program's recorded changes taken out (PROFILE_CONFLICT when a file
// no longer holds what was written, or the lists differ in length).
Result<std::vector<RawFile>> check_applied_unchanged(AgentId agent, const std::vector<RawFile>& current,
                                                     const std::vector<AppliedFile>& applied);

// Codex only: the session moves for the provider config.toml names now; none without a session
// database.
Result<std::optional<codex_sessions::Journal>> plan_codex_session_switch(AgentId agent,
                                                                         const std::vector<RawFile>& current);

// The site profile of `record` planned over the loaded files: the Codex session moves, the
// generated catalog (Codex) and one planned file per target. Writes nothing.
struct SitePlan {
  std::optional<codex_sessions::Journal> sessions;
  std::optional<std::string> catalog;
  std::vector<AppliedFile> files;
};
Result<SitePlan> plan_site_profile(const ProfileContext& context, AgentId agent, const LoadedAgentState& loaded,
                                   const Stored& record);

}  // namespace velquor::profiles
