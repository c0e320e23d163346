#pragma once
// The site account's commands and the endpoint test: each checks its request and runs one job.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

asio::awaitable<void> site_get_status(Invocation invocation, AppHandle app);
asio::awaitable<void> site_save_key(Invocation invocation, AppHandle app);
asio::awaitable<void> site_refresh_balance(Invocation invocation, AppHandle app);
asio::awaitable<void> site_remove_key(Invocation invocation, AppHandle app);

// One endpoint test at a time across provider_test and profile_test (PROBE_BUSY).
asio::awaitable<void> provider_test(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
