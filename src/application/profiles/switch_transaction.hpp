#pragma once
// The write-ahead switch: everything needed to undo it is saved in the agent's record (`pending`)
// before the first target or Codex session is touched; then the sessions move, each changed file
// is written and read back, and the committed record is saved last. A failure rolls back at once
// from the same data; when even that fails, `pending` stays on disk and the next operation on the
// agent rolls it back. A switch is never completed forward after an interruption.

#include <optional>
#include <vector>

#include "application/profiles/profile_context.hpp"
#include "application/profiles/target_files.hpp"
#include "infrastructure/codex_sessions/journal.hpp"

namespace velquor::profiles {

// `loaded` has no pending step; `commit` is the record to save once every file is written;
// `current` and `after` pair by position with the agent's targets.
Status run_switch_transaction(ProfileContext& context, AgentId agent, const Stored& loaded, const Stored& commit,
                              const std::vector<RawFile>& current, std::vector<RawFile> after,
                              const std::optional<codex_sessions::Journal>& sessions);

// Rolls a recorded switch back and saves the record without it; nothing to do without `pending`.
// RECOVERY_CONFLICT, leaving everything as it was, while a changed file holds a third text.
Status recover_pending_switch(ProfileContext& context, AgentId agent, Stored& record);

// The same under the target locks of the paths the pending record names (WorkBuddy's lock
// folder, Harness's lock files).
Status recover_with_target_locks(ProfileContext& context, AgentId agent, Stored& record);

}  // namespace velquor::profiles
