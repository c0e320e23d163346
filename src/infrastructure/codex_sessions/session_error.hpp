#pragma once
// The one error code of the session routing and all of its messages. Lower-level failures
// (SQLite, file system, JSON) are never shown: they become the generic conflict.

#include "core/result.hpp"

namespace velquor::codex_sessions {

enum class SessionFailure {
  conflict,            // any unexpected state of the index, a rollout file or the route table
  codex_busy,          // the write transaction cannot be started
  backup_folder,       // the backup folder cannot be created
  online_backup,       // the database copy fails
  unsupported_schema,  // the session query cannot be prepared
  header_incomplete,   // a rollout file has no complete first line
  value_does_not_fit,  // the new provider cannot replace the old one at equal length
};

AppError session_error(SessionFailure failure);

inline tl::unexpected<AppError> session_failure(SessionFailure failure = SessionFailure::conflict) {
  return tl::unexpected(session_error(failure));
}

}  // namespace velquor::codex_sessions
