#pragma once
// Command functions of the general commands, each started by the dispatcher as one task with the
// whole invocation.

#include <asio/awaitable.hpp>

#include <string_view>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// The two fixed version texts of the bootstrap reply.
inline constexpr std::string_view app_version = "0.1.3";
inline constexpr std::string_view contract_version = "0.2.0-draft.1";

asio::awaitable<void> settings_update(Invocation invocation, AppHandle app);

// Two jobs in turn, BackendState then SiteState, never both locks at once.
asio::awaitable<void> app_bootstrap(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
