/*
 * Locates agent executables. find_agent_executable sends WorkBuddy and Claude Desktop to their
 * desktop finders. For the other agents it builds the candidate file names of the agent's command
 * and tests the folders from search_folders in order. For DeepSeek Harness it then falls back to
 * harness_npx_cli and after that to find_harness_desktop. search_folders combines PATH, folders
 * under the home folder and, on Windows, npm_bin_dirs, which may add the prefix that
 * read_npmrc_value finds in home/.npmrc. Every check goes through the given FileSystem, so a test
 * file system can stand in for the disk.
 */
#include "infrastructure/discovery/executable_lookup.hpp"

#include <algorithm>

#include "core/json/reader.hpp"
#include "core/paths/path_text.hpp"
#include "core/semver.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::discovery {

namespace {

using paths::join_path;
using paths::PathStyle;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Only the command-line agents have a command. The two desktop agents get an empty name, but
// find_agent_executable routes them to their desktop finders before this is called.
std::string_view command_name(AgentId agent) {
  switch (agent) {
    case AgentId::codex: return "codex";
    case AgentId::claude_code: return "claude";
    case AgentId::opencode: return "opencode";
    case AgentId::deepseek_harness: return "dsh";
    case AgentId::workbuddy:
    case AgentId::claude_desktop: break;
  }
  return {};
}

// The order matters because the first hit wins: PATH first, then fixed folders under home, then on
// Windows the package-manager folders and elsewhere the system bin folders. Duplicates are kept
// and only tested twice.
std::vector<std::string> search_folders(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  std::vector<std::string> folders = env.path;
  if (env.home) {
    for (std::string_view tool : {".local/bin", ".cargo/bin", ".bun/bin", ".npm-global/bin", ".opencode/bin"}) {
      folders.push_back(join_path(style, *env.home, tool));
    }
  }
  if (style == PathStyle::windows) {
    for (std::string& folder : npm_bin_dirs(env, fs)) folders.push_back(std::move(folder));
  } else {
    for (std::string_view folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) folders.emplace_back(folder);
  }
  return folders;
}

// On Windows each folder gets three candidates, tried as .exe, .cmd, then .bat; elsewhere only the
// bare command.
std::vector<std::string> file_names(PathStyle style, std::string_view command) {
  if (style != PathStyle::windows) return {std::string(command)};
  return {std::string(command) + ".exe", std::string(command) + ".cmd", std::string(command) + ".bat"};
}

ExecutableInfo found(PathStyle style, std::string_view path) {
  return ExecutableInfo{ExecutableStatus::found, paths::path_text(style, path), std::nullopt};
}

// The npm prefix named in home/.npmrc, when it is an absolute path.
std::optional<std::string> npmrc_prefix(const AgentEnvironment& env, const files::FileSystem& fs) {
  if (!env.home) return std::nullopt;
  const PathStyle style = env.path_style();
  const std::string npmrc = join_path(style, *env.home, ".npmrc");
  if (!is_regular_file(fs, npmrc)) return std::nullopt;
  // Reading one byte past the limit tells a file of exactly npmrc_limit bytes from a larger one,
  // which is rejected rather than parsed cut short.
  const auto text = files::read_at_most(fs, files::path_from_utf8(npmrc), npmrc_limit + 1);
  if (!text || text->size() > npmrc_limit || !text::is_valid_utf8(*text)) return std::nullopt;
  std::optional<std::string> value = read_npmrc_value(*text);
  if (!value) return std::nullopt;
  // Strips one pair of matching quotes, so "C:\npm" in double quotes becomes C:\npm. A lone quote
  // or a mismatched pair stays as written.
  if (value->size() >= 2 && (value->front() == '\'' || value->front() == '"') && value->back() == value->front()) {
    *value = value->substr(1, value->size() - 2);
  }
  // A relative prefix is dropped rather than resolved against the working folder.
  if (!paths::is_absolute_path(style, *value)) return std::nullopt;
  return value;
}

// The launcher inside one _npx entry, when the entry holds the real @deepseek-ai/dsh package.
std::optional<std::string> npx_launcher(PathStyle style, const files::FileSystem& fs, const std::string& entry) {
  const std::string modules = join_path(style, entry, "node_modules");
  const std::string manifest = join_path(style, modules, "@deepseek-ai/dsh/package.json");
  if (!is_regular_file(fs, manifest)) return std::nullopt;
  const auto text = files::read_at_most(fs, files::path_from_utf8(manifest), npx_package_json_limit + 1);
  // The same one-byte-over read as for .npmrc: a manifest longer than the limit is skipped, not
  // parsed in part.
  if (!text || text->size() > npx_package_json_limit) return std::nullopt;
  const auto package = json::read(*text);
  if (!package || !package->is_object()) return std::nullopt;
  const json::Value* name = package->find("name");
  const json::Value* version = package->find("version");
  // An entry counts only when its package.json names @deepseek-ai/dsh and carries a semantic
  // version. Any other package that npx cached is skipped.
  if (name == nullptr || !name->is_string() || name->as_string() != "@deepseek-ai/dsh") return std::nullopt;
  if (version == nullptr || !version->is_string() || !is_semantic_version(version->as_string())) return std::nullopt;
  std::string launcher = join_path(style, modules, {".bin", style == PathStyle::windows ? "dsh.cmd" : "dsh"});
  if (!is_regular_file(fs, launcher)) return std::nullopt;
  return launcher;
}

}  // namespace

ExecutableInfo find_agent_executable(const AgentEnvironment& env, AgentId agent, const files::FileSystem& fs) {
  // An absent desktop install becomes a default ExecutableInfo, the same result a miss gives at
  // the end.
  if (agent == AgentId::workbuddy || agent == AgentId::claude_desktop) {
    auto install = agent == AgentId::workbuddy ? find_workbuddy_desktop(env, fs) : find_claude_desktop(env, fs);
    return install.value_or(ExecutableInfo{});
  }
  const PathStyle style = env.path_style();
  const std::vector<std::string> names = file_names(style, command_name(agent));
  // Folders form the outer loop, so every name is tried in one folder before the next folder is
  // tested.
  for (const std::string& folder : search_folders(env, fs)) {
    for (const std::string& name : names) {
      const std::string candidate = join_path(style, folder, name);
      if (is_regular_file(fs, candidate)) return found(style, candidate);
    }
  }
  // Reached only when no folder holds dsh: the npx cache is searched before the desktop edition.
  if (agent == AgentId::deepseek_harness) {
    if (auto cli = harness_npx_cli(env, fs)) return *cli;
    if (auto desktop = find_harness_desktop(env, fs)) return *desktop;
  }
  return ExecutableInfo{};
}

std::vector<std::string> npm_bin_dirs(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  if (style != PathStyle::windows) return {};
  std::vector<std::string> folders;
  const auto add = [&](const std::optional<std::string>& base, std::string_view relative) {
    if (base) folders.push_back(join_path(style, *base, relative));
  };
  // LOCALAPPDATA is read once and serves as the base for three folders.
  const auto local = environment_dir(env, "LOCALAPPDATA");
  add(environment_dir(env, "APPDATA"), "npm");
  add(local, "Microsoft/WinGet/Links");
  add(local, "pnpm");
  add(local, "Volta/bin");
  add(env.home, "scoop/shims");
  // NVM_SYMLINK is itself the folder, not a base with a subfolder.
  if (auto nvm = environment_dir(env, "NVM_SYMLINK")) folders.push_back(std::move(*nvm));
  add(environment_dir(env, "ProgramFiles"), "nodejs");
  // The .npmrc prefix comes last, so the fixed locations are searched before it.
  if (auto prefix = npmrc_prefix(env, fs)) folders.push_back(std::move(*prefix));
  return folders;
}

std::optional<ExecutableInfo> harness_npx_cli(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  std::vector<std::string> roots;
  // Both spellings are read. When both are set, both become roots, and the same root may then be
  // scanned twice.
  for (std::string_view variable : {"npm_config_cache", "NPM_CONFIG_CACHE"}) {
    if (auto root = environment_dir(env, variable)) roots.push_back(std::move(*root));
  }
  if (style == PathStyle::windows) {
    if (auto local = environment_dir(env, "LOCALAPPDATA")) roots.push_back(join_path(style, *local, "npm-cache"));
  } else if (env.home) {
    roots.push_back(join_path(style, *env.home, ".npm"));
  }

  for (const std::string& root : roots) {
    const std::string npx = join_path(style, root, "_npx");
    // The listing is capped at npx_entry_limit entries. Entries that could not be read come back
    // empty and are dropped below.
    auto listing = fs.list_directory(files::path_from_utf8(npx), npx_entry_limit);
    if (!listing) continue;
    std::vector<files::DirectoryEntry> entries;
    for (auto& entry : *listing) {
      if (entry) entries.push_back(std::move(*entry));
    }
    // A stable sort keeps the listing order among entries with equal times.
    std::stable_sort(entries.begin(), entries.end(), [](const files::DirectoryEntry& a, const files::DirectoryEntry& b) {
      return a.modified > b.modified;  // newest first; an unknown time sorts last
    });
    // The first entry with a valid launcher wins: roots in order, and within a root the newest
    // entry first.
    for (const files::DirectoryEntry& entry : entries) {
      if (auto launcher = npx_launcher(style, fs, join_path(style, npx, entry.name))) return found(style, *launcher);
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_npmrc_value(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  // The lines are walked from the last one, so with "prefix=a" followed by "prefix=b" the result
  // is b.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = *it;
    while (line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
    line = text::trim_unicode_white_space(line);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Key and value are trimmed: " prefix = x " gives "x", and "prefix=" gives an empty string,
    // not nothing.
    if (text::trim_unicode_white_space(line.substr(0, equals)) == "prefix") {
      return std::string(text::trim_unicode_white_space(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace velquor::discovery
