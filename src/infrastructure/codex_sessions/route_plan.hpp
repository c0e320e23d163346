#pragma once
// Which of Codex's sessions a switch takes over, and exactly what changes for each: computed
// read-only into a journal before any file of the switch is touched.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "infrastructure/codex_sessions/journal.hpp"

namespace velquor::codex_sessions {

// `home` is the folder of the config.toml being written; `provider` the model_provider that the
// written configuration selects; `sqlite_home` the folder of Codex's index (codex_sqlite_home),
// empty for the home. Nothing when that folder has no session index.
Result<std::optional<Journal>> plan_session_routes(const std::filesystem::path& home, std::string_view provider,
                                                  const std::filesystem::path& sqlite_home = {});

}  // namespace velquor::codex_sessions
