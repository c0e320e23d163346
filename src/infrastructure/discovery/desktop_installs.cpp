/*
 * Locates the installed desktop editions of three agents and reports each one's executable and
 * version. On Windows, each finder builds candidate folders from LOCALAPPDATA, the Program Files
 * variables and, for one agent, PATH, then checks them in order. On macOS it checks bundles under
 * home/Applications and /Applications; other systems get nothing. Versions come from app-<version>
 * folder names, from the Store folder name, from the bundle, or from the package.json in an
 * Electron archive. desktop_install shapes every result as a found ExecutableInfo.
 */
#include "infrastructure/discovery/desktop_installs.hpp"

#include <algorithm>

#include "core/paths/path_text.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/discovery/asar_archive.hpp"
#include "infrastructure/discovery/claude_desktop_locations.hpp"
#include "infrastructure/discovery/dotted_version.hpp"
#include "infrastructure/discovery/file_checks.hpp"
#include "infrastructure/discovery/macos_bundle.hpp"

namespace velquor::discovery {

namespace {

using paths::join_path;
using paths::PathStyle;

constexpr std::string_view store_prefix = "Claude_";
constexpr std::string_view versioned_prefix = "app-";

// Either entry may be empty, and callers skip absent ones. ProgramFiles is always tried before
// ProgramFiles(x86).
std::vector<std::optional<std::string>> program_files_folders(const AgentEnvironment& env) {
  return {environment_dir(env, "ProgramFiles"), environment_dir(env, "ProgramFiles(x86)")};
}

// Roots come in check order: three LOCALAPPDATA folders, then, for each Program Files folder, its
// `Claude` folder followed by every WindowsApps entry starting with Claude_, in listing order. An
// unreadable WindowsApps listing skips only those entries.
std::vector<std::string> claude_roots(const AgentEnvironment& env, const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  std::vector<std::string> roots;
  if (auto local = environment_dir(env, "LOCALAPPDATA")) {
    roots.push_back(join_path(style, *local, "AnthropicClaude"));
    roots.push_back(join_path(style, *local, "Programs/Claude"));
    roots.push_back(join_path(style, *local, "Claude"));
  }
  for (const auto& program_files : program_files_folders(env)) {
    if (!program_files) continue;
    roots.push_back(join_path(style, *program_files, "Claude"));
    const std::string apps = join_path(style, *program_files, "WindowsApps");
    auto listing = fs.list_directory(files::path_from_utf8(apps));
    if (!listing) continue;
    for (const auto& entry : *listing) {
      if (entry && paths::path_text(style, entry->name).starts_with(store_prefix)) {
        roots.push_back(join_path(style, apps, entry->name));
      }
    }
  }
  return roots;
}

struct VersionCandidate {
  std::string version;
  std::string folder;
};

// The app-<version> folders of a root, greatest version first (equal ones in listing order).
std::vector<VersionCandidate> versioned_folders(PathStyle style, const files::FileSystem& fs, const std::string& root) {
  std::vector<VersionCandidate> candidates;
  auto listing = fs.list_directory(files::path_from_utf8(root));
  if (!listing) return candidates;
  for (const auto& entry : *listing) {
    // Entries that are unreadable, not valid UTF-8, or lack the app- prefix are skipped. The rest
    // of the name must parse as a dotted version, so app-1.2.3 yields 1.2.3, and a name whose
    // remainder does not parse is dropped.
    if (!entry || !text::is_valid_utf8(entry->name) || !entry->name.starts_with(versioned_prefix)) continue;
    if (auto version = parse_dotted_version(std::string_view(entry->name).substr(versioned_prefix.size()))) {
      candidates.push_back({std::move(*version), join_path(style, root, entry->name)});
    }
  }
  // stable_sort keeps listing order among versions the comparator treats as equal.
  std::stable_sort(candidates.begin(), candidates.end(), [](const VersionCandidate& a, const VersionCandidate& b) {
    return compare_dotted_versions(a.version, b.version);
  });
  return candidates;
}

// Where a desktop edition's program and its Electron archive lie: inside an install folder on
// Windows, the bundle itself and its Contents/Resources/app.asar on macOS.
struct DesktopCandidate {
  std::string executable;
  std::string archive;
};

constexpr std::string_view harness_package = "@deepseek-ai/dsh-desktop";
constexpr std::string_view workbuddy_package = "@genie/workbuddy-desktop";

// An installation whose archive cannot be read counts as absent.
std::optional<ExecutableInfo> first_harness(PathStyle style, const files::FileSystem& fs,
                                            const std::vector<DesktopCandidate>& candidates) {
  // The first candidate wins when its executable exists and its archive names the expected package
  // with a version. An existing executable with an unreadable archive is passed over for the next
  // candidate.
  for (const DesktopCandidate& candidate : candidates) {
    if (!path_exists(fs, candidate.executable)) continue;
    if (auto version = asar_package_version(fs, candidate.archive, harness_package)) {
      return desktop_install(style, candidate.executable, std::move(version));
    }
  }
  return std::nullopt;
}

// An unreadable archive only leaves the version out.
std::optional<ExecutableInfo> first_workbuddy(PathStyle style, const files::FileSystem& fs,
                                              const std::vector<DesktopCandidate>& candidates) {
  for (const DesktopCandidate& candidate : candidates) {
    // Unlike first_harness, the first existing executable ends the search whatever its archive
    // holds, so the version may be missing.
    if (!path_exists(fs, candidate.executable)) continue;
    return desktop_install(style, candidate.executable, asar_package_version(fs, candidate.archive, workbuddy_package));
  }
  return std::nullopt;
}

// home/Applications/<name> and /Applications/<name>, as bundle candidates.
std::vector<std::string> macos_bundles(const AgentEnvironment& env, std::string_view name) {
  std::vector<std::string> bundles;
  // home_applications_dirs gives at most one folder, so the result has one or two bundles, with
  // the user's own first.
  for (const std::string& folder : home_applications_dirs(env)) bundles.push_back(join_path(PathStyle::posix, folder, name));
  bundles.push_back(join_path(PathStyle::posix, "/Applications", name));
  return bundles;
}

std::vector<DesktopCandidate> macos_candidates(const AgentEnvironment& env, std::string_view name) {
  std::vector<DesktopCandidate> candidates;
  for (std::string& bundle : macos_bundles(env, name)) {
    std::string archive = join_path(PathStyle::posix, bundle, "Contents/Resources/app.asar");
    candidates.push_back({std::move(bundle), std::move(archive)});
  }
  return candidates;
}

std::vector<DesktopCandidate> folder_candidates(PathStyle style, const std::vector<std::string>& folders,
                                                std::string_view executable_name) {
  std::vector<DesktopCandidate> candidates;
  for (const std::string& folder : folders) {
    candidates.push_back({join_path(style, folder, executable_name), join_path(style, folder, "resources/app.asar")});
  }
  return candidates;
}

std::optional<ExecutableInfo> claude_in_root(PathStyle style, const files::FileSystem& fs, const std::string& root) {
  // Versioned app- folders come first, newest first, and each one needs a claude.exe. Only when
  // none has it does the root's own executable count, with a version from the root's name when
  // that is a Store folder; e.g. .../WindowsApps/Claude_1.2.3_x64 gives 1.2.3.
  for (const VersionCandidate& candidate : versioned_folders(style, fs, root)) {
    const std::string executable = join_path(style, candidate.folder, "claude.exe");
    if (is_regular_file(fs, executable)) return desktop_install(style, executable, candidate.version);
  }
  if (auto executable = first_existing_file(fs, style, root, {"Claude.exe", "claude.exe", "app/Claude.exe"})) {
    return desktop_install(style, *executable, claude_store_folder_version(style, root));
  }
  return std::nullopt;
}

}  // namespace

ExecutableInfo desktop_install(PathStyle style, std::string_view path, std::optional<std::string> version) {
  // The path is turned into the style's text form; the version may be empty.
  return ExecutableInfo{ExecutableStatus::found, paths::path_text(style, path), std::move(version)};
}

std::optional<std::string> first_existing_file(const files::FileSystem& fs, PathStyle style, std::string_view base,
                                               const std::vector<std::string_view>& names) {
  // Names are tried in the given order, and only regular files count, so a folder named Claude.exe
  // is not picked.
  for (std::string_view name : names) {
    std::string candidate = join_path(style, base, name);
    if (is_regular_file(fs, candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> claude_store_folder_version(PathStyle style, std::string_view folder) {
  const auto name = paths::file_name(style, folder);
  // Names that are not valid UTF-8 or do not start with Claude_ give nothing.
  if (!name || !text::is_valid_utf8(*name) || !name->starts_with(store_prefix)) return std::nullopt;
  std::string_view rest = name->substr(store_prefix.size());
  // Keeps the text up to the next underscore, or to the end when there is none. Both
  // Claude_1.2.3_x64 and Claude_1.2.3 give 1.2.3.
  rest = rest.substr(0, rest.find('_'));
  return parse_dotted_version(rest);
}

ExecutableInfo claude_package_install(PathStyle style, std::string_view folder) {
  // There is no existence check here: the folder itself stands as the path.
  return desktop_install(style, folder, claude_store_folder_version(style, folder));
}

std::optional<ExecutableInfo> find_claude_desktop(const AgentEnvironment& env, const files::FileSystem& fs) {
  if (env.os == "macos") return macos_bundle_version(fs, macos_bundles(env, "Claude.app"), "Claude");
  const PathStyle style = env.path_style();
  if (style != PathStyle::windows) return std::nullopt;
  // The roots are checked before the Store package folders. The first package in compare_paths
  // order is then taken without any executable check, so it still reports found.
  for (const std::string& root : claude_roots(env, fs)) {
    if (auto install = claude_in_root(style, fs, root)) return install;
  }
  const std::vector<std::string> packages = claude_store_package_dirs(env, fs);
  if (!packages.empty()) return claude_package_install(style, packages.front());
  return std::nullopt;
}

std::optional<ExecutableInfo> find_harness_desktop(const AgentEnvironment& env, const files::FileSystem& fs) {
  if (env.os == "macos") return first_harness(PathStyle::posix, fs, macos_candidates(env, "DeepSeek Harness.app"));
  const PathStyle style = env.path_style();
  if (style != PathStyle::windows) return std::nullopt;
  std::vector<std::string> folders;
  if (auto local = environment_dir(env, "LOCALAPPDATA")) {
    const std::string programs = join_path(style, *local, "Programs");
    // Three folder names under LOCALAPPDATA/Programs are tried, in this order, before the Program
    // Files folders.
    for (std::string_view name : {"DeepSeek Harness", "deepseek-harness", "@deepseek-aidsh-desktop"}) {
      folders.push_back(join_path(style, programs, name));
    }
  }
  for (const auto& program_files : program_files_folders(env)) {
    if (program_files) folders.push_back(join_path(style, *program_files, "DeepSeek Harness"));
  }
  return harness_desktop_version(folders, env, fs);
}

std::optional<ExecutableInfo> find_workbuddy_desktop(const AgentEnvironment& env, const files::FileSystem& fs) {
  if (env.os == "macos") return first_workbuddy(PathStyle::posix, fs, macos_candidates(env, "WorkBuddy.app"));
  const PathStyle style = env.path_style();
  if (style != PathStyle::windows) return std::nullopt;
  constexpr std::string_view executable = "WorkBuddy.exe";
  std::vector<std::string> folders;
  if (auto local = environment_dir(env, "LOCALAPPDATA")) {
    folders.push_back(join_path(style, *local, {"Programs", "WorkBuddy"}));
    folders.push_back(join_path(style, *local, "WorkBuddy"));
  }
  for (const auto& program_files : program_files_folders(env)) {
    if (program_files) folders.push_back(join_path(style, *program_files, "WorkBuddy"));
  }
  // Each PATH folder that holds WorkBuddy.exe is appended after the fixed install folders. Because
  // first_workbuddy stops at the first existing executable, a PATH copy is used only when none of
  // those folders has one.
  for (const std::string& folder : env.path) {
    if (is_regular_file(fs, join_path(style, folder, executable))) folders.push_back(folder);
  }
  return workbuddy_desktop_version(folders, env, executable, fs);
}

std::optional<ExecutableInfo> harness_desktop_version(const std::vector<std::string>& folders, const AgentEnvironment& env,
                                                      const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  return first_harness(style, fs, folder_candidates(style, folders, "DeepSeek Harness.exe"));
}

std::optional<ExecutableInfo> workbuddy_desktop_version(const std::vector<std::string>& folders,
                                                        const AgentEnvironment& env, std::string_view executable_name,
                                                        const files::FileSystem& fs) {
  const PathStyle style = env.path_style();
  return first_workbuddy(style, fs, folder_candidates(style, folders, executable_name));
}

std::vector<std::string> home_applications_dirs(const AgentEnvironment& env) {
  // Without home this is empty; otherwise it is exactly one folder.
  if (!env.home) return {};
  return {join_path(env.path_style(), *env.home, "Applications")};
}

}  // namespace velquor::discovery
