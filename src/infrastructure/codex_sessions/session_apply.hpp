#pragma once
// Carries a planned journal out in Codex's session index and rollout files, or takes it back.
// The index changes happen in one immediate transaction; the headers are written inside it and
// put back when anything fails before the commit.

#include "core/result.hpp"
#include "infrastructure/codex_sessions/journal.hpp"

namespace velquor::codex_sessions {

// Forwards (`undo` false): threads, routes and headers move to the journal's provider. Backwards:
// they return to their state before the journal, and the route table and its trigger go when
// no route is left. Every check accepts both states, so a partly applied journal can be applied
// again or undone, and replaying either direction twice is harmless.
Status apply_session_routes(const Journal& journal, bool undo);

}  // namespace velquor::codex_sessions
