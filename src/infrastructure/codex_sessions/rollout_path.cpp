/*
 * Opens a rollout file with RolloutFile::open, then checks that the opened file's resolved path
 * lies inside the canonical home. The two functions differ only in which failures become the
 * conflict error and which become an empty result.
 */
#include "infrastructure/codex_sessions/rollout_path.hpp"

#include "infrastructure/codex_sessions/session_error.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::codex_sessions {

Result<RolloutFile> open_existing_rollout(const std::filesystem::path& path, const std::filesystem::path& canonical_home,
                                          RolloutFile::Access access) {
  auto file = RolloutFile::open(path, access);
  if (!file) return session_failure();
  const auto real = file->final_path();
  if (!real || !is_within(*real, canonical_home)) return session_failure();
  return std::move(*file);
}

Result<std::optional<RolloutFile>> open_plannable_rollout(const std::filesystem::path& path,
                                                          const std::filesystem::path& canonical_home) {
  auto file = RolloutFile::open(path, RolloutFile::Access::read);
  if (!file) {
    // A missing or not_regular entry means the thread is skipped. Only refused, an entry that
    // could not be looked at or opened, is the conflict.
    if (file.error() != RolloutOpenFailure::refused) return std::optional<RolloutFile>();
    return session_failure();
  }
  const auto real = file->final_path();
  // A path that cannot be resolved stays an error, unlike one outside the home.
  if (!real) return session_failure();
  if (!is_within(*real, canonical_home)) return std::optional<RolloutFile>();
  return std::optional<RolloutFile>(std::move(*file));
}

}  // namespace velquor::codex_sessions
