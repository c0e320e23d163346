#pragma once
// The application's own update: app_check_update asks the signed feed and remembers what it found;
// app_install_update stops profile operations, downloads with progress, has the signature verified,
// installs and restarts; agent_check_update compares an agent's installed version with its latest.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

asio::awaitable<void> app_check_update(Invocation invocation, AppHandle app);
asio::awaitable<void> app_install_update(Invocation invocation, AppHandle app);
asio::awaitable<void> agent_check_update(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
