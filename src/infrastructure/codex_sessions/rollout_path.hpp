#pragma once
// Rollout paths come from Codex's own database, so they are checked before every read or write:
// the path must name a regular file, not a link, that lies inside the Codex home.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "infrastructure/codex_sessions/rollout_file.hpp"

namespace velquor::codex_sessions {

// The opened rollout file, which must be a regular file (not a link) that really lies inside
// `canonical_home` (checked on the opened file, whatever links its folders pass through); the
// conflict error for anything else, a missing file included.
Result<RolloutFile> open_existing_rollout(const std::filesystem::path& path, const std::filesystem::path& canonical_home,
                                          RolloutFile::Access access);

// The same for the plan, opened for reading, except that a rollout the switch should leave alone
// is nothing rather than an error: one that does not exist, a link, a folder or any other kind of
// entry, and a file that lies outside the home (a linked sessions folder). Such threads are not
// moved, so one odd file does not block every switch. A file that cannot be opened or read is
// still the conflict.
Result<std::optional<RolloutFile>> open_plannable_rollout(const std::filesystem::path& path,
                                                          const std::filesystem::path& canonical_home);

// The journal and Codex's index hold paths as UTF-8 text: every conversion goes through the file
// layer's two helpers.
using files::is_within;
using files::path_from_utf8;
using files::utf8_of;

}  // namespace velquor::codex_sessions
