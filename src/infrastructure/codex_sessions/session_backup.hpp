#pragma once
// A safety copy, beside Codex's own data, of what a session move is about to change: a
// consistent copy of the session index and the journal describing the move. The program never
// reads it back; recovery works from the pending switch record.

#include <functional>

#include "core/result.hpp"
#include "infrastructure/codex_sessions/journal.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::codex_sessions {

inline constexpr std::string_view backups_folder_name = "norrow-session-backups";

// Creates `norrow-session-backups/<new uuid>/` beside the index (in the journal's sqlite_home,
// else its home) holding `state.sqlite` and `metadata.json`. A journal without work creates
// nothing. On failure a partly written folder may remain; nothing of Codex's is changed either
// way. The metadata write fails with WRITE_PATH or WRITE_FAILED, as the store's atomic write does;
// every other failure is CODEX_SESSION_SWITCH.
Status backup_session_state(const Journal& journal, const files::FileSystem& fs = files::native_file_system());

// Tests only: called between two steps of the database copy, so a test can change the source.
void set_backup_step_hook_for_testing(std::function<void()> hook);

}  // namespace velquor::codex_sessions
