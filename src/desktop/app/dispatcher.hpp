#pragma once
// The table of command names. The dispatcher only matches a name and starts the command's task;
// reading arguments, checking the caller, jobs and the answer all happen inside that task.

#include <asio/awaitable.hpp>

#include <span>
#include <string_view>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

using CommandFunction = asio::awaitable<void> (*)(Invocation invocation, AppHandle app);

struct CommandEntry {
  std::string_view name;
  CommandFunction function;
};

// The commands whose services exist, in the order of the contract's table (by name length).
std::span<const CommandEntry> command_table();

// The whole name, byte for byte and case-sensitive; null when it is no command.
CommandFunction find_command(std::string_view name);

// Starts the command as its own task on the runtime's workers and returns at once. False, with
// the invocation released unanswered, when the name is unknown: the shell then rejects the call.
bool dispatch_command(const AppHandle& app, Invocation invocation);

}  // namespace velquor::desktop
