#pragma once
// Rollout paths come from Codex's own database, so they are checked before every read or write:
// the path must name a regular file, not a link, that lies inside the Codex home.

#include <filesystem>

#include "core/result.hpp"

namespace velquor::codex_sessions {

enum class RolloutPresence { present, missing };

// `missing` when nothing is at the path; the conflict error for a link, a folder, any other kind
// of entry, a path that cannot be resolved, or one that resolves outside `canonical_home`.
Result<RolloutPresence> check_rollout_path(const std::filesystem::path& path,
                                           const std::filesystem::path& canonical_home);

// True when `path` is `folder` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace velquor::codex_sessions
