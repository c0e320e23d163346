#pragma once
// The version probe command: which version of one agent is installed.

#include <asio/awaitable.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// A fresh environment snapshot, then the probe under the agent's busy flag of VersionState. The
// probe's child processes block while they are read, so it runs on the blocking pool rather than
// on a worker thread; it takes no state lock, and every outcome but VERSION_BUSY is a status.
asio::awaitable<void> agent_probe_version(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
