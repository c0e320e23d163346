#pragma once
// The diagnostics export: a redacted JSON summary of the agent inventory, written to a file the
// user picks. It names ids, statuses, error codes, schema families, scopes and content hashes,
// never paths, versions, keys, file texts or messages.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/general_results.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"
#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"
#include "desktop/lib/file_dialogs.hpp"

namespace velquor::desktop {

DialogOptions diagnostics_dialog_options();

// One entry per inventory record, in inventory order.
json::Array diagnostics_summary(const std::vector<contract::AgentScan>& inventory);

// The whole document as it is written: pretty, members in byte order, no final line feed.
std::string diagnostics_document(const std::vector<contract::AgentScan>& inventory);

// A write that fails leaves no file behind (the old file, if any, stays as it was).
Status write_diagnostics_file(const std::filesystem::path& path, std::string_view bytes);

// Holds BackendState through the dialog, so the inventory written is the one the user saw; a
// cancelled dialog answers false and writes nothing.
asio::awaitable<void> diagnostics_export(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
