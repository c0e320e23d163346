#include "infrastructure/codex_sessions/rollout_path.hpp"

#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    // A trailing separator shows up as one empty last component.
    if (outer->empty() && std::next(outer) == folder.end()) break;
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

Result<std::optional<RolloutFile>> open_rollout(const std::filesystem::path& path,
                                                const std::filesystem::path& canonical_home,
                                                RolloutFile::Access access) {
  auto file = RolloutFile::open(path, access);
  if (!file) {
    if (file.error() == RolloutOpenFailure::missing) return std::optional<RolloutFile>();
    return session_failure();
  }
  const auto real = file->final_path();
  if (!real || !is_within(*real, canonical_home)) return session_failure();
  return std::optional<RolloutFile>(std::move(*file));
}

Result<RolloutFile> open_existing_rollout(const std::filesystem::path& path, const std::filesystem::path& canonical_home,
                                          RolloutFile::Access access) {
  auto file = TRY(open_rollout(path, canonical_home, access));
  if (!file) return session_failure();
  return std::move(*file);
}

}  // namespace velquor::codex_sessions
