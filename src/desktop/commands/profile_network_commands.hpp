#pragma once
// The two profile commands that go to the Velquor service: each reads what it needs under the
// ProfilesState mutex, then makes its requests in a job that holds no profile lock, so other
// profile commands keep working while they are on the network.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// Tests the key and model being edited (or the saved key) against the service's inference API.
asio::awaitable<void> profile_test(Invocation invocation, AppHandle app);

// Balance and token log of the agent's saved key, attached to its card.
asio::awaitable<void> profile_usage(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
