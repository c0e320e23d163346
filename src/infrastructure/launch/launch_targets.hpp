#pragma once
// What starting an agent for the user starts: a Microsoft Store application through the shell's
// application folder, a desktop application's executable, or a command-line tool in a console of
// its own with a PATH that finds its runtime. The decisions are here; starting the target belongs
// to the launch command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/contract/status_sets.hpp"
#include "core/enumerations.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::launch {

enum class TargetKind { store_application, desktop_application, command_line_tool };

struct LaunchTarget {
  TargetKind kind = TargetKind::desktop_application;
  // The Store application's identity (family!app) or the executable's path.
  std::string value;

  contract::LaunchMode mode() const {
    return kind == TargetKind::command_line_tool ? contract::LaunchMode::cli : contract::LaunchMode::desktop;
  }
  bool operator==(const LaunchTarget&) const = default;
};

AppError agent_launch_failed();
AppError agent_not_installed();
AppError agent_launch_unsupported();

// The Store package an agent may come from: "OpenAI.Codex" for codex, "Claude" for
// claude_desktop, none for the others.
std::optional<std::string_view> store_package_name(AgentId agent);

// The PowerShell query that prints {Name, Family, App} of the newest installed package by that
// name, or nothing.
std::string appx_query_script(std::string_view package_name);

// family!app from the query's output, when Name is exactly the package name, Family begins with
// it and "_", and Family and App are 1 to 255 bytes of ASCII letters, digits, '.', '_' and '-'.
std::optional<std::string> parse_appx_app_id(std::string_view output, std::string_view package_name);

// The installed desktop application or command-line tool to start, when one is found as a
// regular file.
std::optional<LaunchTarget> find_launch_target(const AgentEnvironment& env, AgentId agent,
                                               const files::FileSystem& fs = files::native_file_system());

// A command-line tool's PATH: the snapshot's folders, the executable's folder, then the
// npm-style folders, by the Windows rule; nothing when a folder holds a double quote.
std::optional<std::string> launch_path(const AgentEnvironment& env, std::string_view executable,
                                       const files::FileSystem& fs = files::native_file_system());

// 'text' with every ' written as '\'' (macOS shell command lines).
std::string shell_single_quote(std::string_view text);

// macOS: the Terminal command line of a command-line tool: cd to the home folder, then the tool
// under env with PATH and the agents' configuration variables, every part quoted.
std::optional<std::string> launch_environment(const AgentEnvironment& env, std::string_view executable);

}  // namespace velquor::launch
