#pragma once
// The profile commands: each checks its request, runs at most one pre-step, and hands the payload
// to one profile job that calls one use case while it holds the ProfilesState mutex.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

asio::awaitable<void> profiles_get(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_save(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_switch(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_documents(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_note(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_read_draft(Invocation invocation, AppHandle app);
asio::awaitable<void> profile_migrate_backup(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
