#pragma once
// The desktop installations of Claude Desktop, WorkBuddy and DeepSeek Harness on Windows, and
// their versions where the installation itself tells them (versioned app-x.y.z folders, Store
// package folder names, the package.json inside resources/app.asar). No process is started,
// nothing is written, nothing fails: a miss moves on to the next candidate. A variable names a
// folder here only when its value is an absolute path, so a relative LOCALAPPDATA or ProgramFiles
// never resolves against the working folder. On macOS the finders look for the application
// bundles in the home folder's Applications and in /Applications; on other systems they report
// not installed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/executable_info.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

// `found` with the path as UTF-8 text and the version, if any.
ExecutableInfo desktop_install(paths::PathStyle style, std::string_view path, std::optional<std::string> version);

// The first base + name that is a regular file.
std::optional<std::string> first_existing_file(const files::FileSystem& fs, paths::PathStyle style,
                                               std::string_view base, const std::vector<std::string_view>& names);

// The version in a Store package folder's name: Claude_1.0.3218.0_x64__pzs8sxrjxfjjc carries
// 1.0.3218.0; Claude_pzs8sxrjxfjjc carries none.
std::optional<std::string> claude_store_folder_version(paths::PathStyle style, std::string_view folder);

// A Store package folder as the install, with the version its name carries.
ExecutableInfo claude_package_install(paths::PathStyle style, std::string_view folder);

std::optional<ExecutableInfo> find_claude_desktop(const AgentEnvironment& env,
                                                  const files::FileSystem& fs = files::native_file_system());
// Always with a version: an installation whose archive cannot be read counts as absent.
std::optional<ExecutableInfo> find_harness_desktop(const AgentEnvironment& env,
                                                   const files::FileSystem& fs = files::native_file_system());
// The version is absent when the archive cannot be read.
std::optional<ExecutableInfo> find_workbuddy_desktop(const AgentEnvironment& env,
                                                     const files::FileSystem& fs = files::native_file_system());

// The first folder holding "DeepSeek Harness.exe" and a readable archive of @deepseek-ai/dsh-desktop.
std::optional<ExecutableInfo> harness_desktop_version(const std::vector<std::string>& folders, const AgentEnvironment& env,
                                                      const files::FileSystem& fs);
// The first folder holding the executable; its archive of @genie/workbuddy-desktop gives the version.
std::optional<ExecutableInfo> workbuddy_desktop_version(const std::vector<std::string>& folders,
                                                        const AgentEnvironment& env, std::string_view executable_name,
                                                        const files::FileSystem& fs);

// The home folder + Applications, when there is a home folder (where macOS keeps per-user apps).
std::vector<std::string> home_applications_dirs(const AgentEnvironment& env);

}  // namespace velquor::discovery
