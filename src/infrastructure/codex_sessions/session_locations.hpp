#pragma once
// Where Codex keeps its session index. Codex puts state_5.sqlite in the folder that the
// `sqlite_home` setting of its config.toml names; without it, in $CODEX_SQLITE_HOME when that is
// set; otherwise in the Codex home. The rollout files stay under the Codex home either way, and
// the route table and the backups go next to the index.

#include <filesystem>
#include <optional>
#include <string_view>

#include "infrastructure/codex_sessions/journal.hpp"
#include "infrastructure/environment/agent_environment.hpp"

namespace velquor::codex_sessions {

// `home` is the Codex home (the folder of config.toml), `config_text` that file's text when it
// exists. A `sqlite_home` beginning with "~" starts from the user's home folder, and a relative
// one from the Codex home; the variable counts only as an absolute path. Never fails: a
// configuration that does not parse names no folder.
std::filesystem::path codex_sqlite_home(const std::filesystem::path& home, std::optional<std::string_view> config_text,
                                        const AgentEnvironment& environment);

// The folder of the index a journal was planned from: its `sqlite_home`, or the home when that
// is empty (as in every journal written before the member existed).
std::filesystem::path index_folder(const Journal& journal);

}  // namespace velquor::codex_sessions
