/*
 * Maps a command name to its coroutine and starts it. find_command rejects names by length before
 * scanning the fixed table. dispatch_command builds the found command with the invocation moved in
 * and a copy of the handle, then spawns it on the runtime.
 */
#include "desktop/app/dispatcher.hpp"

#include <array>

#include "desktop/commands/diagnostics_commands.hpp"
#include "desktop/commands/general_commands.hpp"
#include "desktop/commands/launch_commands.hpp"
#include "desktop/commands/link_commands.hpp"
#include "desktop/commands/profile_commands.hpp"
#include "desktop/commands/profile_network_commands.hpp"
#include "desktop/commands/site_commands.hpp"
#include "desktop/commands/source_commands.hpp"
#include "desktop/commands/update_commands.hpp"
#include "desktop/commands/version_commands.hpp"

namespace velquor::desktop {
namespace {

// One line per command; the other commands join with the services they call.
constexpr std::array commands = {
    CommandEntry{"app_bootstrap", app_bootstrap},
    CommandEntry{"settings_update", settings_update},
    CommandEntry{"provider_test", provider_test},
    CommandEntry{"site_get_status", site_get_status},
    CommandEntry{"site_save_key", site_save_key},
    CommandEntry{"site_refresh_balance", site_refresh_balance},
    CommandEntry{"site_remove_key", site_remove_key},
    CommandEntry{"agent_probe_version", agent_probe_version},
    CommandEntry{"profiles_get", profiles_get},
    CommandEntry{"profile_save", profile_save},
    CommandEntry{"profile_note", profile_note},
    CommandEntry{"profile_switch", profile_switch},
    CommandEntry{"profile_documents", profile_documents},
    CommandEntry{"profile_read_draft", profile_read_draft},
    CommandEntry{"profile_test", profile_test},
    CommandEntry{"profile_usage", profile_usage},
    CommandEntry{"profile_migrate_backup", profile_migrate_backup},
    CommandEntry{"agent_launch", agent_launch},
    CommandEntry{"app_check_update", app_check_update},
    CommandEntry{"app_install_update", app_install_update},
    CommandEntry{"agent_check_update", agent_check_update},
    CommandEntry{"agents_scan", agents_scan},
    CommandEntry{"config_choose_source", config_choose_source},
    CommandEntry{"config_read_preview", config_read_preview},
    CommandEntry{"config_read_document", config_read_document},
    CommandEntry{"config_reveal_source", config_reveal_source},
    CommandEntry{"diagnostics_export", diagnostics_export},
    CommandEntry{"official_link_open", official_link_open},
    CommandEntry{"web_link_open", web_link_open},
    CommandEntry{"workbuddy_download_url", workbuddy_download_url},
};

// Command names are 11 to 22 bytes long, and none has 21.
constexpr bool possible_length(std::size_t length) { return length >= 11 && length <= 22 && length != 21; }

}  // namespace

// Exposes the same array that find_command scans, so the listed commands and the accepted ones
// cannot differ.
std::span<const CommandEntry> command_table() { return commands; }

CommandFunction find_command(std::string_view name) {
  // A name added to the table whose length falls outside 11 to 22 bytes, or is exactly 21, is
  // refused here before the scan. For example, a 10-byte name returns null even when listed.
  if (!possible_length(name.size())) return nullptr;
  // A linear scan by exact byte comparison where the first match wins, so a name listed twice
  // would only ever reach its earlier entry.
  for (const auto& entry : commands) {
    if (entry.name == name) return entry.function;
  }
  return nullptr;
}

bool dispatch_command(const AppHandle& app, Invocation invocation) {
  const CommandFunction function = find_command(invocation.command);
  // The invocation was never moved on this path, so it and its responder are destroyed here
  // without an answer.
  if (function == nullptr) return false;
  // Calling function only builds the awaitable; its body runs once the runtime spawns it, so this
  // returns before the command does any work.
  app.runtime->spawn(function(std::move(invocation), app));
  return true;
}

}  // namespace velquor::desktop
