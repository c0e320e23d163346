/*
 * Works out which configuration files the `Claude` app uses on each platform. On Windows,
 * local_app_data and roaming_app_data take LOCALAPPDATA and APPDATA or fall back to folders under
 * home, and package_dirs_under lists the `Claude_` package folders under Packages.
 * choose_claude_folder and choose_third_party_folder then check the file system for the first
 * existing candidate and fall back to a fixed path. claude_file_group turns the two chosen folders
 * into one group. On other systems the group is built under a single root without checks, and
 * claude_roaming_roots builds one group for each roaming root.
 */
#include "infrastructure/discovery/claude_desktop_locations.hpp"

#include <algorithm>
#include <optional>

#include "core/library_entry_id.hpp"
#include "core/paths/path_text.hpp"
#include "core/text/case_mapping.hpp"
#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::discovery {

namespace {

using paths::join_path;
using paths::PathStyle;

constexpr std::string_view package_prefix = "Claude_";

std::optional<std::string> local_app_data(const AgentEnvironment& env) {
  if (auto folder = environment_dir(env, "LOCALAPPDATA")) return folder;
  if (env.home) return join_path(env.path_style(), *env.home, "AppData/Local");
  return std::nullopt;
}

// Uses the same fallback rule as local_app_data, applied to APPDATA and AppData/Roaming.
std::optional<std::string> roaming_app_data(const AgentEnvironment& env) {
  if (auto folder = environment_dir(env, "APPDATA")) return folder;
  if (env.home) return join_path(env.path_style(), *env.home, "AppData/Roaming");
  return std::nullopt;
}

std::vector<std::string> package_dirs_under(const AgentEnvironment& env, const files::FileSystem& fs,
                                            const std::optional<std::string>& local) {
  // Without a local folder there is nothing to list. A failed listing also gives an empty vector
  // instead of an error.
  if (!local) return {};
  const PathStyle style = env.path_style();
  const std::string packages = join_path(style, *local, "Packages");
  auto listing = fs.list_directory(files::path_from_utf8(packages));
  if (!listing) return {};
  std::vector<std::string> dirs;
  for (const auto& entry : *listing) {
    // An entry that could not be read is dropped, and the listing goes on.
    if (entry && is_claude_package_dir(style, *entry)) dirs.push_back(join_path(style, packages, entry->name));
  }
  // Sorting by compare_paths makes the result independent of listing order, and stable_sort keeps
  // equal paths in listing order. claude_store_package_dirs passes this order on, and
  // find_claude_desktop takes its front element.
  std::stable_sort(dirs.begin(), dirs.end(),
                   [style](const std::string& a, const std::string& b) { return paths::compare_paths(style, a, b) < 0; });
  return dirs;
}

// The package folder's name as text, lower-cased: Claude Desktop names its data folder so.
std::string lowered_package_name(PathStyle style, std::string_view package_dir) {
  // When no file name can be taken from the path, an empty string is lowered instead.
  const auto name = paths::file_name(style, package_dir);
  return text::to_lower_unicode(paths::path_text(style, name.value_or("")));
}

// Candidates are tried in a fixed priority and the first existing directory wins. The order is:
// for each package, local Claude-Data/<lowered package name> and then the package's LocalCache
// copy of it; then the two fixed Claude-Data paths; then each package's roaming `Claude`; then
// roaming `Claude`; then local `Claude`.
std::string choose_claude_folder(const AgentEnvironment& env, const files::FileSystem& fs, const std::string& local,
                                 const std::vector<std::string>& packages, const std::optional<std::string>& roaming) {
  const PathStyle style = env.path_style();
  std::vector<std::string> candidates;
  for (const std::string& p : packages) {
    const std::string n = lowered_package_name(style, p);
    candidates.push_back(join_path(style, local, {"Claude-Data", n}));
    candidates.push_back(join_path(style, join_path(style, p, "LocalCache/Local/Claude-Data"), n));
  }
  candidates.push_back(join_path(style, local, "Claude-Data/claude_pzs8sxrjxfjjc"));
  candidates.push_back(join_path(style, local, "Claude-Data"));
  for (const std::string& p : packages) candidates.push_back(join_path(style, p, "LocalCache/Roaming/Claude"));
  if (roaming) candidates.push_back(join_path(style, *roaming, "Claude"));
  candidates.push_back(join_path(style, local, "Claude"));
  for (const std::string& candidate : candidates) {
    if (is_existing_directory(fs, candidate)) return candidate;
  }
  // When nothing exists, the roaming `Claude` folder is returned if one could be formed, otherwise
  // the local one. Callers therefore always get a path, even when no candidate exists.
  return roaming ? join_path(style, *roaming, "Claude") : join_path(style, local, "Claude");
}

std::string choose_third_party_folder(const AgentEnvironment& env, const files::FileSystem& fs,
                                      const std::string& local, const std::vector<std::string>& packages) {
  const PathStyle style = env.path_style();
  // The local Claude-3p folder is chosen at once only when its library index exists. A package
  // copy counts when it has either the index or its own config file. With no match, the local
  // folder is returned anyway.
  const std::string own = join_path(style, local, "Claude-3p");
  if (is_regular_file(fs, join_path(style, own, "configLibrary/_meta.json"))) return own;
  for (const std::string& p : packages) {
    const std::string folder = join_path(style, p, "LocalCache/Local/Claude-3p");
    if (is_regular_file(fs, join_path(style, folder, "configLibrary/_meta.json")) ||
        is_regular_file(fs, join_path(style, folder, "claude_desktop_config.json"))) {
      return folder;
    }
  }
  return own;
}

}  // namespace

std::vector<std::string> claude_file_group(PathStyle style, std::string_view claude_folder,
                                           std::string_view third_party_folder) {
  // The entry file is named from LIBRARY_ENTRY_ID; an id X gives configLibrary/X.json under the
  // third-party folder.
  const std::string entry_file = std::string(LIBRARY_ENTRY_ID) + ".json";
  return {join_path(style, third_party_folder, {"configLibrary", entry_file}),
          join_path(style, claude_folder, "claude_desktop_config.json"),
          join_path(style, third_party_folder, "claude_desktop_config.json"),
          join_path(style, third_party_folder, "configLibrary/_meta.json")};
}

bool is_claude_package_dir(PathStyle style, const files::DirectoryEntry& entry) {
  if (entry.type != files::FileType::directory || entry.name_surrogate) return false;
  return paths::path_text(style, entry.name).starts_with(package_prefix);
}

std::vector<std::string> claude_store_package_dirs(const AgentEnvironment& env, const files::FileSystem& fs) {
  return package_dirs_under(env, fs, local_app_data(env));
}

std::vector<std::string> claude_desktop_config_files(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  if (style == PathStyle::windows) {
    const std::optional<std::string> local = local_app_data(env);
    // Without a local folder no group is formed at all, even when APPDATA is set.
    if (!local) return {};
    const std::vector<std::string> packages = package_dirs_under(env, fs, local);
    const std::optional<std::string> roaming = roaming_app_data(env);
    return claude_file_group(style, choose_claude_folder(env, fs, *local, packages, roaming),
                             choose_third_party_folder(env, fs, *local, packages));
  }
  std::optional<std::string> root;
  // macOS uses home/Library/Application Support only. XDG_CONFIG_HOME is consulted only on other
  // systems, with home/.config as the fallback.
  if (env.os == "macos") {
    if (env.home) root = join_path(style, *env.home, "Library/Application Support");
  } else if (auto config = environment_dir(env, "XDG_CONFIG_HOME")) {
    root = std::move(config);
  } else if (env.home) {
    root = join_path(style, *env.home, ".config");
  }
  if (!root) return {};
  return claude_file_group(style, join_path(style, *root, "Claude"), join_path(style, *root, "Claude-3p"));
}

// Roots come in this order: roaming, then each package's LocalCache/Roaming, then local. A missing
// local folder drops both the package roots and the local root, since package_dirs_under lists
// nothing without it.
std::vector<std::vector<std::string>> claude_roaming_roots(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  if (style != PathStyle::windows) return {};
  const std::optional<std::string> local = local_app_data(env);
  std::vector<std::string> roots;
  if (auto roaming = roaming_app_data(env)) roots.push_back(std::move(*roaming));
  for (const std::string& p : package_dirs_under(env, fs, local)) roots.push_back(join_path(style, p, "LocalCache/Roaming"));
  if (local) roots.push_back(*local);
  std::vector<std::vector<std::string>> groups;
  for (const std::string& root : roots) {
    groups.push_back(claude_file_group(style, join_path(style, root, "Claude"), join_path(style, root, "Claude-3p")));
  }
  return groups;
}

}  // namespace velquor::discovery
