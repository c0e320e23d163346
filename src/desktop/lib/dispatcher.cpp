#include "desktop/lib/dispatcher.hpp"

#include <array>

#include "desktop/commands/general_commands.hpp"

namespace velquor::desktop {
namespace {

// One line per command. `app_bootstrap` joins once the site store exists; the other commands
// join with the services they call.
constexpr std::array commands = {
    CommandEntry{"settings_update", settings_update},
};

// Command names are 11 to 22 bytes long, and none has 21.
constexpr bool possible_length(std::size_t length) { return length >= 11 && length <= 22 && length != 21; }

}  // namespace

std::span<const CommandEntry> command_table() { return commands; }

CommandFunction find_command(std::string_view name) {
  if (!possible_length(name.size())) return nullptr;
  for (const auto& entry : commands) {
    if (entry.name == name) return entry.function;
  }
  return nullptr;
}

bool dispatch_command(const AppHandle& app, Invocation invocation) {
  const CommandFunction function = find_command(invocation.command);
  if (function == nullptr) return false;
  app.runtime->spawn(function(std::move(invocation), app));
  return true;
}

}  // namespace velquor::desktop
