#include "infrastructure/codex_sessions/rollout_path.hpp"

#include <algorithm>

#include "infrastructure/codex_sessions/session_error.hpp"
#include "platform/files/file_info.hpp"

namespace velquor::codex_sessions {

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    // A trailing separator shows up as one empty last component.
    if (outer->empty() && std::next(outer) == folder.end()) break;
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

Result<RolloutPresence> check_rollout_path(const std::filesystem::path& path,
                                           const std::filesystem::path& canonical_home) {
  auto info = files::path_info(path, files::Links::no_follow);
  if (!info) {
    if (info.error().kind == files::FsErrorKind::not_found) return RolloutPresence::missing;
    return session_failure();
  }
  if (info->type != files::FileType::regular) return session_failure();
  auto resolved = files::final_path(path);
  if (!resolved || !is_within(*resolved, canonical_home)) return session_failure();
  return RolloutPresence::present;
}

}  // namespace velquor::codex_sessions
