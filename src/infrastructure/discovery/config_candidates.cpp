/*
 * Builds each agent's ordered list of configuration file candidates. A CandidateList collects
 * paths in the environment's path style and drops any path equal to one already added.
 * config_candidates adds, for each agent, the location a variable names before the home default.
 * moved_folder covers the agents whose variable replaces the home folder instead of adding to it.
 */
#include "infrastructure/discovery/config_candidates.hpp"

#include <algorithm>

#include "infrastructure/discovery/claude_desktop_locations.hpp"

namespace velquor::discovery {

namespace {

using paths::join_path;

class CandidateList {
 public:
  explicit CandidateList(const AgentEnvironment& env) : style_(env.path_style()) {}

  // base + relative, when the base is present.
  void add(const std::optional<std::string>& base, std::string_view relative) {
    if (base) add(join_path(style_, *base, relative));
  }
  // A linear scan with paths_equal keeps the first occurrence. For example, CODEX_HOME set to
  // <home>/.codex makes the two home entries duplicates, so only the variable's pair remains.
  void add(std::string path) {
    const bool seen = std::any_of(paths_.begin(), paths_.end(),
                                  [&](const std::string& known) { return paths::paths_equal(style_, known, path); });
    if (!seen) paths_.push_back(std::move(path));
  }
  // Moves the paths out and leaves the list empty, so it is meant to be called once, at the end.
  std::vector<std::string> take() { return std::move(paths_); }

 private:
  paths::PathStyle style_;
  std::vector<std::string> paths_;
};

// The variable's folder when usable, otherwise home + fallback: these agents replace the home
// default rather than add to it.
std::optional<std::string> moved_folder(const AgentEnvironment& env, std::string_view variable, std::string_view fallback) {
  if (auto folder = environment_dir(env, variable)) return folder;
  if (env.home) return join_path(env.path_style(), *env.home, fallback);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> config_candidates(const AgentEnvironment& env, AgentId agent, const files::FileSystem& fs) {
  CandidateList list(env);
  const std::optional<std::string>& home = env.home;
  switch (agent) {
    case AgentId::codex: {
      // With CODEX_HOME set, both files are listed under it and again under home/.codex. That
      // gives up to four entries, the variable's pair first.
      const auto codex_home = environment_dir(env, "CODEX_HOME");
      list.add(codex_home, "config.toml");
      list.add(codex_home, "auth.json");
      list.add(home, ".codex/config.toml");
      list.add(home, ".codex/auth.json");
      break;
    }
    case AgentId::claude_code:
      list.add(environment_dir(env, "CLAUDE_CONFIG_DIR"), "settings.json");
      list.add(home, ".claude/settings.json");
      break;
    case AgentId::opencode: {
      // OPENCODE_CONFIG names the file itself.
      if (auto file = environment_dir(env, "OPENCODE_CONFIG")) list.add(std::move(*file));
      const auto xdg = environment_dir(env, "XDG_CONFIG_HOME");
      list.add(xdg, "opencode/opencode.json");
      list.add(xdg, "opencode/opencode.jsonc");
      list.add(home, ".config/opencode/opencode.json");
      list.add(home, ".config/opencode/opencode.jsonc");
      break;
    }
    case AgentId::deepseek_harness: {
      // With DSH_HOME set, home/.dsh is not listed at all. Without both the variable and home, the
      // agent has no candidates.
      const auto base = moved_folder(env, "DSH_HOME", ".dsh");
      list.add(base, "cordis.patch.yml");
      list.add(base, ".credentials.yaml");
      break;
    }
    case AgentId::workbuddy:
      list.add(moved_folder(env, "WORKBUDDY_CONFIG_DIR", ".workbuddy"), "models.json");
      break;
    case AgentId::claude_desktop:
      // The Claude group is the only case that looks at the file system; its four files keep the
      // order claude_file_group gives them.
      for (std::string& file : claude_desktop_config_files(env, fs)) list.add(std::move(file));
      break;
  }
  return list.take();
}

}  // namespace velquor::discovery
