#pragma once
// The agent scan and the configuration-source commands: every file is named by the id the scan
// gave it, never by a path from the page.

#include <asio/awaitable.hpp>

#include "core/enumerations.hpp"
#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"
#include "desktop/lib/file_dialogs.hpp"

namespace velquor::desktop {

// The open dialog of a manual source: one filter "Agent 配置" with the agent's extensions.
DialogOptions source_dialog_options(AgentId agent);

asio::awaitable<void> agents_scan(Invocation invocation, AppHandle app);
// The dialog first, holding no lock; then, only when a file was chosen, its registration under
// BackendState. A cancelled dialog answers null.
asio::awaitable<void> config_choose_source(Invocation invocation, AppHandle app);
asio::awaitable<void> config_read_preview(Invocation invocation, AppHandle app);
asio::awaitable<void> config_read_document(Invocation invocation, AppHandle app);
// Opens the folder that holds the source, not the file.
asio::awaitable<void> config_reveal_source(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
