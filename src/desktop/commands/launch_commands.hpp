#pragma once
// agent_launch: starts an agent tool for the user the way they would start it by hand.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

asio::awaitable<void> agent_launch(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
